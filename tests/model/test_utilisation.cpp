// SPDX-License-Identifier: GPL-3.0-or-later
// How full the ports are, per device, rack and node, counted on a small site by numbers.
#include "model/utilisation.h"

#include "smallsite.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// R1: a 24-port panel with 18 used ports (two of them placed, and one unused port placed), a
// 48-port switch with 12 used ports, a blank plate and a switch without ports; R2 in another room:
// a full 8-port panel; R3: only a cable manager.
struct TUseSite : TSiteFixture {
    TPatchPanel* Panel = AddPanel(Rack, u"PP-A1-01"_s, 42, 24);
    TPatchPanel* Switch = AddPanel(Rack, u"SW-Core-01"_s, 40, 48, pkSwitch, 2);
    TRoom* Room2 = AddNode<TRoom>(Floor, u"Lager"_s);
    TRack* Rack2 = AddNode<TRack>(Room2, u"R2"_s);
    TPatchPanel* Small = AddPanel(Rack2, u"PP-B"_s, 10, 8);
    TRack* Rack3 = AddNode<TRack>(Room2, u"R3"_s);

    TUseSite()
    {
        AddPanel(Rack, u"Blende"_s, 39, 0, pkBlank);
        AddPanel(Rack, u"SW-leer"_s, 38, 0, pkSwitch);
        AddPanel(Rack3, u"KM"_s, 5, 0, pkCableMgmt);
        for (int i = 0; i < 18; ++i)
            Panel->Port(i)->Caption = u"E.%1"_s.arg(i + 1);
        Panel->Port(0)->PlanFloor = Floor->Id;
        Panel->Port(1)->PlanFloor = Floor->Id;
        Panel->Port(19)->PlanFloor = Floor->Id; // placed, but nothing written: not used
        Panel->Port(20)->VLAN = u"10"_s;        // a VLAN alone does not make a port used
        Panel->Port(21)->Caption = u"  "_s;     // nor blanks
        for (int i = 0; i < 6; ++i)
            Switch->Port(i)->Remote = u"PP-A1-01/%1"_s.arg(i + 1);
        for (int i = 6; i < 12; ++i)
            Switch->Port(i)->Target = u"Drucker %1"_s.arg(i);
        for (int i = 0; i < 8; ++i)
            Small->Port(i)->Target = u"Dose %1"_s.arg(i);
    }
};

void ExpectUse(const TPortUse& u, int ports, int used, int placed, int percent, const char* what)
{
    EXPECT_EQ(u.Ports, ports) << what;
    EXPECT_EQ(u.Used, used) << what;
    EXPECT_EQ(u.Free(), ports - used) << what;
    EXPECT_EQ(u.Placed, placed) << what;
    EXPECT_EQ(u.Percent(), percent) << what;
}

} // namespace

TEST(Utilisation, CountsPerDeviceRackAndNode)
{
    TUseSite s;
    ExpectUse(PortUse(s.Panel), 24, 18, 3, 75, "panel");
    ExpectUse(PortUse(s.Switch), 48, 12, 0, 25, "switch");

    const TUtilisation site = Utilisation(s.Site);
    EXPECT_EQ(site.Node, s.Site);
    ExpectUse(site.Total, 80, 38, 3, 48, "site");
    ASSERT_EQ(site.Racks.size(), 2u) << "racks without devices with ports are left out";
    EXPECT_EQ(site.Racks[0].Rack, s.Rack);
    ExpectUse(site.Racks[0].Use, 72, 30, 3, 42, "R1");
    ASSERT_EQ(site.Racks[0].Devices.size(), 2u) << "devices without ports are left out";
    EXPECT_EQ(site.Racks[0].Devices[0].Device, s.Panel); // top unit first
    EXPECT_EQ(site.Racks[0].Devices[1].Device, s.Switch);
    EXPECT_EQ(site.Racks[1].Rack, s.Rack2);
    ExpectUse(site.Racks[1].Use, 8, 8, 0, 100, "R2");

    // The same numbers for every kind of node below the site.
    ExpectUse(Utilisation(s.Building).Total, 80, 38, 3, 48, "building");
    ExpectUse(Utilisation(s.Floor).Total, 80, 38, 3, 48, "floor");
    ExpectUse(Utilisation(s.Room2).Total, 8, 8, 0, 100, "room");
    ExpectUse(Utilisation(s.Rack).Total, 72, 30, 3, 42, "rack");
    const TUtilisation one = Utilisation(s.Switch);
    ASSERT_EQ(one.Racks.size(), 1u);
    EXPECT_EQ(one.Racks[0].Rack, s.Rack);
    ExpectUse(one.Total, 48, 12, 0, 25, "device");
    EXPECT_TRUE(Utilisation(s.Rack3).Racks.empty());
    ExpectUse(Utilisation(s.Rack3).Total, 0, 0, 0, 0, "no ports");
    EXPECT_TRUE(Utilisation(nullptr).Racks.empty());
}

TEST(Utilisation, SortsFullestFirst)
{
    TUseSite s;
    // A third device in R1 as full as the panel, with fewer used ports: after the panel.
    TPatchPanel* half = AddPanel(s.Rack, u"PP-Halb"_s, 30, 4);
    for (int i = 0; i < 3; ++i)
        half->Port(i)->Caption = u"x"_s;
    TUtilisation u = Utilisation(s.Site);
    SortFullestFirst(u);
    ASSERT_EQ(u.Racks.size(), 2u);
    EXPECT_EQ(u.Racks[0].Rack, s.Rack2); // 100 % before 33/76
    ASSERT_EQ(u.Racks[1].Devices.size(), 3u);
    EXPECT_EQ(u.Racks[1].Devices[0].Device, s.Panel); // 18/24 = 3/4, more used ports
    EXPECT_EQ(u.Racks[1].Devices[1].Device, half);    // 3/4
    EXPECT_EQ(u.Racks[1].Devices[2].Device, s.Switch);
}
