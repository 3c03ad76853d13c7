// SPDX-License-Identifier: GPL-3.0-or-later
// Searching all sites of a data folder: which texts are searched, the order of the hits, the cap.
#include "model/devicetype.h"
#include "model/search.h"
#include "storage/workspace.h"

#include "tests/common/testutil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

template <class T> T* Add(TDocNode* parent, const QString& name)
{
    auto n = std::make_unique<T>();
    n->Name = name;
    return parent->AddChild(std::move(n));
}

// Site "NAME" / "Haus" / "EG" / "Technik" / rack with two 96-port panels whose targets all read
// "Dose …", plus a few texts in the fields the search reads.
std::unique_ptr<TSite> MakeSite(const QString& name)
{
    auto site = std::make_unique<TSite>();
    site->Name = name;
    auto* floor = Add<TFloor>(Add<TBuilding>(site.get(), u"Haus"_s), u"EG"_s);
    floor->Level = u"E0"_s;
    auto* room = Add<TRoom>(floor, u"Technik"_s);
    room->RoomNo = u"0.11"_s;
    auto* rack = Add<TRack>(room, u"Rack A1"_s);
    // Added top first; the search orders by name, so PP-10 comes after PP-9.
    for (const auto& [panelName, pos] : {std::pair{u"PP-10"_s, 42}, std::pair{u"PP-9"_s, 41}}) {
        auto* p = Add<TPatchPanel>(rack, panelName);
        p->PosHE = pos;
        p->SetPortCount(96);
        for (const auto& port : p->Ports()) {
            port->Target = u"Dose %1"_s.arg(port->Number);
            port->CableType = u"Cat6A"_s;
        }
    }
    return site;
}

struct TFolder {
    QTemporaryDir Dir;
    TWorkspace Ws;

    TFolder()
    {
        TypeLibrary().Clear();
        const QString folder = QDir(Dir.path()).filePath(u"Daten"_s);
        std::unique_ptr<TSite> a = MakeSite(u"Standort 10"_s);
        std::unique_ptr<TSite> b = MakeSite(u"standort 2"_s);
        b->Notes = u"Lager Nord"_s;
        auto* pp9 = static_cast<TPatchPanel*>(b->Child(0)->Child(0)->Child(0)->Child(0)->Child(1));
        TPort* p = pp9->Port(2);
        p->Caption = u"E.01-3"_s;
        p->Target = u"Büro 1.01"_s;
        p->Remote = u"SW-Core-01 Gi1/0/3"_s;
        p->VLAN = u"VLAN-Gäste"_s;
        p->Notes = u"Straße"_s;
        pp9->Port(3)->Target = u"BÜRO 1.01"_s;
        Add<TRoom>(b->Child(0)->Child(0), u"Büro 1.01"_s);
        std::unique_ptr<TSite> c = MakeSite(u"Standort 1"_s);
        c->ShortName = u"ZENTRALE"_s;
        for (TSite* s : {a.get(), b.get(), c.get()})
            TWorkspace::WriteSiteFile(s, QDir(folder).filePath(s->Name + u".lvsite"_s));
        QStringList errors;
        Ws.LoadFolder(folder, &errors, false);
        EXPECT_TRUE(errors.isEmpty());
    }
};

QStringList Paths(const TSearchResult& r)
{
    QStringList l;
    for (const TSearchHit& h : r.Hits)
        l << h.Path;
    return l;
}

} // namespace

TEST(Search, FindsNodesAndPortsByTheirTexts)
{
    TFolder f;
    const TSearchIndex index(f.Ws.Root());
    EXPECT_EQ(index.EntryCount(), 3 * (5 + 2 * 97) + 1);

    // Lower-case umlauts match upper-case ones; nodes and ports alike, ordered by path.
    const TSearchResult r = index.Find(u"  büro 1.01 "_s);
    EXPECT_FALSE(r.More);
    EXPECT_EQ(Paths(r),
              QStringList({
                  u"standort 2 / Haus / EG / Büro 1.01"_s,
                  u"standort 2 / Haus / EG / Technik / Rack A1 / PP-9 · Port 3  E.01-3  "
                  u"Büro 1.01"_s,
                  u"standort 2 / Haus / EG / Technik / Rack A1 / PP-9 · Port 4  BÜRO 1.01"_s,
              }));
    ASSERT_EQ(r.Hits.size(), 3u);
    EXPECT_EQ(r.Hits[0].Node->NodeType(), ntRoom);
    EXPECT_EQ(r.Hits[0].Port(), nullptr);
    EXPECT_EQ(r.Hits[1].Node->Name, u"PP-9"_s);
    EXPECT_EQ(r.Hits[1].PortIndex, 2);
    EXPECT_EQ(r.Hits[1].Port()->Number, 3);

    const struct {
        QString text;
        int hits;
    } fields[] = {
        {u"e.01-3"_s, 1},                                      // caption
        {u"gi1/0/3"_s, 1},                                     // remote
        {u"vlan-gäste"_s, 1},                                  // VLAN
        {u"STRASSE"_s, 1},                                     // notes, "ß" upper-cased to "SS"
        {u"lager"_s, 1},                                       // a site's notes
        {u"zentrale"_s, 1},                                    // a site's short name
        {u"e0"_s, 3},                                          // floor level
        {u"0.11"_s, 3},                                        // room number
        {u"rack a"_s, 3},                                      // names
        {u"cat6a"_s, 0},                                       // cable types are not searched
        {u"dose 96"_s, 6},    {u"9"_s + QChar(1) + u"6"_s, 0}, // never across two texts
        {u" "_s, 0},          {QString(), 0},
    };
    for (const auto& c : fields)
        EXPECT_EQ(index.Find(c.text).Hits.size(), static_cast<size_t>(c.hits))
            << c.text.toStdString();
}

