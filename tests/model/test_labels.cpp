// SPDX-License-Identifier: GPL-3.0-or-later
// Which labels a selection gives: the names on outlet and panel, one label per patch cable.
#include "model/labels.h"

#include "smallsite.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A rack whose panel ports show every way a cable is recorded: on the panel side, on both
// sides, only on the switch side, towards a device that does not exist, not at all; and a
// switch-to-switch cable. A second rack holds the switch's uplink partner.
struct TLabelSite {
    TProject Root;
    TSite* Site = AddNode<TSite>(&Root, u"Hauptsitz"_s);
    TRoom* Room =
        AddNode<TRoom>(AddNode<TFloor>(AddNode<TBuilding>(Site, u"Haus"_s), u"EG"_s), u"Technik"_s);
    TRack* Rack = AddNode<TRack>(Room, u"R1"_s);
    TRack* Rack2 = AddNode<TRack>(Room, u"R2"_s);
    TPatchPanel* Panel = AddPanel(Rack, u"PP-A1-01"_s, 42, 5, pkCopper);
    TPatchPanel* Core = AddPanel(Rack, u"SW-Core-01"_s, 40, 8, pkSwitch);
    TPatchPanel* Blank = AddPanel(Rack, u"Blende"_s, 39, 0, pkBlank);
    TPatchPanel* Access = AddPanel(Rack2, u"SW-Access"_s, 1, 4, pkSwitch);

    TLabelSite()
    {
        TPort* p = Panel->Port(0);
        p->Caption = u"E.10-1"_s;
        p->Target = u"Büro E.010 Dose 1"_s;
        p->Remote = u"SW-Core-01/1"_s;
        Core->Port(0)->Remote = u"PP-A1-01 Port 1"_s; // the same cable, written on both sides
        Panel->Port(1)->Target = u"Büro E.011"_s;
        Core->Port(1)->Remote = u"PP-A1-01/2"_s; // written on the switch side only
        Panel->Port(2)->Caption = u"  E.10-3 "_s;
        Panel->Port(2)->Remote = u"SW-Core-02 Gi1/0/5"_s;
        // Port 4 stays empty; port 5 only has a note, which is no use.
        Panel->Port(4)->Notes = u"defekt"_s;
        Access->Port(3)->Remote = u"SW-Core-01/8"_s;
    }
};

QStringList FirstLines(const TLabelSet& set)
{
    QStringList l;
    for (const TLabel& label : set.Labels)
        l << label.Lines.value(0);
    return l;
}

TEST(LabelSet, OutletAndPanelLabelsCarryTheSameName)
{
    TLabelSite s;
    const QStringList all = {u"E.10-1"_s, u"Büro E.011"_s, u"E.10-3"_s, u"PP-A1-01/4"_s,
                             u"PP-A1-01/5"_s};
    // Only the patch panel's ports: switches and blank plates carry no outlet.
    EXPECT_EQ(FirstLines(BuildLabelSet(LabelPorts(s.Rack, lkOutlet, false), lkOutlet)), all);
    EXPECT_EQ(FirstLines(BuildLabelSet(LabelPorts(s.Site, lkPort, false), lkPort)), all);
    const QStringList used = all.mid(0, 3);
    EXPECT_EQ(FirstLines(BuildLabelSet(LabelPorts(s.Site, lkOutlet, true), lkOutlet)), used);

    const TLabelSet ports = BuildLabelSet(LabelPorts(s.Panel, lkPort, true), lkPort);
    ASSERT_EQ(ports.Labels.size(), 3u);
    // The panel side names where the port leads, unless that is the name already.
    EXPECT_EQ(ports.Labels[0].Lines, QStringList({u"E.10-1"_s, u"Büro E.010 Dose 1"_s}));
    EXPECT_EQ(ports.Labels[1].Lines, QStringList({u"Büro E.011"_s}));
    EXPECT_EQ(ports.Labels[2].Lines, QStringList({u"E.10-3"_s}));
    EXPECT_EQ(ports.Labels[2].Source, u"PP-A1-01 · Port 3"_s);
    const TLabelSet outlets = BuildLabelSet(LabelPorts(s.Panel, lkOutlet, true), lkOutlet);
    EXPECT_EQ(outlets.Labels[0].Lines, QStringList({u"E.10-1"_s}));
    for (const TLabel& l : outlets.Labels) {
        EXPECT_TRUE(l.QrText.isEmpty());
        EXPECT_FALSE(l.Repeat);
    }
    EXPECT_TRUE(outlets.Report.isEmpty());
}

