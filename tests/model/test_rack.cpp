// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/devicetype.h"
#include "model/rack.h"
#include "storage/jsonio.h"
#include "storage/jsonread.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

using namespace Qt::StringLiterals;

namespace {

// Checks how a rack counts and places its devices, how a panel lays out and describes its ports,
// and the lookup tables and port lists built on them. AddPanel hands a new panel to the rack,
// which owns it, and writes position and height straight into the fields, so a test can build
// overlaps and positions outside the rack. The raw pointer it returns serves to change the panel
// further and to compare with query results. Most checks work on local objects, but the type
// library is shared by the whole process, so the test that fills it clears it before and after.
TPatchPanel* AddPanel(TRack* rack, int pos, int he, const QString& name = QString())
{
    auto* p = rack->AddChild(std::make_unique<TPatchPanel>());
    p->PosHE = pos;
    p->HeightHE = he;
    p->Name = name;
    return p;
}

} // namespace

TEST(Rack, Defaults)
{
    TRack r;
    EXPECT_EQ(r.Width, rw19);
    EXPECT_EQ(r.HeightHE, 42);
    TPatchPanel p;
    EXPECT_EQ(p.PosHE, 1);
    EXPECT_EQ(p.HeightHE, 1);
    EXPECT_EQ(p.Width, rw19);
    EXPECT_EQ(p.Kind, pkCopper);
    ASSERT_EQ(p.PortCount(), 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(p.Port(i)->Number, i + 1);
}

TEST(Rack, EmptyRack)
{
    TRack r;
    // Runs from 0 to 43, one step past either end of the 42 units, so that positions outside the
    // rack also give null.
    for (int he = 0; he <= 43; ++he)
        EXPECT_EQ(r.PanelAtHE(he), nullptr);
    EXPECT_EQ(r.UsedHE(), 0);
    // The search starts at the top and returns the lowest unit of the block it finds: one unit
    // gives 42, three units take 40..42 and give 40.
    EXPECT_EQ(r.NextFreeHE(1), 42);
    EXPECT_EQ(r.NextFreeHE(3), 40);
    EXPECT_EQ(r.NextFreeHE(43), 1) << "more units than the rack has";
}

TEST(Rack, OccupancyAndNextFree)
{
    TRack r;
    // A device grows upwards from its position: this one takes 40..42 and the next one 20..21,
    // which leaves the gaps 22..39 and 1..19.
    auto* top = AddPanel(&r, 40, 3);
    auto* mid = AddPanel(&r, 20, 2);
    EXPECT_EQ(r.PanelAtHE(40), top);
    EXPECT_EQ(r.PanelAtHE(42), top);
    EXPECT_EQ(r.PanelAtHE(39), nullptr);
    EXPECT_EQ(r.PanelAtHE(21), mid);
    EXPECT_EQ(r.UsedHE(), 5);
    EXPECT_EQ(r.NextFreeHE(1), 39);
    EXPECT_EQ(r.NextFreeHE(18), 22) << "the gap 22..39 between the devices";
    EXPECT_EQ(r.NextFreeHE(19), 1) << "only the 19 units at the bottom fit";
    // The fallback for "no room" is 1, the same value as a real fit at the bottom, so a caller
    // can't tell the two apart by the result alone.
    EXPECT_EQ(r.NextFreeHE(20), 1) << "nowhere: the bottom";

    TRack full;
    AddPanel(&full, 1, 10);
    AddPanel(&full, 11, 10);
    AddPanel(&full, 21, 10);
    AddPanel(&full, 31, 10);
    AddPanel(&full, 41, 2);
    // Unit 1 is taken here, yet it is still the answer for a full rack.
    EXPECT_EQ(full.NextFreeHE(1), 1);
    EXPECT_EQ(full.UsedHE(), 42);
}

TEST(Rack, UsedHECountsOverlapsTwice)
{
    TRack r;
    AddPanel(&r, 1, 2);
    AddPanel(&r, 2, 2);
    // The heights are simply added up, 2 + 2 = 4, although the panels cover only the three units
    // 1..3. The sum can therefore exceed the units that are really taken.
    EXPECT_EQ(r.UsedHE(), 4);
}

TEST(Rack, Conflicts)
{
    // The topmost unit is pos + he - 1. At 40 with three units that is 42 and fits; at 41 it is 43
    // and sticks out. Width conflicts in one direction only: a narrow device may sit in a wide
    // rack, but not the reverse.
    const struct {
        const char* what;
        TRackWidth rackWidth;
        int pos, he;
        TRackWidth width;
        bool conflict;
    } cases[] = {
        {"fits", rw19, 10, 1, rw19, false},
        {"position zero", rw19, 0, 1, rw19, true},
        {"negative position", rw19, -2, 1, rw19, true},
        {"top at the rack's top", rw19, 40, 3, rw19, false},
        {"sticks out at the top", rw19, 41, 3, rw19, true},
        {"19 inch in a 10 inch rack", rw10, 5, 1, rw19, true},
        {"10 inch in a 19 inch rack", rw19, 5, 1, rw10, false},
        {"10 inch in a 10 inch rack", rw10, 5, 1, rw10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rack per case keeps the panel alone in it, so a conflict can only come from its
        // own position, height or width and not from a neighbour.
        TRack r;
        r.Width = c.rackWidth;
        auto* p = AddPanel(&r, c.pos, c.he);
        p->Width = c.width;
        EXPECT_EQ(r.HasConflict(p), c.conflict);
    }
}

TEST(Rack, OverlapsConflictBothWays)
{
    TRack r;
    auto* a = AddPanel(&r, 1, 2);  // units 1..2
    auto* b = AddPanel(&r, 2, 1);  // unit 2
    auto* c = AddPanel(&r, 11, 1); // touches d
    auto* d = AddPanel(&r, 5, 6);  // units 5..10
    // Both partners of an overlap are reported, since a and b share unit 2. Panel d ends at 5 + 6
    // - 1 = 10 and c starts at 11, so touching devices do not conflict.
    EXPECT_TRUE(r.HasConflict(a));
    EXPECT_TRUE(r.HasConflict(b));
    EXPECT_FALSE(r.HasConflict(c));
    EXPECT_FALSE(r.HasConflict(d));
}

// Positions come from files unbounded above; the unit arithmetic must stay exact there (under
// the sanitizer build an overflow here aborts the test).
TEST(Rack, PositionsAtTheTopOfTheIntegerRangeKeepTheirValue)
{
    TRack r;
    // The position is the largest 32-bit int. With two units the top lies one above it, so it no
    // longer fits an int and has to be computed in a wider type.
    const TJson o = TJson::parse(R"({"type":"panel","pos":2147483647,"he":2,"ports":[]})");
    auto* far = r.AddChild(std::make_unique<TPatchPanel>());
    FromJSON(*far, o);
    auto* low = AddPanel(&r, 1, 2);
    EXPECT_EQ(far->PosHE, 2147483647) << "the stored value is kept";
    EXPECT_EQ(far->TopHE(), 2147483648LL);
    EXPECT_EQ(far->HERangeText(), u"HE 2147483647-2147483648"_s);
    EXPECT_TRUE(r.HasConflict(far)) << "above the rack";
    EXPECT_FALSE(r.HasConflict(low)) << "far away from the low device";
    EXPECT_EQ(r.PanelAtHE(2147483647), far);
    // One unit below the far device must be free, which shows that the lower bound is exact as
    // well.
    EXPECT_EQ(r.PanelAtHE(2147483646), nullptr);
    EXPECT_EQ(r.PanelAtHE(1), low);

    // Covers 2147483646..2147483655 and so encloses both units of the far device; the two ranges
    // can only be compared correctly in 64 bits.
    auto* next = AddPanel(&r, 2147483646, 10);
    EXPECT_EQ(next->TopHE(), 2147483655LL);
    EXPECT_TRUE(r.HasConflict(next)) << "overlaps the far device";
    // Devices above the rack count too: 2 + 2 + 10 = 14.
    EXPECT_EQ(r.UsedHE(), 14);
    // Devices beyond the top do not block the units inside the rack, so 42 is still free.
    EXPECT_EQ(r.NextFreeHE(1), 42);
}

TEST(Rack, SortedPanelsHighestFirst)
{
    TRack r;
    // Added at 3, 40 and 12, so neither the order of insertion nor its reverse gives the expected
    // 40, 12, 3.
    AddPanel(&r, 3, 1, u"c"_s);
    AddPanel(&r, 40, 1, u"a"_s);
    AddPanel(&r, 12, 1, u"b"_s);
    const auto sorted = r.SortedPanels();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0]->Name, u"a"_s);
    EXPECT_EQ(sorted[1]->Name, u"b"_s);
    EXPECT_EQ(sorted[2]->Name, u"c"_s);
    EXPECT_EQ(r.Child(0)->Name, u"c"_s) << "the children keep their order";
}

