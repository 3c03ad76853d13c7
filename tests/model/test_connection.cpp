// SPDX-License-Identifier: GPL-3.0-or-later
// Where a port's Remote text leads, forwards and backwards, and the trace from outlet to switch.
#include "model/connection.h"

#include "smallsite.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Two sites; the first with a patch panel, switches whose names share prefixes, two devices
// whose names differ only in case, and a name with an umlaut.
struct TNet {
    TProject Root;
    TSite* Site = AddNode<TSite>(&Root, u"Hauptsitz"_s);
    TBuilding* Building = AddNode<TBuilding>(Site, u"Hauptgebäude"_s);
    TFloor* Floor = AddNode<TFloor>(Building, u"EG"_s);
    TFloor* Upper = AddNode<TFloor>(Building, u"OG"_s);
    TRoom* Room = AddNode<TRoom>(Floor, u"Serverraum"_s);
    TRack* Rack = AddNode<TRack>(Room, u"R1"_s);
    TPatchPanel* Panel = AddPanel(Rack, u"PP-A1-01"_s, 42, 24, pkCopper);
    TPatchPanel* Core = AddPanel(Rack, u"SW-Core-01"_s, 40, 48, pkSwitch);
    TPatchPanel* Short = AddPanel(Rack, u"SW"_s, 39, 8, pkSwitch);
    TPatchPanel* Edge1 = AddPanel(Rack, u"SW-Edge"_s, 38, 8, pkSwitch);
    TPatchPanel* Edge2 = AddPanel(Rack, u"sw-edge"_s, 37, 8, pkSwitch);
    TPatchPanel* Umlaut = AddPanel(Rack, u"Ü-Verteiler"_s, 36, 8, pkCopper);
    TSite* Other = AddNode<TSite>(&Root, u"Außenstelle"_s);

    TNet()
    {
        Core->HeightHE = 2;
        Core->PosHE = 40;
        Panel->PosHE = 42;
        Core->Port(2)->Caption = u"Gi1/0/3"_s;
        Core->Port(2)->VLAN = u"10"_s;
        Core->Port(1)->Caption = u"Port 7"_s;
        Core->Port(47)->Caption = u"Uplink "_s;
        Core->Port(46)->Caption = u"Uplink 2"_s;
        Core->Port(19)->Caption = u"21"_s; // labelled by a number that is not its own
        auto* remoteRack = AddNode<TRack>(
            AddNode<TRoom>(AddNode<TFloor>(AddNode<TBuilding>(Other, u"B"_s), u"F"_s), u"R"_s),
            u"R9"_s);
        AddPanel(remoteRack, u"FW-Außen"_s, 1, 8, pkSwitch);
    }
};

} // namespace

