// SPDX-License-Identifier: GPL-3.0-or-later
// The three-way merge of a site (as last loaded, as in memory, as saved by someone else since)
// and of the type library, as one table of cases each.
#include "model/devicetype.h"
#include "model/rack.h"
#include "storage/jsonio.h"
#include "storage/librarymerge.h"
#include "storage/sitemerge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Name and id are set before the node goes into the tree, so a lookup by id works from then on.
// The parent takes ownership; the returned pointer is only borrowed and is valid as long as the
// node stays in its tree.
template <class T> T* Add(TDocNode* parent, const QString& name, const QString& id)
{
    auto n = std::make_unique<T>();
    n->Name = name;
    n->Id = id;
    return static_cast<T*>(parent->AddChild(std::move(n)));
}

// "Hauptsitz" / "Haus" / floor "EG" (with a plan) / room "Technik" holding rack "R1" with the
// 24-port panel "PP-A" and rack "R2" with the 8-port switch "SW".
std::unique_ptr<TSite> BaseSite()
{
    // The ids are fixed literals instead of generated ones, since the edits of the cases look
    // nodes up by id in whichever copy they are handed. The order of the racks counts too: R1 is
    // child 0 and R2 child 1 of the room, which the reordering case swaps by index.
    auto s = std::make_unique<TSite>();
    s->Id = u"{site}"_s;
    s->Name = u"Hauptsitz"_s;
    auto* floor = Add<TFloor>(Add<TBuilding>(s.get(), u"Haus"_s, u"{haus}"_s), u"EG"_s, u"{eg}"_s);
    // Readable text serves as picture data, so Form can print it and a failed comparison shows
    // which plan was kept.
    floor->SetPlan("plan-eins", u".png"_s);
    auto* room = Add<TRoom>(floor, u"Technik"_s, u"{technik}"_s);
    auto* r1 = Add<TRack>(room, u"R1"_s, u"{r1}"_s);
    Add<TPatchPanel>(r1, u"PP-A"_s, u"{ppa}"_s)->SetPortCount(24);
    auto* sw = Add<TPatchPanel>(Add<TRack>(room, u"R2"_s, u"{r2}"_s), u"SW"_s, u"{sw}"_s);
    // The switch is the same node class as the panel and differs in Kind and port count, which is
    // why P() can be used for both.
    sw->Kind = pkSwitch;
    sw->SetPortCount(8);
    return s;
}

// A copy with the same ids, as the same file read twice.
std::unique_ptr<TSite> Copy(const TSite& s)
{
    auto c = std::make_unique<TSite>();
    // Going through JSON gives an independent tree with the ids kept. Those ids are what ties a
    // node in one copy to its counterpart in the others.
    FromJSON(*c, ToJSON(s));
    // The floor plans are carried over in a second pass: each floor of the copy looks up its
    // counterpart by id in the source and takes over picture bytes and extension. A floor without
    // a plan there is left as the JSON made it.
    ForEachNode(c.get(), [&](TDocNode* n) {
        if (n->NodeType() != ntFloor)
            return;
        // FindById wants a non-const root. The source is only read here, and the result goes
        // straight back into a const pointer.
        const auto* from = static_cast<const TFloor*>(FindById(const_cast<TSite*>(&s), n->Id));
        if (from && from->HasPlan())
            static_cast<TFloor*>(n)->SetPlan(from->PlanData, from->PlanExt);
    });
    return c;
}

TDocNode* N(TSite& s, const QString& id)
{
    // EXPECT_NE records the failure but does not return, so a null would still reach the caller,
    // and the callers dereference at once. The message therefore names the id. An edit may only
    // ask for ids that exist at that point, for instance not for "{r5}" before that rack was
    // added.
    TDocNode* n = FindById(&s, id);
    EXPECT_NE(n, nullptr) << id.toStdString();
    return n;
}
TPatchPanel* P(TSite& s, const QString& id)
{
    // The cast is unchecked: the id must belong to a panel or switch, here "{ppa}" or "{sw}".
    return static_cast<TPatchPanel*>(N(s, id));
}
// The floor is given by id, whereas a conflict shows it by name. The coordinates used in the cases
// are multiples of 1/8, which a float holds exactly, so their printed form has no rounding in it.
void Place(TPort* p, const QString& floor, float x, float y)
{
    p->PlanFloor = floor;
    p->PlanX = x;
    p->PlanY = y;
}
void MoveTo(TSite& s, const QString& id, const QString& parent)
{
    TDocNode* n = N(s, id);
    // ExtractChild gives up ownership and AddChild takes it, so the very same node with its id and
    // ports changes parents. Deleting and rebuilding it under a new id would look like one removal
    // and one addition to the merge, not like a move.
    N(s, parent)->AddChild(n->Parent()->ExtractChild(n));
}

