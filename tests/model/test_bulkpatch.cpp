// SPDX-License-Identifier: GPL-3.0-or-later
// Patching many ports at once: the pairs, occupied rows, the written texts read back through the
// connection rule, refusals that leave everything as it was, and clearing both sides.
#include "model/bulkpatch.h"

#include "model/connectioncheck.h"

#include "smallsite.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct TPatchSite : TSiteFixture {
    TPatchPanel* Panel = AddPanel(Rack, u"PP-A1-01"_s, 42, 24);
    TPatchPanel* Switch = AddPanel(Rack, u"SW-Core-01"_s, 40, 48, pkSwitch, 2);

    TPort* P(int n) const { return Panel->Port(n - 1); }
    TPort* S(int n) const { return Switch->Port(n - 1); }

    TBulkPatchRequest Request(std::vector<int> ports, int start, int step = 1) const
    {
        TBulkPatchRequest r;
        r.From = Panel;
        r.Ports = std::move(ports);
        r.To = Switch;
        r.StartPort = start;
        r.Step = step;
        return r;
    }

    // Every Remote text of the site, to show that a refused plan changed nothing.
    QStringList Remotes() const
    {
        QStringList list;
        for (const TPatchPanel* d : {Panel, Switch})
            for (const auto& p : d->Ports())
                list << p->Remote;
        return list;
    }
};

// Both texts of every written pair lead to the other port of that pair.
void ExpectRoundTrip(const TBulkPatch& plan, TDocNode* site)
{
    const TConnectionIndex index(site);
    for (const TBulkPair& pair : plan.Pairs) {
        if (!pair.Write)
            continue;
        EXPECT_EQ(index.Resolve(pair.FromPort->Remote).Port, pair.ToPort) << pair.FromNumber;
        EXPECT_EQ(index.Resolve(pair.ToPort->Remote).Port, pair.FromPort) << pair.FromNumber;
    }
}

} // namespace