TEST(Connection, ResolvesRemoteTexts)
{
    TNet net;
    const QString noDevice = u"Gerät nicht gefunden"_s, noPort = u"Port nicht gefunden"_s,
                  ambiguous = u"mehrdeutig"_s;
    const struct {
        QString text;
        TPatchPanel* device; // expected device, also when only the port is missing
        int port;            // expected port number; 0: unresolved
        QString reason;
    } cases[] = {
        {u"SW-Core-01 Gi1/0/3"_s, net.Core, 3, {}}, // caption
        {u"sw-core-01 gi1/0/3"_s, net.Core, 3, {}}, // A–Z without case
        {u"SW-Core-01 Gi1/0/3 "_s, net.Core, 3, {}},
        {u"SW-Core-01/3"_s, net.Core, 3, {}},
        {u"SW-Core-01:03"_s, net.Core, 3, {}},
        {u"SW-Core-01:3"_s, net.Core, 3, {}},
        {u"SW-Core-01 Port 3"_s, net.Core, 3, {}},
        {u"SW-Core-01 port 3"_s, net.Core, 3, {}},
        {u"sw-core-01 Port 3"_s, net.Core, 3, {}},
        {u"SW-Core-01 Port 12"_s, net.Core, 12, {}},
        {u"SW-Core-01-port12"_s, net.Core, 12, {}},
        {u"SW-Core-01 Port 7"_s, net.Core, 2, {}},    // a caption as written wins
        {u"SW-Core-01 uplink"_s, net.Core, 48, {}},   // caption with a trailing blank
        {u"SW-Core-01 Uplink 2"_s, net.Core, 47, {}}, // a caption of two words
        {u"SW-Core-01 port uplink 2"_s, net.Core, 47, {}},
        {u"SW-Core-01 21"_s, net.Core, 20, {}}, // a caption before a number
        {u"SW-Core-01 Port 21"_s, net.Core, 20, {}},
        {u"SW-Core-01/20"_s, net.Core, 20, {}},
        {u"SW-Core-01 48"_s, net.Core, 48, {}},
        {u"  SW-Core-01 / 5 "_s, net.Core, 5, {}},
        {u"SW 4"_s, net.Short, 4, {}},         // shorter name beside a longer one
        {u"PP-A1-01/24"_s, net.Panel, 24, {}}, // a switch naming a panel port
        // An interface name is only ever a caption, never the number at its end.
        {u"SW-Core-01 Gi1/0/17"_s, net.Core, 0, noPort},
        {u"SW-Core-01 Te1/1/3"_s, net.Core, 0, noPort},
        {u"SW-Core-01 Gi2/0/3"_s, net.Core, 0, noPort},
        {u"SW-Core-01 Gi1/0/x"_s, net.Core, 0, noPort},
        {u"SW-Core-01 Port 49"_s, net.Core, 0, noPort}, // beyond the port count
        {u"SW-Core-01/0"_s, net.Core, 0, noPort},
        {u"SW-Core-01/000"_s, net.Core, 0, noPort},
        {u"SW-Core-01/1000003"_s, net.Core, 0, noPort},
        {u"SW-Core-01 3a"_s, net.Core, 0, noPort},
        {u"SW-Core-01"_s, net.Core, 0, noPort}, // nothing after the name
        {u"SW-Core-01 /"_s, net.Core, 0, noPort},
        {u"SW-Core-01 Port"_s, net.Core, 0, noPort},
        // No fallback to a shorter name: "SW" is followed by a word that is no port of it.
        {u"SW-Core-02/5"_s, net.Short, 0, noPort},
        {u"SW Gi1/0/3"_s, net.Short, 0, noPort},
        // Several words that name no port: the text names no device.
        {u"SW-Core-02 Gi1/0/5"_s, nullptr, 0, noDevice},
        {u"SW-Core-01 Gi1/0/3 Uplink"_s, nullptr, 0, noDevice},
        {u"SW-Core-01 Port 3 4"_s, nullptr, 0, noDevice},
        {u"SW-Edge Kern 1"_s, nullptr, 0, noDevice},
        {u"SWX/3"_s, nullptr, 0, noDevice}, // name not followed by a separator
        {u"Router 1/1"_s, nullptr, 0, noDevice},
        {u"FW-Außen/1"_s, nullptr, 0, noDevice},    // another site's device
        {u"ü-verteiler 2"_s, nullptr, 0, noDevice}, // only A–Z ignore case
        {u"Ü-Verteiler 2"_s, net.Umlaut, 2, {}},
        {u"SW-Edge/1"_s, nullptr, 0, ambiguous},
        {u"SW-Edge Port 1"_s, nullptr, 0, ambiguous},
        {u" "_s, nullptr, 0, {}},
    };
    const TConnectionIndex index(net.Site);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const TRemoteEnd e = index.Resolve(c.text);
        EXPECT_EQ(e.Panel, c.device);
        EXPECT_EQ(e.Port ? e.Port->Number : 0, c.port);
        EXPECT_EQ(e.Reason, c.reason);
        EXPECT_FALSE(e.Backwards);
        EXPECT_EQ(ResolveRemote(net.Panel, c.text).Port, e.Port) << "one-off lookup agrees";
    }
}

TEST(Connection, ResolvesBackwardsWhenOnlyTheOtherSideIsWritten)
{
    TNet net;
    TPort* panelPort = net.Panel->Port(1);
    net.Core->Port(4)->Remote = u"PP-A1-01/2"_s;

    const TRemoteEnd back = ConnectionOf(net.Panel, panelPort);
    EXPECT_EQ(back.Panel, net.Core);
    EXPECT_EQ(back.Port, net.Core->Port(4));
    EXPECT_TRUE(back.Backwards);
    EXPECT_EQ(back.Text, u"PP-A1-01/2"_s);

    const TRemoteEnd forward = ConnectionOf(net.Core, net.Core->Port(4));
    EXPECT_EQ(forward.Port, panelPort);
    EXPECT_FALSE(forward.Backwards);

    // A text on the port itself wins over what the other side says.
    panelPort->Remote = u"SW 1"_s;
    EXPECT_EQ(ConnectionOf(net.Panel, panelPort).Port, net.Short->Port(0));

    // Two switch ports claiming the same panel port: no guess.
    net.Core->Port(5)->Remote = u"pp-a1-01 port 3"_s;
    net.Short->Port(1)->Remote = u"PP-A1-01/3"_s;
    const TRemoteEnd two = ConnectionOf(net.Panel, net.Panel->Port(2));
    EXPECT_FALSE(two.Resolved());
    EXPECT_EQ(two.Reason, u"mehrdeutig"_s);
    EXPECT_EQ(ConnectionText(two), u"? mehrdeutig"_s);

    // Nobody names port 4.
    const TRemoteEnd none = ConnectionOf(net.Panel, net.Panel->Port(3));
    EXPECT_TRUE(none.None());
    EXPECT_EQ(ConnectionText(none), QString());
}