// The site as its file would hold it, plans by their bytes.
QString Form(const TSite& s)
{
    // Comparing whole sites as text covers each field the JSON holds at once, and gtest prints
    // both texts on a mismatch. The plan bytes are appended per floor, so a lost or swapped
    // picture shows up as well.
    QString text = QString::fromUtf8(FormatJson(ToJSON(s)));
    ForEachNode(const_cast<TSite*>(&s), [&](TDocNode* n) {
        if (n->NodeType() == ntFloor)
            text += u"\nplan %1: %2"_s.arg(n->Id,
                                           QString::fromLatin1(static_cast<TFloor*>(n)->PlanData));
    });
    return text;
}

using TEdit = std::function<void(TSite&)>;

// Mine and Theirs each edit their own copy of the base. Expected and ExpectedTheirs edit further
// fresh copies, so the wanted result is built by plain edits and without the merge. A case with a
// null ExpectedTheirs skips the second comparison, as the plan placement case does although it has
// a conflict.
struct TCase {
    const char* What;
    TEdit Mine;
    TEdit Theirs;
    TEdit Expected;                 // applied to the base: the result with conflicts kept as mine
    QStringList Conflicts = {};     // "path | field | mine | theirs"
    TEdit ExpectedTheirs = nullptr; // the result with every conflict decided for theirs
};

