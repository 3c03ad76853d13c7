// SPDX-License-Identifier: GPL-3.0-or-later
// Generated trees through a site file and back: nothing may be lost.
#include "model/devicetype.h"
#include "storage/jsonio.h"
#include "storage/workspace.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <random>

using namespace Qt::StringLiterals;

namespace {

// Builds random site trees and a random device type library, sends each site through a file and
// compares what comes back. All values are drawn from one engine with a fixed seed, so inserting
// or removing a draw changes everything generated after it. The type library is shared state: it
// has to be filled before a site is made, because devices pick their type from it. Floor ids are
// collected as floors are made, so that ports can point at them.
class Generator {
public:
    explicit Generator(unsigned seed) : FRandom(seed) {}

    // Both bounds are included, and lo must not exceed hi. Callers that index a list therefore
    // make sure first that it has entries.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(FRandom); }
    // The draw is 1 to 100, so 5 is true for exactly five of the hundred values and 0 would never
    // be true.
    bool Chance(int percent) { return Int(1, 100) <= percent; }

    QString Text()
    {
        // Strings rather than single QChars, because the clef takes two UTF-16 units that must
        // stay together. Quote, backslash and control characters need escaping in JSON; "%1" would
        // be caught by a stray arg().
        static const QString pieces[] = {u"a"_s,
                                         u"Z"_s,
                                         u"0"_s,
                                         u" "_s,
                                         u"ä"_s,
                                         u"ß"_s,
                                         u"€"_s,
                                         u"\""_s,
                                         u"\\"_s,
                                         u"/"_s,
                                         u"\n"_s,
                                         u"\t"_s,
                                         QString(QChar(1)),
                                         u"𝄞"_s,
                                         u"{"_s,
                                         u"%1"_s,
                                         u"–"_s,
                                         u"…"_s};
        QString s;
        // The count is drawn once, at the loop's start; 0 leaves the text empty.
        for (int i = Int(0, 12); i > 0; --i)
            s += pieces[Int(0, std::size(pieces) - 1)];
        return s;
    }

    QByteArray Bytes()
    {
        // At least one byte, so there is always something to store. The loop sets every byte, so
        // the buffer can start uninitialized.
        QByteArray b(Int(1, 300), Qt::Uninitialized);
        for (char& c : b)
            c = static_cast<char>(Int(0, 255));
        return b;
    }

    // Plan positions that survive the five-decimal rounding unchanged.
    float Fraction() { return static_cast<float>(Int(0, 100000) / 100000.0); }

    std::unique_ptr<TSite> Site()
    {
        auto s = std::make_unique<TSite>();
        Fill(s.get());
        s->ShortName = Text();
        s->Address = Text();
        s->Contact = Text();
        for (int b = Int(0, 3); b > 0; --b)
            Building(s.get());
        return s;
    }

private:
    void Fill(TDocNode* n)
    {
        n->Name = Text();
        n->Notes = Text();
        // About one node in twenty goes out with an empty id.
        if (Chance(5))
            n->Id.clear();
    }

    void Building(TSite* s)
    {
        auto* b = s->AddChild(std::make_unique<TBuilding>());
        Fill(b);
        b->Address = Text();
        for (int f = Int(0, 3); f > 0; --f) {
            auto* floor = b->AddChild(std::make_unique<TFloor>());
            Fill(floor);
            // Has to follow Fill(), which may have cleared the id.
            floor->Id = NewId(); // plans are looked up by floor id
            floor->Level = Text();
            // Noted before the rooms are made, so that ports on this floor can already refer to
            // it.
            FFloors.push_back(floor->Id);
            if (Chance(60))
                floor->SetPlan(Bytes(), Chance(50) ? u".png"_s : u".JPG"_s);
            for (int r = Int(0, 2); r > 0; --r)
                Room(floor);
        }
    }

    void Room(TFloor* f)
    {
        auto* room = f->AddChild(std::make_unique<TRoom>());
        Fill(room);
        room->RoomNo = Text();
        for (int k = Int(0, 2); k > 0; --k) {
            auto* rack = room->AddChild(std::make_unique<TRack>());
            Fill(rack);
            rack->Width = Chance(30) ? rw10 : rw19;
            rack->HeightHE = Int(1, 60);
            rack->Manufacturer = Text();
            rack->Location = Text();
            for (int d = Int(0, 5); d > 0; --d)
                Device(rack);
        }
    }