TEST(Connection, Texts)
{
    TNet net;
    const TConnectionIndex index(net.Site);
    EXPECT_EQ(ConnectionText(index.Resolve(u"SW-Core-01/3"_s)),
              u"SW-Core-01 · Port 3 (R1, HE 40-41)"_s);
    EXPECT_EQ(ConnectionText(index.Resolve(u"SW 2"_s)), u"SW · Port 2 (R1, HE 39)"_s);
    EXPECT_EQ(ConnectionText(index.Resolve(u"SW-Core-01/99"_s)), u"? Port nicht gefunden"_s);
    EXPECT_EQ(ConnectionText(index.Resolve(u"Router"_s)), u"? Gerät nicht gefunden"_s);

    TPatchPanel loose;
    loose.Name = u"Lose"_s;
    EXPECT_EQ(PortPlaceText(&loose, loose.Port(0)), u"Lose · Port 1 (HE 1)"_s);
}

TEST(Connection, TraceOfAPlacedOutlet)
{
    TNet net;
    TPort* p = net.Panel->Port(0);
    p->Caption = u"E.10-1"_s;
    p->Target = u"Büro 1.01"_s;
    p->CableType = u"Cat6A"_s;
    p->Color = u"Blau"_s;
    p->Remote = u"SW-Core-01 Gi1/0/3"_s;
    p->PlanFloor = net.Upper->Id;
    p->PlanX = 0.5f;

    const TPortTrace t = TracePort(net.Panel, p);
    EXPECT_TRUE(t.Placed);
    EXPECT_EQ(t.PlanFloor, net.Upper);
    EXPECT_EQ(t.Remote.Port, net.Core->Port(2));
    EXPECT_TRUE(t.StopReason.isEmpty());
    ASSERT_EQ(t.Steps.size(), 3u);
    EXPECT_EQ(t.Steps[0].Floor, net.Upper);
    EXPECT_EQ(t.Steps[1].Port, p);
    EXPECT_EQ(t.Steps[2].Panel, net.Core);
    EXPECT_EQ(t.Text(),
              u"Dose: Büro 1.01 – auf dem Grundriss von OG (Hauptgebäude)\n"
              u"Patchpanel: PP-A1-01 · Port 1 (R1, HE 42) – Bezeichnung E.10-1, Kabel Cat6A, "
              u"Farbe Blau\n"
              u"Gegenstelle: SW-Core-01 · Port 3 (R1, HE 40-41) – VLAN 10, Bezeichnung Gi1/0/3"_s);

    // Started at the switch port, the trace still begins at the outlet.
    const TPortTrace fromSwitch = TracePort(net.Core, net.Core->Port(2));
    EXPECT_EQ(fromSwitch.Panel, net.Panel);
    EXPECT_EQ(fromSwitch.Port, p);
    EXPECT_EQ(fromSwitch.Remote.Port, net.Core->Port(2));
    EXPECT_FALSE(fromSwitch.Remote.Backwards) << "written at the panel port";
    EXPECT_EQ(fromSwitch.Text(), t.Text());

    // Written only at the switch: the panel port's trace says so.
    p->Remote.clear();
    net.Core->Port(2)->Remote = u"PP-A1-01 Port 1"_s;
    for (const TPortTrace& u : {TracePort(net.Panel, p), TracePort(net.Core, net.Core->Port(2))}) {
        EXPECT_EQ(u.Port, p);
        EXPECT_TRUE(u.Remote.Backwards);
        EXPECT_EQ(u.Lines().last(),
                  u"Gegenstelle: SW-Core-01 · Port 3 (R1, HE 40-41) – VLAN 10, Bezeichnung "
                  u"Gi1/0/3 (an der Gegenstelle eingetragen)"_s);
    }
}

TEST(Connection, TraceOfAnUnplacedOutletAndWhereItStops)
{
    TNet net;
    TPort* p = net.Panel->Port(4);
    p->Target = u"Büro 2.07"_s;
    p->Remote = u"Router-02/5"_s;

    TPortTrace t = TracePort(net.Panel, p);
    EXPECT_FALSE(t.Placed);
    EXPECT_EQ(t.PlanFloor, nullptr);
    EXPECT_FALSE(t.Remote.Resolved());
    EXPECT_EQ(t.Text(), u"Dose: Büro 2.07 – nicht auf einem Grundriss platziert\n"
                        u"Patchpanel: PP-A1-01 · Port 5 (R1, HE 42)\n"
                        u"Endet hier: Gegenstelle \"Router-02/5\": Gerät nicht gefunden"_s);

    p->Remote.clear();
    p->PlanFloor = u"{GONE}"_s;
    t = TracePort(net.Panel, p);
    EXPECT_TRUE(t.Placed);
    EXPECT_EQ(t.PlanFloor, nullptr);
    EXPECT_EQ(t.Lines().first(),
              u"Dose: Büro 2.07 – auf einem Geschoss platziert, das es nicht mehr gibt"_s);
    EXPECT_EQ(t.StopReason, u"Keine Gegenstelle eingetragen"_s);

    // A switch port without a panel behind it is traced from itself, without an outlet.
    net.Core->Port(9)->Remote = u"SW-Edge 1"_s;
    t = TracePort(net.Core, net.Core->Port(9));
    EXPECT_EQ(t.Text(), u"Port: SW-Core-01 · Port 10 (R1, HE 40-41)\n"
                        u"Endet hier: Gegenstelle \"SW-Edge 1\": mehrdeutig"_s);
}