TEST(Panel, PortCountSetter)
{
    TPatchPanel p;
    // Port() takes an index from zero, so this is port number 4, the last one to survive the cut
    // to four ports below.
    p.Port(3)->Caption = u"keep"_s;
    p.SetPortCount(48);
    ASSERT_EQ(p.PortCount(), 48);
    EXPECT_EQ(p.Port(3)->Caption, u"keep"_s);
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(p.Port(i)->Number, i + 1);
    // The count is limited to 0..96: 100 becomes 96, and -5 further down becomes 0.
    p.SetPortCount(100);
    EXPECT_EQ(p.PortCount(), 96);
    EXPECT_EQ(p.Port(95)->Number, 96);
    p.SetPortCount(4);
    EXPECT_EQ(p.PortCount(), 4);
    EXPECT_EQ(p.Port(3)->Caption, u"keep"_s);
    p.SetPortCount(-5);
    EXPECT_EQ(p.PortCount(), 0);
    // The kind is still copper, which can have ports; it is the empty port list that makes this
    // false.
    EXPECT_FALSE(p.HasPorts());
}

TEST(Panel, PortGrid)
{
    struct Cell {
        int row, col;
    };
    // Patch panels number along the row: with 30 ports in rows of 15, port 30 lands in row 1,
    // column 14. A switch with the switch layout numbers down a pair of rows first, so port 2 sits
    // below port 1 and port 3 starts the next column. With 96 ports the second pair begins at port
    // 49, and port 96 ends in row 3, column 23. A switch with 12 ports has one row and numbers
    // like a patch panel.
    const struct {
        const char* what;
        TPanelKind kind;
        TRackWidth width;
        int ports, perRow, rows;
        Cell first, second, third, last;
        bool switchLayout;
    } cases[] = {
        {"patch panel 24", pkCopper, rw19, 24, 24, 1, {0, 0}, {0, 1}, {0, 2}, {0, 23}, false},
        {"patch panel 30", pkCopper, rw19, 30, 15, 2, {0, 0}, {0, 1}, {0, 2}, {1, 14}, false},
        {"patch panel 0", pkCopper, rw19, 0, 24, 0, {}, {}, {}, {}, false},
        {"patch panel 10in 16", pkCopper, rw10, 16, 8, 2, {0, 0}, {0, 1}, {0, 2}, {1, 7}, false},
        {"switch 12", pkSwitch, rw19, 12, 12, 1, {0, 0}, {0, 1}, {0, 2}, {0, 11}, false},
        {"switch 24", pkSwitch, rw19, 24, 12, 2, {0, 0}, {1, 0}, {0, 1}, {1, 11}, true},
        {"switch 52", pkSwitch, rw19, 52, 26, 2, {0, 0}, {1, 0}, {0, 1}, {1, 25}, true},
        {"switch 96", pkSwitch, rw19, 96, 24, 4, {0, 0}, {1, 0}, {0, 1}, {3, 23}, true},
        {"switch 13", pkSwitch, rw19, 13, 7, 2, {0, 0}, {1, 0}, {0, 1}, {0, 6}, true},
        {"switch 10in 16", pkSwitch, rw10, 16, 8, 2, {0, 0}, {1, 0}, {0, 1}, {1, 7}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPatchPanel p;
        p.Kind = c.kind;
        p.Width = c.width;
        p.SetPortCount(c.ports);
        EXPECT_EQ(p.SwitchLayout(), c.switchLayout);
        EXPECT_EQ(p.PortsPerRow(), c.perRow);
        EXPECT_EQ(p.PortRows(), c.rows);
        // Without ports there are no rows and no cell to ask for, and the index of the last port
        // would be -1. The row width is still reported as 24.
        if (c.ports == 0)
            continue;
        const Cell want[] = {c.first, c.second, c.third, c.last};
        const int index[] = {0, 1, 2, c.ports - 1};
        for (int i = 0; i < 4; ++i) {
            // Starts at -1, which is no valid cell, so a call that leaves row or col unset shows
            // up as a failure.
            int row = -1, col = -1;
            p.PortCell(index[i], row, col);
            EXPECT_EQ(row, want[i].row) << "port " << index[i] + 1;
            EXPECT_EQ(col, want[i].col) << "port " << index[i] + 1;
        }
    }
}

TEST(Panel, EveryCellIsTakenOnce)
{
    for (TPanelKind kind : {pkCopper, pkSwitch})
        for (TRackWidth width : {rw19, rw10})
            for (int n = 1; n <= 96; ++n) {
                TPatchPanel p;
                p.Kind = kind;
                p.Width = width;
                p.SetPortCount(n);
                // The set drops duplicates, so its size falls below n as soon as two ports share a
                // cell. The bounds checks in the loop also keep ports from spilling out of the
                // grid that PortRows and PortsPerRow announce.
                std::set<std::pair<int, int>> cells;
                for (int i = 0; i < n; ++i) {
                    int r, c;
                    p.PortCell(i, r, c);
                    ASSERT_GE(r, 0);
                    ASSERT_LT(r, p.PortRows()) << n;
                    ASSERT_LT(c, p.PortsPerRow()) << n;
                    cells.insert({r, c});
                }
                EXPECT_EQ(static_cast<int>(cells.size()), n);
            }
}

TEST(Panel, IsUsed)
{
    const struct {
        const char* what;
        QString caption, target, remote, vlan, color, notes;
        bool used;
    } cases[] = {
        {"empty", {}, {}, {}, {}, {}, {}, false},
        {"only VLAN", {}, {}, {}, u"10"_s, {}, {}, false},
        {"only colour", {}, {}, {}, {}, u"Rot"_s, {}, false},
        {"only notes", {}, {}, {}, {}, {}, u"x"_s, false},
        {"caption a blank", u" "_s, {}, {}, {}, {}, {}, false},
        {"target tab and newline", {}, u"\t\n"_s, {}, {}, {}, {}, false},
        {"caption", u"A1"_s, {}, {}, {}, {}, {}, true},
        {"target", {}, u"D-001"_s, {}, {}, {}, {}, true},
        {"remote", {}, {}, u"SW1/3"_s, {}, {}, {}, true},
    };
    for (const auto& c : cases) {
        TPort p;
        p.Caption = c.caption;
        p.Target = c.target;
        p.Remote = c.remote;
        p.VLAN = c.vlan;
        p.Color = c.color;
        p.Notes = c.notes;
        // Set in each case, so the unused ones also prove that a place on a floor plan alone does
        // not make a port used.
        p.PlanFloor = u"{X}"_s;
        EXPECT_EQ(p.IsUsed(), c.used) << c.what;
    }
}

TEST(Panel, DisplayTextAndCaptions)
{
    TPatchPanel p;
    p.Name = u"Patchfeld A"_s;
    p.PosHE = 12;
    // Gives 18 of the 24 default ports a target, which counts as used and yields the 18/24 in the
    // text.
    for (int i = 0; i < 18; ++i)
        p.Port(i)->Target = u"D"_s;
    EXPECT_EQ(p.DisplayText(), u"HE 12: Patchfeld A (18/24 Ports)"_s);
    p.HeightHE = 2;
    EXPECT_EQ(p.HERangeText(), u"HE 12-13"_s);
    // Only the kind changes and the ports stay in memory, but the text no longer shows a port
    // count for a kind that has none.
    p.Kind = pkBlank;
    EXPECT_EQ(p.DisplayText(), u"HE 12-13: Patchfeld A"_s);
    // No type has been applied, so the caption comes from the kind; the short form puts the width
    // in front of the kind's short caption.
    EXPECT_EQ(p.TypeCaption(), u"Blindblende"_s);
    EXPECT_EQ(p.TypeShort(), u"19\" Blende"_s);
    p.Kind = pkCableMgmt;
    p.Width = rw10;
    EXPECT_EQ(p.TypeShort(), u"10\" Kabelmgmt."_s);
}

TEST(Panel, ApplyType)
{
    TypeLibrary().Clear();
    auto* blank = TypeLibrary().Add(std::make_unique<TDeviceType>());
    blank->Name = u"Blende 2HE"_s;
    blank->Kind = pkBlank;
    blank->HeightHE = 2;
    // Contradicts the kind on purpose of the check: applying the type must let the kind win and
    // leave no ports.
    blank->PortCount = 24;
    blank->Width = rw10;

    TPatchPanel p;
    p.Name = u"keep"_s;
    p.PosHE = 7;
    p.ApplyType(blank);
    EXPECT_EQ(p.TypeId, blank->Id);
    EXPECT_EQ(p.Kind, pkBlank);
    EXPECT_EQ(p.Width, rw10);
    EXPECT_EQ(p.HeightHE, 2);
    EXPECT_EQ(p.PortCount(), 0) << "a kind without ports drops all ports";
    EXPECT_EQ(p.Name, u"keep"_s);
    EXPECT_EQ(p.PosHE, 7);
    EXPECT_EQ(p.DeviceType(), blank);
    EXPECT_EQ(p.TypeCaption(), u"Blende 2HE"_s);
    EXPECT_EQ(p.TypeShort(), u"10\" Blende 2HE"_s);

    auto* sw = TypeLibrary().Add(std::make_unique<TDeviceType>());
    sw->Kind = pkSwitch;
    sw->PortCount = 48;
    p.ApplyType(sw);
    EXPECT_EQ(p.PortCount(), 48);

    p.ApplyType(nullptr);
    EXPECT_TRUE(p.TypeId.isEmpty());
    EXPECT_EQ(p.Kind, pkSwitch) << "no type: nothing else changes";
    EXPECT_EQ(p.PortCount(), 48);

    // Applying null has emptied the id, so the type is applied again to have an id that can
    // dangle.
    p.ApplyType(sw);
    TypeLibrary().Remove(sw); // the device keeps a dangling id and falls back to its kind
    EXPECT_FALSE(p.TypeId.isEmpty());
    // The type is looked up by its id on request, so a removed type gives null here and not a
    // stale pointer.
    EXPECT_EQ(p.DeviceType(), nullptr);
    EXPECT_EQ(p.TypeCaption(), u"Switch"_s);
    TypeLibrary().Clear();
}

TEST(Colors, ColorValue)
{
    // Known colours have full alpha, so 0 is unmistakable as "unknown". Case is ignored for A–Z
    // only: "GELB" is found, while "GRÜN" fails because Ü does not match ü. Blanks are not
    // trimmed, so " Rot" is unknown too.
    const struct {
        QString name;
        quint32 argb;
    } cases[] = {
        {u"Grau"_s, 0xFF9E9E9E},
        {u"blau"_s, 0xFF1E63D6},
        {u"GELB"_s, 0xFFF2D21B},
        {u"grün"_s, 0xFF2E9E3E},
        {u"GRÜN"_s, 0},
        {u"Rot"_s, 0xFFD62828},
        {u"Orange"_s, 0xFFF08A1C},
        {u"Weiß"_s, 0xFFF5F5F5},
        {u"Schwarz"_s, 0xFF202020},
        {u"Violett"_s, 0xFF7B3FB5},
        {u"Pink"_s, 0xFFE86FB0},
        {u"Türkis"_s, 0xFF1FB5B5},
        {QString(), 0},
        {u"Magenta"_s, 0},
        {u" Rot"_s, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorValue(c.name), c.argb) << c.name.toStdString();
    EXPECT_EQ(ColorNames().size(), 12);
    EXPECT_EQ(CableTypes().size(), 11);
    EXPECT_EQ(CableTypes().at(7), u"LWL OM3"_s);
}

TEST(Colors, KindTable)
{
    const struct {
        TPanelKind kind;
        QString caption, shortCaption;
        bool ports, outlet;
    } cases[] = {
        {pkCopper, u"Patchpanel Kupfer (RJ45)"_s, u"Kupfer"_s, true, true},
        {pkFiber, u"Patchpanel LWL"_s, u"LWL"_s, true, true},
        {pkSwitch, u"Switch"_s, u"Switch"_s, true, false},
        {pkCableMgmt, u"Kabelmanagement"_s, u"Kabelmgmt."_s, false, false},
        {pkBlank, u"Blindblende"_s, u"Blende"_s, false, false},
        {pkOther, u"Sonstiges"_s, u"Sonstiges"_s, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KindCaption(c.kind), c.caption);
        EXPECT_EQ(KindShort(c.kind), c.shortCaption);
        EXPECT_EQ(KindHasPorts(c.kind), c.ports);
        EXPECT_EQ(KindIsOutlet(c.kind), c.outlet);
    }
    // Numbers that match no kind become pkOther, on the negative side as well.
    EXPECT_EQ(KindFromOrdinal(7), pkOther);
    EXPECT_EQ(KindFromOrdinal(-1), pkOther);
    EXPECT_EQ(WidthFromText(u"10\""_s), rw10);
    // The inch mark is part of the text; without it the width falls back to 19 inches.
    EXPECT_EQ(WidthFromText(u"10"_s), rw19);
}

TEST(Ports, CollectionsAcrossTheTree)
{
    TSite site;
    auto* b1 = site.AddChild(std::make_unique<TBuilding>());
    auto* b2 = site.AddChild(std::make_unique<TBuilding>());
    auto* f1 = b1->AddChild(std::make_unique<TFloor>());
    auto* f2 = b2->AddChild(std::make_unique<TFloor>());
    auto* room = f2->AddChild(std::make_unique<TRoom>());
    // The rack stands in the second building while f1 belongs to the first, so finding its ports
    // takes a search through the whole site.
    auto* rack = room->AddChild(std::make_unique<TRack>());
    auto* low = AddPanel(rack, 1, 1, u"low"_s);
    auto* sw = AddPanel(rack, 30, 1, u"sw"_s);
    sw->Kind = pkSwitch;
    auto* high = AddPanel(rack, 40, 1, u"high"_s);
    high->SetPortCount(2);
    low->SetPortCount(2);
    auto* blank = AddPanel(rack, 20, 1, u"blank"_s);
    blank->Kind = pkBlank; // keeps its 24 ports in memory but has none to list

    low->Port(1)->PlanFloor = f1->Id;
    sw->Port(5)->PlanFloor = f1->Id;
    high->Port(0)->PlanFloor = f2->Id;
    blank->Port(0)->PlanFloor = f1->Id;

    const auto outlets = OutletPorts(&site);
    ASSERT_EQ(outlets.size(), 4u) << "switch ports never, blank plates never";
    // The higher panel comes first although it was added last; within a panel the ports follow
    // their numbers.
    EXPECT_EQ(outlets[0].Panel, high);
    EXPECT_EQ(outlets[1].Panel, high);
    EXPECT_EQ(outlets[1].Port->Number, 2);
    EXPECT_EQ(outlets[2].Panel, low);
    EXPECT_TRUE(OutletPorts(nullptr).empty());

    const auto onF1 = PortsOnFloor(static_cast<TFloor*>(f1));
    ASSERT_EQ(onF1.size(), 2u) << "any building of the site, switches included";
    EXPECT_EQ(onF1[0].Panel, sw);
    EXPECT_EQ(onF1[1].Panel, low);

    auto* detached = static_cast<TFloor*>(f1);
    // An empty id must match nothing, or ports with an empty PlanFloor would count as placed on
    // this floor.
    detached->Id.clear();
    EXPECT_TRUE(PortsOnFloor(detached).empty());
    EXPECT_TRUE(PortsOnFloor(nullptr).empty());

    // This floor hangs in no site, so there is no tree to search.
    TFloor lone;
    EXPECT_TRUE(PortsOnFloor(&lone).empty());
}

TEST(Ports, LabelsAndListTexts)
{
    TPatchPanel p;
    p.Name = u"PP1"_s;
    // Index 4 is port number 5, the number that the texts show.
    TPortRef r{&p, p.Port(4)};
    EXPECT_EQ(PortLabel(r), u"PP1/5"_s);
    EXPECT_EQ(PortListText(r), u"PP1 · Port 5"_s);
    // A caption of blanks counts as missing, so the label stays with panel name and number.
    p.Port(4)->Caption = u"  "_s;
    EXPECT_EQ(PortLabel(r), u"PP1/5"_s);
    p.Port(4)->Caption = u"A5"_s;
    p.Port(4)->Target = u"D-0.12"_s;
    EXPECT_EQ(PortLabel(r), u"A5"_s);
    EXPECT_EQ(PortListText(r), u"PP1 · Port 5  A5  (D-0.12)"_s);
    p.Port(4)->Caption.clear();
    EXPECT_EQ(PortListText(r), u"PP1 · Port 5  (D-0.12)"_s);
}

TEST(Ports, AssignAndClearPlacement)
{
    TPort a, b;
    a.Number = 3;
    b.Number = 9;
    b.Caption = u"c"_s;
    b.Target = u"t"_s;
    b.Remote = u"r"_s;
    b.CableType = u"Cat6"_s;
    b.Color = u"Rot"_s;
    b.VLAN = u"10"_s;
    b.Notes = u"n"_s;
    b.PlanFloor = u"{F}"_s;
    b.PlanX = 0.5f;
    b.PlanY = 0.25f;
    a.Assign(b);
    EXPECT_EQ(a.Number, 3);
    // Comparing the JSON covers the fields that ToJSON writes in one go. Only the number is
    // patched to 3 in the expected text, because Assign leaves the target's own number alone.
    EXPECT_EQ(ToJSON(a).dump(), [&] {
        TJson j = ToJSON(b);
        j["nr"] = 3;
        return j.dump();
    }());
    a.ClearPlacement();
    EXPECT_FALSE(a.IsPlaced());
    EXPECT_EQ(a.PlanX, 0.f);
    EXPECT_EQ(a.PlanY, 0.f);
}