TEST(Search, OrdersByPathAndStopsAtTheLimit)
{
    TFolder f;
    const TSearchIndex index(f.Ws.Root());

    // 3 sites × 2 panels × 96 ports read "Dose …", but for the two "Büro 1.01".
    const TSearchResult all = index.Find(u"dose"_s, -1);
    ASSERT_EQ(all.Hits.size(), 574u);
    EXPECT_FALSE(all.More);
    const TSearchResult capped = index.Find(u"dose"_s);
    ASSERT_EQ(capped.Hits.size(), 500u);
    EXPECT_TRUE(capped.More);
    for (size_t i = 0; i < capped.Hits.size(); ++i)
        EXPECT_EQ(capped.Hits[i].Path, all.Hits[i].Path);

    // Sites 1, 2, 10 (numbers by value, case ignored); within a rack PP-9 before PP-10 although
    // PP-10 sits higher; ports by number.
    EXPECT_EQ(all.Hits[0].Path,
              u"Standort 1 / Haus / EG / Technik / Rack A1 / PP-9 · Port 1  Dose 1"_s);
    EXPECT_EQ(all.Hits[95].Path,
              u"Standort 1 / Haus / EG / Technik / Rack A1 / PP-9 · Port 96  Dose 96"_s);
    EXPECT_EQ(all.Hits[96].Path,
              u"Standort 1 / Haus / EG / Technik / Rack A1 / PP-10 · Port 1  Dose 1"_s);
    EXPECT_TRUE(all.Hits[192].Path.startsWith(u"standort 2 / "_s));
    EXPECT_TRUE(all.Hits[381].Path.startsWith(u"standort 2 / "_s));
    EXPECT_TRUE(all.Hits[382].Path.startsWith(u"Standort 10 / "_s));

    EXPECT_EQ(index.Find(u"dose 1"_s, 3).Hits.size(), 3u);
    EXPECT_EQ(index.Find(u"dose"_s, 0).Hits.size(), 0u);
    EXPECT_TRUE(index.Find(u"dose"_s, 0).More);
    EXPECT_EQ(SearchTree(f.Ws.Root(), u"DOSE 9"_s).Hits.size(), 3u * 2 * 8); // 9, 90..96

    // A site without "ß" keeps its length when upper-cased: the index takes the quick way there.
    TDocNode* plain = f.Ws.Root()->Child(1);
    ASSERT_EQ(plain->Name, u"Standort 10"_s);
    EXPECT_EQ(
        Paths(SearchTree(plain, u"dose 96"_s)),
        QStringList({u"Standort 10 / Haus / EG / Technik / Rack A1 / PP-9 · Port 96  Dose 96"_s,
                     u"Standort 10 / Haus / EG / Technik / Rack A1 / PP-10 · Port 96  Dose 96"_s}));
    EXPECT_EQ(SearchTree(plain, u"rack a1"_s).Hits.size(), 1u);
}

TEST(Search, NaturalOrder)
{
    const struct {
        QString a, b;
        int order;
    } cases[] = {
        {u"Port 2"_s, u"Port 10"_s, -1}, {u"PP-9"_s, u"pp-10"_s, -1}, {u"a"_s, u"A"_s, 0},
        {u"R01"_s, u"R1"_s, 0},          {u"R1"_s, u"R1a"_s, -1},     {u"Z"_s, u"Ä"_s, -1},
        {u"x10y"_s, u"x9z"_s, 1},        {QString(), u"a"_s, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareNatural(c.a, c.b), c.order)
            << c.a.toStdString() << " " << c.b.toStdString();
        EXPECT_EQ(CompareNatural(c.b, c.a), -c.order);
    }
}