TEST(BulkPatch, PairsForStepOneAndTwo)
{
    const struct {
        std::vector<int> from;
        int start, step;
        std::vector<int> to;
    } cases[] = {
        {{1, 2, 3, 4}, 5, 1, {5, 6, 7, 8}},
        {{1, 2, 3, 4}, 1, 2, {1, 3, 5, 7}},
        {{2, 5, 9}, 2, 2, {2, 4, 6}}, // selected rows, not a range: in the order given
        {PortRange(21, 24), 45, 1, {45, 46, 47, 48}}, // up to the last port exactly
    };
    for (const auto& c : cases) {
        TPatchSite s;
        const TBulkPatch plan = PlanBulkPatch(s.Request(c.from, c.start, c.step));
        ASSERT_TRUE(plan.Ok()) << plan.Error.toStdString();
        ASSERT_EQ(plan.Pairs.size(), c.to.size());
        for (size_t i = 0; i < c.to.size(); ++i) {
            const TBulkPair& p = plan.Pairs[i];
            EXPECT_EQ(p.FromNumber, c.from[i]);
            EXPECT_EQ(p.ToNumber, c.to[i]);
            EXPECT_EQ(p.FromPort, s.P(c.from[i]));
            EXPECT_EQ(p.ToPort, s.S(c.to[i]));
            EXPECT_EQ(p.FromText, u"SW-Core-01/%1"_s.arg(c.to[i]));
            EXPECT_EQ(p.ToText, u"PP-A1-01/%1"_s.arg(c.from[i]));
            EXPECT_TRUE(p.Write);
            EXPECT_FALSE(p.Occupied);
        }
        EXPECT_EQ(ApplyBulkPatch(plan), static_cast<int>(c.to.size()));
        EXPECT_EQ(s.P(c.from[0])->Remote, u"SW-Core-01/%1"_s.arg(c.to[0]));
        EXPECT_EQ(s.S(c.to.back())->Remote, u"PP-A1-01/%1"_s.arg(c.from.back()));
        ExpectRoundTrip(plan, s.Site);
        EXPECT_TRUE(CheckConnections(s.Site).Findings.empty());
    }
    EXPECT_EQ(PortRange(3, 5), (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(PortRange(5, 3).empty());
}

TEST(BulkPatch, RefusalsChangeNothing)
{
    TPatchSite s;
    s.P(1)->Remote = u"Drucker"_s;
    const QStringList before = s.Remotes();
    TPatchPanel* blank = AddPanel(s.Rack, u"Blende"_s, 30, 0, pkBlank);
    auto* far = AddNode<TSite>(s.Root.get(), u"Anderswo"_s);
    TPatchPanel* farSwitch = AddPanel(AddNode<TRack>(far, u"R9"_s), u"SW-Fern"_s, 1, 8, pkSwitch);

    const auto withTo = [&](TPatchPanel* to) {
        TBulkPatchRequest r = s.Request(PortRange(1, 4), 1);
        r.To = to;
        return r;
    };
    const auto withPorts = [&](std::vector<int> ports, int start, int step = 1) {
        return s.Request(std::move(ports), start, step);
    };
    const struct {
        TBulkPatchRequest request;
        QString error;
    } cases[] = {
        // 24 ports from port 30 on reach port 53 of 48.
        {withPorts(PortRange(1, 24), 30),
         u"Port 49 gibt es an \"SW-Core-01\" nicht (48 Ports): der Bereich reicht über den "
         u"letzten Port hinaus."_s},
        {withPorts(PortRange(1, 24), 4, 2),
         u"Port 50 gibt es an \"SW-Core-01\" nicht (48 Ports): der Bereich reicht über den "
         u"letzten Port hinaus."_s},
        {withPorts({0, 1}, 1), u"Port 0 gibt es an \"PP-A1-01\" nicht (24 Ports)."_s},
        {withPorts({25}, 1), u"Port 25 gibt es an \"PP-A1-01\" nicht (24 Ports)."_s},
        {withPorts({3, 3}, 1), u"Port 3 ist doppelt gewählt."_s},
        {withPorts({}, 1), u"Keine Ports gewählt."_s},
        {withPorts({1}, 1, 3), u"Die Schrittweite muss 1 oder 2 sein."_s},
        {withTo(nullptr), u"Bitte das Gerät der Gegenseite wählen."_s},
        {withTo(s.Panel), u"\"PP-A1-01\" kann nicht gewählt werden: das gezeigte Gerät selbst."_s},
        {withTo(blank), u"\"Blende\" kann nicht gewählt werden: Gerät ohne Ports."_s},
        {withTo(farSwitch), u"\"SW-Fern\" kann nicht gewählt werden: anderer Standort."_s},
    };
    for (const auto& c : cases) {
        const TBulkPatch plan = PlanBulkPatch(c.request);
        EXPECT_EQ(plan.Error, c.error);
        EXPECT_EQ(ApplyBulkPatch(plan), 0);
        EXPECT_EQ(s.Remotes(), before) << c.error.toStdString();
    }

    // A second device of the same name (case and blanks aside) in another rack of the site.
    TPatchPanel* twin = AddPanel(AddNode<TRack>(s.Room, u"R2"_s), u"sw-core-01 "_s, 1, 8, pkSwitch);
    for (TPatchPanel* to : {s.Switch, twin}) {
        const TBulkPatch plan = PlanBulkPatch(withTo(to));
        EXPECT_EQ(plan.Error, u"\"%1\" kann nicht gewählt werden: Name im Standort nicht "
                              u"eindeutig."_s.arg(to->Name));
        EXPECT_EQ(ApplyBulkPatch(plan), 0);
        EXPECT_EQ(s.Remotes(), before);
    }
    // The switch's name is no longer unique either: chosen from the list, it says why.
    const TConnectionIndex index(s.Site);
    EXPECT_EQ(PatchPartnerProblem(s.Panel, s.Switch, index), u"Name im Standort nicht eindeutig"_s);
    EXPECT_EQ(PatchPartnerProblem(s.Switch, s.Panel, index), QString());
    // …and the shown device's own name must lead back as well.
    TBulkPatchRequest fromTwin;
    fromTwin.From = twin;
    fromTwin.Ports = {1};
    fromTwin.To = s.Panel;
    const TBulkPatch own = PlanBulkPatch(fromTwin);
    EXPECT_TRUE(own.Error.startsWith(u"Der Name des Geräts \"sw-core-01 \" ist im Standort nicht "
                                     u"eindeutig"_s))
        << own.Error.toStdString();
}

TEST(BulkPatch, OccupiedRowsAreSkippedOrReplaced)
{
    for (const bool replace : {false, true}) {
        TPatchSite s;
        s.P(2)->Remote = u"SW-Core-01/40"_s;     // names another port
        s.S(3)->Remote = u"Drucker"_s;           // typed by hand, names nothing
        s.S(44)->Remote = u"PP-A1-01/4"_s;       // a third port names PP 4
        s.P(5)->Remote = u"SW-Core-01 Port 5"_s; // already connected, both sides
        s.S(5)->Remote = u"PP-A1-01 5"_s;
        s.P(6)->Remote = u"sw-core-01:6"_s; // one side names its partner already
        TBulkPatchRequest r = s.Request(PortRange(1, 6), 1);
        r.Replace = replace;
        const TBulkPatch plan = PlanBulkPatch(r);
        ASSERT_TRUE(plan.Ok()) << plan.Error.toStdString();

        const struct {
            bool occupied, connected, write;
        } expected[] = {
            {false, false, true},   {true, false, replace}, {true, false, replace},
            {true, false, replace}, {false, true, false},   {false, false, true},
        };
        for (size_t i = 0; i < std::size(expected); ++i) {
            EXPECT_EQ(plan.Pairs[i].Occupied, expected[i].occupied) << i;
            EXPECT_EQ(plan.Pairs[i].Connected, expected[i].connected) << i;
            EXPECT_EQ(plan.Pairs[i].Write, expected[i].write) << i;
        }
        EXPECT_EQ(plan.OccupiedCount(), 3);
        // What a replace would overwrite is in the plan, for the preview to list.
        EXPECT_EQ(plan.Pairs[1].OldFrom, u"SW-Core-01/40"_s);
        EXPECT_EQ(plan.Pairs[2].OldTo, u"Drucker"_s);
        if (replace) {
            ASSERT_EQ(plan.Pairs[3].Cleared.size(), 1u);
            EXPECT_EQ(plan.Pairs[3].Cleared[0].Port, s.S(44));
            EXPECT_EQ(plan.Pairs[3].Cleared[0].Old, u"PP-A1-01/4"_s);
        } else {
            EXPECT_TRUE(plan.Pairs[3].Cleared.empty());
        }
        // The side that already names its partner keeps its text.
        EXPECT_EQ(plan.Pairs[5].FromText, u"sw-core-01:6"_s);
        EXPECT_EQ(plan.Pairs[5].ToText, u"PP-A1-01/6"_s);

        EXPECT_EQ(ApplyBulkPatch(plan), replace ? 5 : 2);
        EXPECT_EQ(s.P(1)->Remote, u"SW-Core-01/1"_s);
        EXPECT_EQ(s.P(2)->Remote, replace ? u"SW-Core-01/2"_s : u"SW-Core-01/40"_s);
        EXPECT_EQ(s.S(3)->Remote, replace ? u"PP-A1-01/3"_s : u"Drucker"_s);
        EXPECT_EQ(s.S(44)->Remote, replace ? QString() : u"PP-A1-01/4"_s);
        EXPECT_EQ(s.P(5)->Remote, u"SW-Core-01 Port 5"_s);
        EXPECT_EQ(s.S(5)->Remote, u"PP-A1-01 5"_s);
        EXPECT_EQ(s.S(6)->Remote, u"PP-A1-01/6"_s);
        ExpectRoundTrip(plan, s.Site);
        if (replace) {
            EXPECT_TRUE(CheckConnections(s.Site).Findings.empty());
        }
    }
}

TEST(BulkPatch, TextsLeadBackThroughTheConnectionRule)
{
    TPatchSite s;
    for (int i = 1; i <= 48; ++i)
        s.S(i)->Caption = u"Gi1/0/%1"_s.arg(i);
    s.S(4)->Caption = s.S(3)->Caption; // two ports "Gi1/0/3": the caption names neither alone
    s.P(1)->Caption = u"E.01"_s;
    TBulkPatchRequest r = s.Request(PortRange(1, 4), 1);
    r.UseCaption = true;
    TBulkPatch plan = PlanBulkPatch(r);
    ASSERT_TRUE(plan.Ok()) << plan.Error.toStdString();
    EXPECT_EQ(plan.Pairs[0].FromText, u"SW-Core-01 Gi1/0/1"_s);
    EXPECT_EQ(plan.Pairs[0].ToText, u"PP-A1-01 E.01"_s);
    EXPECT_EQ(plan.Pairs[1].ToText, u"PP-A1-01/2"_s); // no caption: by number
    EXPECT_EQ(plan.Pairs[2].FromText, u"SW-Core-01/3"_s);
    EXPECT_EQ(plan.Pairs[3].FromText, u"SW-Core-01/4"_s);
    ApplyBulkPatch(plan);
    ExpectRoundTrip(plan, s.Site);

    // A port captioned "7" takes the text "SW-Core-01/7" from port 7; port 7's own caption leads
    // there instead, and without a caption there is no text for it at all.
    TPatchSite t;
    t.S(20)->Caption = u"7"_s;
    t.S(7)->Caption = u"Uplink"_s;
    plan = PlanBulkPatch(t.Request({1}, 7));
    ASSERT_TRUE(plan.Ok());
    EXPECT_EQ(plan.Pairs[0].FromText, u"SW-Core-01 Uplink"_s);
    t.S(7)->Caption.clear();
    const QStringList before = t.Remotes();
    plan = PlanBulkPatch(t.Request({1, 2}, 6));
    EXPECT_EQ(plan.Error, u"Kein Text führt nach der Verbindungsregel eindeutig zu "
                          u"SW-Core-01 · Port 7 (R1, HE 40-41)."_s);
    EXPECT_EQ(ApplyBulkPatch(plan), 0);
    EXPECT_EQ(t.Remotes(), before);

    // A device named like the start of another ("SW" beside "SW-Core-01") still gets texts that
    // lead to itself.
    TPatchSite u;
    TPatchPanel* sw = AddPanel(u.Rack, u"SW"_s, 38, 8, pkSwitch);
    TBulkPatchRequest q = u.Request(PortRange(1, 8), 1);
    q.To = sw;
    plan = PlanBulkPatch(q);
    ASSERT_TRUE(plan.Ok());
    EXPECT_EQ(plan.Pairs[7].FromText, u"SW/8"_s);
    ApplyBulkPatch(plan);
    ExpectRoundTrip(plan, u.Site);
}

TEST(BulkPatch, DisconnectClearsBothSides)
{
    TPatchSite s;
    s.P(1)->Remote = u"SW-Core-01/1"_s; // both sides
    s.S(1)->Remote = u"PP-A1-01/1"_s;
    s.P(2)->Remote = u"SW-Core-01/2"_s; // written on this side only
    s.S(3)->Remote = u"PP-A1-01/3"_s;   // written on the other side only
    s.P(4)->Remote = u"SW-Core-01/4"_s; // not chosen
    s.S(4)->Remote = u"PP-A1-01/4"_s;
    s.S(10)->Remote = u"PP-A1-01/20"_s; // unrelated
    s.P(5)->Remote = u"Drucker"_s;      // names nothing, but is this port's text

    const std::vector<TPortRef> planned = PlanDisconnect(s.Panel, {1, 2, 3, 5, 99});
    EXPECT_EQ(planned.size(), 5u);
    EXPECT_EQ(Disconnect(s.Panel, {1, 2, 3, 5, 99}), 5);
    for (TPort* p : {s.P(1), s.S(1), s.P(2), s.S(3), s.P(5)})
        EXPECT_TRUE(p->Remote.isEmpty()) << p->Number;
    EXPECT_EQ(s.P(4)->Remote, u"SW-Core-01/4"_s);
    EXPECT_EQ(s.S(4)->Remote, u"PP-A1-01/4"_s);
    EXPECT_EQ(s.S(10)->Remote, u"PP-A1-01/20"_s);
    EXPECT_EQ(Disconnect(s.Panel, {1}), 0);
}