    void Device(TRack* rack)
    {
        auto* p = rack->AddChild(std::make_unique<TPatchPanel>());
        Fill(p);
        // Drawn without regard to the rack or its other devices: position 70 in a rack of height 1
        // can occur, and so can overlaps.
        p->PosHE = Int(1, 70);
        p->HeightHE = Int(1, 10);
        p->Width = Chance(30) ? rw10 : rw19;
        p->Kind = static_cast<TPanelKind>(Int(0, 5));
        // Comes before the loop over Ports(), which fills in the ports this count asks for.
        p->SetPortCount(Int(0, 96));
        // The count check keeps Int() from getting the range 0 to -1. With types present, 40
        // percent of devices get a known type and 6 percent (10 of the other 60) an unknown one.
        if (Chance(40) && TypeLibrary().Count() > 0)
            p->TypeId = TypeLibrary().Items()[Int(0, TypeLibrary().Count() - 1)]->Id;
        else if (Chance(10))
            p->TypeId = NewId(); // a type that no longer exists
        for (const auto& port : p->Ports()) {
            // Half of the ports keep their defaults, so untouched ports make the trip too.
            if (Chance(50))
                continue;
            port->Caption = Text();
            port->Target = Text();
            port->Remote = Text();
            port->CableType = Text();
            port->Color = Text();
            port->VLAN = Text();
            port->Notes = Text();
            if (!FFloors.empty() && Chance(40)) {
                // May be this floor, an earlier one or one from an earlier round's site. About one
                // port in five gets a place: half are filled, and 40 percent of those.
                port->PlanFloor = FFloors[Int(0, static_cast<int>(FFloors.size()) - 1)];
                port->PlanX = Fraction();
                port->PlanY = Fraction();
            }
        }
    }

    std::mt19937 FRandom;
    // Grows for the generator's whole life and is not reset between sites.
    std::vector<QString> FFloors;
};

void AddRandomTypes(Generator& g)
{
    for (int i = g.Int(0, 6); i > 0; --i) {
        auto t = std::make_unique<TDeviceType>();
        t->Name = g.Text();
        t->Manufacturer = g.Text();
        t->Notes = g.Text();
        t->Kind = static_cast<TPanelKind>(g.Int(0, 5));
        t->Width = g.Chance(50) ? rw10 : rw19;
        t->HeightHE = g.Int(1, 10);
        t->PortCount = g.Int(0, 96);
        t->ImageWithEars = g.Chance(50);
        if (g.Chance(60))
            t->SetImage(g.Bytes(), g.Chance(50) ? u".png"_s : u".jpeg"_s);
        TypeLibrary().Add(std::move(t));
    }
}

std::map<QString, QByteArray> Plans(TDocNode* root)
{
    std::map<QString, QByteArray> plans;
    ForEachNode(root, [&](TDocNode* n) {
        // The type test has to stand first, as the cast is valid only for floors. The extension is
        // appended to the bytes, so a change in either one makes the maps differ.
        if (n->NodeType() == ntFloor && static_cast<TFloor*>(n)->HasPlan())
            plans[n->Id] =
                static_cast<TFloor*>(n)->PlanData + static_cast<TFloor*>(n)->PlanExt.toUtf8();
    });
    return plans;
}

} // namespace

TEST(RoundTrip, GeneratedTreesLoseNothing)
{
    QTemporaryDir dir;
    Generator g(20261216);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        TypeLibrary().Clear();
        AddRandomTypes(g);
        std::unique_ptr<TSite> site = g.Site();
        // Taken before the file is written, so a change that writing makes to the tree would show
        // as well.
        const QByteArray json = FormatJson(ToJSON(*site));
        const auto plans = Plans(site.get());
        std::map<QString, QByteArray> usedTypes;
        // Only types the site uses are expected back. Text and bytes are kept instead of pointers,
        // because the library is emptied before the comparison.
        for (TDeviceType* t : CollectUsedTypes(site.get()))
            usedTypes[t->Id] = FormatJson(ToJSON(*t)) + t->ImageData + t->ImageExt.toUtf8();

        const QString file = QDir(dir.path()).filePath(u"r%1.lvsite"_s.arg(round));
        TWorkspace::WriteSiteFile(site.get(), file);
        // Without this the loaded site would find its types still in memory, and types missing
        // from the file would go unnoticed.
        TypeLibrary().Clear();
        std::unique_ptr<TSite> back = TWorkspace::LoadSiteFile(file);

        EXPECT_EQ(FormatJson(ToJSON(*back)), json);
        EXPECT_EQ(Plans(back.get()), plans);
        std::map<QString, QByteArray> backTypes;
        for (const auto& t : TypeLibrary().Items())
            backTypes[t->Id] = FormatJson(ToJSON(*t)) + t->ImageData + t->ImageExt.toUtf8();
        // Whole maps are compared, so a surplus type fails just like a missing one.
        EXPECT_EQ(backTypes, usedTypes);
    }
    // Leaves the shared library empty for tests that run later in the same process.
    TypeLibrary().Clear();
}