TEST(SiteMerge, TableOfCases)
{
    // Stands for a side without changes. It can't be left null, because the loop calls Mine and
    // Theirs unconditionally and an empty std::function throws when called.
    const auto nothing = [](TSite&) {};
    const std::vector<TCase> cases = {
        {"disjoint field edits", [](TSite& s) { N(s, u"{haus}"_s)->Name = u"Haus A"_s; },
         [](TSite& s) { N(s, u"{technik}"_s)->Notes = u"warm"_s; },
         [](TSite& s) {
             N(s, u"{haus}"_s)->Name = u"Haus A"_s;
             N(s, u"{technik}"_s)->Notes = u"warm"_s;
         }},
        {"the same field changed to the same value",
         [](TSite& s) { static_cast<TRack*>(N(s, u"{r1}"_s))->Location = u"Keller"_s; },
         [](TSite& s) { static_cast<TRack*>(N(s, u"{r1}"_s))->Location = u"Keller"_s; },
         [](TSite& s) { static_cast<TRack*>(N(s, u"{r1}"_s))->Location = u"Keller"_s; }},
        {"a real conflict",
         [](TSite& s) { N(s, u"{haus}"_s)->Name = u"Nord"_s; },
         [](TSite& s) { N(s, u"{haus}"_s)->Name = u"Süd"_s; },
         [](TSite& s) { N(s, u"{haus}"_s)->Name = u"Nord"_s; },
         {u"Hauptsitz / Nord | Name | Nord | Süd"_s},
         [](TSite& s) { N(s, u"{haus}"_s)->Name = u"Süd"_s; }},
        {"a node added on both sides",
         [](TSite& s) { Add<TRack>(N(s, u"{technik}"_s), u"R3"_s, u"{r3}"_s); },
         [](TSite& s) { Add<TRack>(N(s, u"{technik}"_s), u"R4"_s, u"{r4}"_s); },
         [](TSite& s) {
             // The order is part of the expectation: the racks saved by the other side come first
             // and this side's new ones follow, giving R1, R2, R4, R3.
             Add<TRack>(N(s, u"{technik}"_s), u"R4"_s, u"{r4}"_s);
             Add<TRack>(N(s, u"{technik}"_s), u"R3"_s, u"{r3}"_s);
         }},
        {"a node deleted on one side and unchanged on the other",
         [](TSite& s) { N(s, u"{technik}"_s)->DeleteChild(N(s, u"{r2}"_s)); },
         [](TSite& s) { N(s, u"{r1}"_s)->Notes = u"voll"_s; },
         [](TSite& s) {
             // Deleting R2 takes the switch below it along. Neither R2 nor SW was touched there,
             // so this is no conflict, and the note on R1 comes through independently.
             N(s, u"{technik}"_s)->DeleteChild(N(s, u"{r2}"_s));
             N(s, u"{r1}"_s)->Notes = u"voll"_s;
         }},
        {"a node deleted here and edited below it there",
         [](TSite& s) { N(s, u"{technik}"_s)->DeleteChild(N(s, u"{r2}"_s)); },
         [](TSite& s) { N(s, u"{sw}"_s)->Name = u"SW-Core"_s; },
         [](TSite& s) { N(s, u"{technik}"_s)->DeleteChild(N(s, u"{r2}"_s)); },
         {u"Hauptsitz / Haus / EG / Technik / R2 |  | (gelöscht) | (geändert)"_s},
         [](TSite& s) { N(s, u"{sw}"_s)->Name = u"SW-Core"_s; }},
        {"a node edited here and deleted there",
         [](TSite& s) { P(s, u"{sw}"_s)->Port(0)->Caption = u"Gi1/0/1"_s; },
         [](TSite& s) { N(s, u"{r2}"_s)->DeleteChild(N(s, u"{sw}"_s)); },
         [](TSite& s) { P(s, u"{sw}"_s)->Port(0)->Caption = u"Gi1/0/1"_s; },
         {u"Hauptsitz / Haus / EG / Technik / R2 / SW |  | (geändert) | (gelöscht)"_s},
         [](TSite& s) { N(s, u"{r2}"_s)->DeleteChild(N(s, u"{sw}"_s)); }},
        {"a device moved to another rack here and renamed there",
         [](TSite& s) { MoveTo(s, u"{ppa}"_s, u"{r2}"_s); },
         [](TSite& s) { N(s, u"{ppa}"_s)->Name = u"PP-Neu"_s; },
         [](TSite& s) {
             // Where a node hangs and what its fields hold are merged separately: the new parent
             // comes from here, the new name from there, and neither counts as a conflict.
             MoveTo(s, u"{ppa}"_s, u"{r2}"_s);
             N(s, u"{ppa}"_s)->Name = u"PP-Neu"_s;
         }},
        {"a device moved to two different racks",
         [](TSite& s) { MoveTo(s, u"{ppa}"_s, u"{r2}"_s); },
         [](TSite& s) {
             Add<TRack>(N(s, u"{technik}"_s), u"R5"_s, u"{r5}"_s);
             MoveTo(s, u"{ppa}"_s, u"{r5}"_s);
         },
         [](TSite& s) {
             // R5 was added there and is in the result even though the move into it loses. Only
             // the place of PP-A is in dispute, so the rack stays, empty when decided for mine.
             Add<TRack>(N(s, u"{technik}"_s), u"R5"_s, u"{r5}"_s);
             MoveTo(s, u"{ppa}"_s, u"{r2}"_s);
         },
         {u"Hauptsitz / Haus / EG / Technik / R2 / PP-A | Ort | Hauptsitz / Haus / EG / Technik "
          u"/ R2 | Hauptsitz / Haus / EG / Technik / R5"_s},
         [](TSite& s) {
             Add<TRack>(N(s, u"{technik}"_s), u"R5"_s, u"{r5}"_s);
             MoveTo(s, u"{ppa}"_s, u"{r5}"_s);
         }},
        {"port fields, per port and field",
         [](TSite& s) {
             // Port() counts from zero and the conflict text from one, so Port(4) is reported as
             // "Port 5". Port(2) has its caption changed here and its target there, which merges
             // quietly. Port(4) has two different captions, which is the one conflict, while its
             // VLAN from there is still taken.
             P(s, u"{ppa}"_s)->Port(2)->Caption = u"A"_s;
             P(s, u"{ppa}"_s)->Port(4)->Caption = u"Y"_s;
         },
         [](TSite& s) {
             P(s, u"{ppa}"_s)->Port(2)->Target = u"D3"_s;
             P(s, u"{ppa}"_s)->Port(4)->Caption = u"X"_s;
             P(s, u"{ppa}"_s)->Port(4)->VLAN = u"20"_s;
         },
         [](TSite& s) {
             P(s, u"{ppa}"_s)->Port(2)->Caption = u"A"_s;
             P(s, u"{ppa}"_s)->Port(2)->Target = u"D3"_s;
             P(s, u"{ppa}"_s)->Port(4)->Caption = u"Y"_s;
             P(s, u"{ppa}"_s)->Port(4)->VLAN = u"20"_s;
         },
         {u"Hauptsitz / Haus / EG / Technik / R1 / PP-A | Port 5: Bezeichnung | Y | X"_s},
         [](TSite& s) {
             // Deciding for theirs changes only what was in conflict: the caption of Port(4)
             // becomes "X", but the caption "A" set here on Port(2) stays.
             P(s, u"{ppa}"_s)->Port(2)->Caption = u"A"_s;
             P(s, u"{ppa}"_s)->Port(2)->Target = u"D3"_s;
             P(s, u"{ppa}"_s)->Port(4)->Caption = u"X"_s;
             P(s, u"{ppa}"_s)->Port(4)->VLAN = u"20"_s;
         }},
        {"plan placements, per port",
         [](TSite& s) {
             Place(P(s, u"{ppa}"_s)->Port(6), u"{eg}"_s, 0.25f, 0.5f);
             Place(P(s, u"{ppa}"_s)->Port(8), u"{eg}"_s, 0.5f, 0.5f);
         },
         [](TSite& s) {
             Place(P(s, u"{ppa}"_s)->Port(7), u"{eg}"_s, 0.75f, 0.125f);
             Place(P(s, u"{ppa}"_s)->Port(8), u"{eg}"_s, 0.125f, 0.25f);
         },
         [](TSite& s) {
             // Port(6) and Port(7) are each placed on one side only and are both kept. Port(8) is
             // placed on both, and floor, x and y count as one value: a single conflict, not one
             // for each coordinate, so a result never mixes x from one side with y from the other.
             Place(P(s, u"{ppa}"_s)->Port(6), u"{eg}"_s, 0.25f, 0.5f);
             Place(P(s, u"{ppa}"_s)->Port(7), u"{eg}"_s, 0.75f, 0.125f);
             Place(P(s, u"{ppa}"_s)->Port(8), u"{eg}"_s, 0.5f, 0.5f);
         },
         {u"Hauptsitz / Haus / EG / Technik / R1 / PP-A | Port 9: Grundriss | EG (0.500 / "
          u"0.500) | EG (0.125 / 0.250)"_s}},
        {"fewer ports here, a kept port edited there",
         [](TSite& s) { P(s, u"{ppa}"_s)->SetPortCount(12); },
         [](TSite& s) { P(s, u"{ppa}"_s)->Port(2)->Caption = u"drei"_s; },
         [](TSite& s) {
             // Index 2 is below the new count of 12, so the caption there has a port to go to and
             // nothing is in conflict. The next case edits index 19, which the cut removes. That
             // one is reported as a conflict over the port count, 12 against 24, and keeping mine
             // drops the caption together with its port.
             P(s, u"{ppa}"_s)->SetPortCount(12);
             P(s, u"{ppa}"_s)->Port(2)->Caption = u"drei"_s;
         }},
        {"fewer ports here, a removed port edited there",
         [](TSite& s) { P(s, u"{ppa}"_s)->SetPortCount(12); },
         [](TSite& s) { P(s, u"{ppa}"_s)->Port(19)->Caption = u"zwanzig"_s; },
         [](TSite& s) { P(s, u"{ppa}"_s)->SetPortCount(12); },
         {u"Hauptsitz / Haus / EG / Technik / R1 / PP-A | Anzahl Ports | 12 | 24"_s},
         [](TSite& s) { P(s, u"{ppa}"_s)->Port(19)->Caption = u"zwanzig"_s; }},
        {"more ports there, fields here",
         [](TSite& s) { P(s, u"{sw}"_s)->Port(7)->Notes = u"Uplink"_s; },
         [](TSite& s) { P(s, u"{sw}"_s)->SetPortCount(10); },
         [](TSite& s) {
             // Index 7 is the last of the switch's 8 ports. The note on it has to survive the
             // growth to 10.
             P(s, u"{sw}"_s)->Port(7)->Notes = u"Uplink"_s;
             P(s, u"{sw}"_s)->SetPortCount(10);
         }},
        {"the plan picture replaced here, the floor renamed there",
         [](TSite& s) { static_cast<TFloor*>(N(s, u"{eg}"_s))->SetPlan("plan-zwei", u".jpg"_s); },
         [](TSite& s) { N(s, u"{eg}"_s)->Name = u"Erdgeschoss"_s; },
         [](TSite& s) {
             // The picture belongs to the floor but is merged apart from its name, so replacing
             // one and renaming the other don't collide.
             static_cast<TFloor*>(N(s, u"{eg}"_s))->SetPlan("plan-zwei", u".jpg"_s);
             N(s, u"{eg}"_s)->Name = u"Erdgeschoss"_s;
         }},
        {"racks reordered there, a rack added here",
         [](TSite& s) { Add<TRack>(N(s, u"{technik}"_s), u"R3"_s, u"{r3}"_s); },
         [](TSite& s) { N(s, u"{technik}"_s)->ExchangeChildren(0, 1); },
         [](TSite& s) {
             // Expected is R2, R1, R3: the order from there applies to the racks both sides know,
             // and the rack added here keeps its place at the end.
             N(s, u"{technik}"_s)->ExchangeChildren(0, 1);
             Add<TRack>(N(s, u"{technik}"_s), u"R3"_s, u"{r3}"_s);
         }},
        {"nothing changed there", [](TSite& s) { s.Notes = u"hier"_s; }, nothing,
         [](TSite& s) { s.Notes = u"hier"_s; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::unique_ptr<TSite> base = BaseSite();
        // Both copies come from the same base and share its ids, but no nodes, so the edits of one
        // side can't leak into the other.
        std::unique_ptr<TSite> mine = Copy(*base), theirs = Copy(*base);
        // Set on this side alone and after copying. The merged site can then have this file name
        // only if it was taken from mine.
        mine->FileName = u"/daten/Hauptsitz.lvsite"_s;
        c.Mine(*mine);
        c.Theirs(*theirs);
        const TSiteMerge merge(*base, *mine, *theirs);
        QStringList conflicts;
        // The conflicts are compared as an ordered list of texts. Passing all four strings in one
        // arg() call fills the places in a single pass, so a "%1" inside a name would not be
        // replaced again.
        for (const TMergeConflict& k : merge.Conflicts())
            conflicts.append(u"%1 | %2 | %3 | %4"_s.arg(k.Path, k.Field, k.Mine, k.Theirs));
        EXPECT_EQ(conflicts, c.Conflicts);

        std::unique_ptr<TSite> expected = Copy(*base);
        c.Expected(*expected);
        // Without any decisions passed in, each conflict is resolved for mine, which is what
        // Expected describes.
        const std::unique_ptr<TSite> result = merge.Result();
        EXPECT_EQ(Form(*result), Form(*expected));
        // Holds for each case, including the one where nothing changed there: a merged site counts
        // as unsaved.
        EXPECT_TRUE(result->Modified);
        EXPECT_EQ(result->FileName, mine->FileName);

        if (c.ExpectedTheirs) {
            std::unique_ptr<TSite> other = Copy(*base);
            c.ExpectedTheirs(*other);
            // The same merge object is asked a second time with other decisions, so building a
            // result must not use up or alter what the merge holds.
            EXPECT_EQ(Form(*merge.Result(merge.AllFor(TMergeSide::Theirs))), Form(*other));
        }
    }
}

// Each side's changes of several kinds at once: both survive.
TEST(SiteMerge, EveryChangeOfBothSidesSurvivesWithoutConflicts)
{
    const std::unique_ptr<TSite> base = BaseSite();
    std::unique_ptr<TSite> mine = Copy(*base), theirs = Copy(*base);
    N(*mine, u"{ppa}"_s)->Name = u"PP-A1"_s;
    P(*mine, u"{ppa}"_s)->Port(0)->Remote = u"SW/1"_s;
    Add<TRoom>(N(*mine, u"{eg}"_s), u"Büro"_s, u"{buero}"_s);
    theirs->Address = u"Ring 1"_s;
    // The switch is edited and then deleted on the same side. The merge compares states and not
    // steps, so only the deletion is left of it, and as this side never touched the switch there
    // is no conflict.
    P(*theirs, u"{sw}"_s)->Port(0)->Remote = u"PP-A1/1"_s;
    N(*theirs, u"{r2}"_s)->DeleteChild(N(*theirs, u"{sw}"_s));
    const TSiteMerge merge(*base, *mine, *theirs);
    EXPECT_TRUE(merge.Conflicts().empty());
    const std::unique_ptr<TSite> r = merge.Result();
    EXPECT_EQ(r->Address, u"Ring 1"_s);
    EXPECT_EQ(N(*r, u"{ppa}"_s)->Name, u"PP-A1"_s);
    // The remote text names the switch that the other side deleted. It is a plain field and stays
    // as typed; the merge does not clear it.
    EXPECT_EQ(P(*r, u"{ppa}"_s)->Port(0)->Remote, u"SW/1"_s);
    EXPECT_EQ(N(*r, u"{buero}"_s)->Parent()->Id, u"{eg}"_s);
    EXPECT_EQ(FindById(r.get(), u"{sw}"_s), nullptr);
    // Neither side touched the plan, so it has to come over from the unchanged versions while the
    // floor gains a room.
    EXPECT_EQ(static_cast<TFloor*>(N(*r, u"{eg}"_s))->PlanData, "plan-eins");
}

std::unique_ptr<TDeviceType> Type(const QString& id, const QString& name, int ports = 24)
{
    auto t = std::make_unique<TDeviceType>();
    t->Id = id;
    t->Name = name;
    t->PortCount = ports;
    return t;
}

QStringList Names(const TTypeLibrary& lib)
{
    // One "id:name:ports" text per type in library order, for example "a:A:24", so a wrong order
    // fails too. Pictures are not part of it, which is why the test compares them on their own.
    QStringList names;
    for (const auto& t : lib.Items())
        names.append(u"%1:%2:%3"_s.arg(t->Id, t->Name).arg(t->PortCount));
    return names;
}

TEST(LibraryMerge, TableOfCases)
{
    // KeptMine holds the names that MergeTypeLibrary returns: types changed differently on both
    // sides, where this instance's version was kept. In the other cases the list must be empty.
    struct TLibCase {
        const char* What;
        std::function<void(TTypeLibrary&)> Mine, Theirs;
        QStringList Expected;
        QStringList KeptMine = {};
    };
    const auto rename = [](const char* id, const char* name) {
        // Captured by value, since the returned lambda outlives this call. Only the pointers are
        // copied, which is enough as the arguments are string literals. The id has to exist in the
        // library, because the result of Find is dereferenced directly.
        return [=](TTypeLibrary& l) {
            l.Find(QString::fromLatin1(id))->Name = QString::fromUtf8(name);
        };
    };
    const std::vector<TLibCase> cases = {
        {"each adds a type",
         [](TTypeLibrary& l) { l.Add(Type(u"d"_s, u"D"_s)); },
         [](TTypeLibrary& l) { l.Add(Type(u"e"_s, u"E"_s)); },
         {u"a:A:24"_s, u"b:B:24"_s, u"c:C:24"_s, u"d:D:24"_s, u"e:E:24"_s}},
        {"deleted here or there stays deleted",
         [](TTypeLibrary& l) { l.Remove(l.Find(u"a"_s)); },
         [](TTypeLibrary& l) { l.Remove(l.Find(u"b"_s)); },
         {u"c:C:24"_s}},
        {"changed on one side takes that side",
         rename("a", "A neu"),
         [](TTypeLibrary& l) { l.Find(u"b"_s)->PortCount = 48; },
         {u"a:A neu:24"_s, u"b:B:48"_s, u"c:C:24"_s}},
        {"changed on both sides keeps this instance's version",
         rename("c", "C hier"),
         rename("c", "C dort"),
         {u"a:A:24"_s, u"b:B:24"_s, u"c:C hier:24"_s},
         {u"C hier"_s}},
        {"changed alike on both sides is no notice",
         rename("c", "C gleich"),
         rename("c", "C gleich"),
         {u"a:A:24"_s, u"b:B:24"_s, u"c:C gleich:24"_s}},
        {"a picture added there",
         [](TTypeLibrary&) {},
         [](TTypeLibrary& l) { l.Find(u"a"_s)->SetImage("bild", u".png"_s); },
         {u"a:A:24"_s, u"b:B:24"_s, u"c:C:24"_s}},
    };
    for (const TLibCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTypeLibrary base, mine, theirs;
        // Three separately built libraries with equal ids and content, so any difference the merge
        // finds stems from the edits of the case.
        for (TTypeLibrary* l : {&base, &mine, &theirs}) {
            l->Add(Type(u"a"_s, u"A"_s));
            l->Add(Type(u"b"_s, u"B"_s));
            l->Add(Type(u"c"_s, u"C"_s));
        }
        c.Mine(mine);
        c.Theirs(theirs);
        // The merge changes mine in place and returns the notices, so the checks of mine below
        // have to come after this call.
        EXPECT_EQ(MergeTypeLibrary(mine, base, theirs), c.KeptMine);
        EXPECT_EQ(Names(mine), c.Expected);
        // In the picture case the bytes "bild" must have arrived in mine. Where type "a" is gone
        // from mine after the merge, both operands become an empty array, so the deletion case
        // passes without a null dereference.
        EXPECT_EQ(mine.Find(u"a"_s) ? mine.Find(u"a"_s)->ImageData : QByteArray(),
                  theirs.Find(u"a"_s) && mine.Find(u"a"_s) ? theirs.Find(u"a"_s)->ImageData
                                                           : QByteArray());
    }
}

} // namespace