TEST(LabelSet, OneLabelPerCableWithBothEnds)
{
    TLabelSite s;
    struct TCase {
        const char* Name;
        TDocNode* Node;
        QStringList Expected;
    };
    const QString a = QString::fromUtf16(kCableArrow);
    const QString c1 = u"E.10-1"_s + a + u"SW-Core-01/1"_s;
    const QString c2 = u"Büro E.011"_s + a + u"SW-Core-01/2"_s;
    const QString c3 = u"E.10-3"_s + a + u"?"_s;
    const QString c4 = u"SW-Core-01/8"_s + a + u"SW-Access/4"_s;
    const TCase cases[] = {
        {"site: every cable once", s.Site, {c1, c2, c3, c4}},
        // From the switch the patch panel end still comes first.
        {"switch", s.Core, {c1, c2, c4}},
        {"panel", s.Panel, {c1, c2, c3}},
        {"other rack", s.Rack2, {u"SW-Access/4"_s + a + u"SW-Core-01/8"_s}},
    };
    for (const TCase& c : cases) {
        const TLabelSet set = BuildLabelSet(LabelPorts(c.Node, lkCable, false), lkCable);
        EXPECT_EQ(FirstLines(set), c.Expected) << c.Name;
        for (const TLabel& l : set.Labels) {
            EXPECT_TRUE(l.Repeat) << c.Name;
            EXPECT_EQ(l.Lines.size(), 1) << c.Name;
        }
    }

    const TLabelSet set = BuildLabelSet(LabelPorts(s.Site, lkCable, true), lkCable);
    ASSERT_EQ(set.Labels.size(), 4u);
    // Plain ASCII for QR readers.
    EXPECT_EQ(set.Labels[0].QrText, u"E.10-1 <-> SW-Core-01/1"_s);
    EXPECT_EQ(set.Labels[2].QrText, u"E.10-3 <-> ?"_s);
    ASSERT_EQ(set.Report.size(), 1);
    EXPECT_EQ(set.Report[0],
              u"PP-A1-01 · Port 3 (E.10-3): Gegenstelle \"SW-Core-02 Gi1/0/5\" – Gerät nicht "
              u"gefunden"_s);
}

TEST(LabelSet, ChosenRowsGiveTheirCablesOnce)
{
    TLabelSite s;
    // Both ends of the same cable chosen (the port table of each device), plus an unused port.
    const std::vector<TPortRef> rows = {
        {s.Core, s.Core->Port(0)}, {s.Panel, s.Panel->Port(0)}, {s.Panel, s.Panel->Port(3)}};
    const TLabelSet cables = BuildLabelSet(rows, lkCable, s.Site);
    ASSERT_EQ(cables.Labels.size(), 1u);
    EXPECT_EQ(cables.Labels[0].QrText, u"E.10-1 <-> SW-Core-01/1"_s);
    EXPECT_TRUE(cables.Report.isEmpty());
    // Without a scope the ports' own site is searched.
    EXPECT_EQ(BuildLabelSet(rows, lkCable).Labels.size(), 1u);

    const TLabelSet names = BuildLabelSet(rows, lkOutlet);
    EXPECT_EQ(FirstLines(names), QStringList({u"SW-Core-01/1"_s, u"E.10-1"_s, u"PP-A1-01/4"_s}));
    EXPECT_TRUE(BuildLabelSet({}, lkCable).Labels.empty());
}

TEST(LabelSet, KindWords)
{
    for (TLabelKind k : {lkOutlet, lkPort, lkCable}) {
        TLabelKind back = k == lkCable ? lkOutlet : lkCable;
        ASSERT_TRUE(LabelKindFromWord(LabelKindWord(k), back));
        EXPECT_EQ(back, k);
        EXPECT_FALSE(LabelKindCaption(k).isEmpty());
    }
    TLabelKind k = lkPort;
    EXPECT_TRUE(LabelKindFromWord(u" Cable"_s, k));
    EXPECT_EQ(k, lkCable);
    EXPECT_FALSE(LabelKindFromWord(u"kabel"_s, k));
    EXPECT_EQ(k, lkCable);
}

} // namespace
