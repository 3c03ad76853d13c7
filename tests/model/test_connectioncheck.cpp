// SPDX-License-Identifier: GPL-3.0-or-later
// The check of a site's Remote texts: one case of every kind of finding on one small site.
#include "model/connectioncheck.h"

#include "smallsite.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One panel with 24 ports at HE 42 and a 48-port switch filling HE 40-41, both in the fixture's
// Rack. The base is built before these members, so Rack exists when AddPanel uses it. Tests write
// Remote texts into the ports and then check Site.
struct TCheckSite : TSiteFixture {
    TPatchPanel* Panel = AddPanel(Rack, u"PP-A1-01"_s, 42, 24);
    TPatchPanel* Switch = AddPanel(Rack, u"SW-Core-01"_s, 40, 48, pkSwitch, 2);

    // P and S take the port number as it is shown, counted from 1, while Port() counts from 0:
    // P(5) is Port(4) and appears as "Port 5".
    TPort* P(int n) const { return Panel->Port(n - 1); }
    TPort* S(int n) const { return Switch->Port(n - 1); }
};

} // namespace

// Findings are compared by position, so their order is part of what is tested: grouped by kind,
// and panel ports before switch ports within a kind.
TEST(ConnectionCheck, FindsEveryKind)
{
    TCheckSite s;
    s.P(1)->Remote = u"SW-Core-01/1"_s; // both sides agree: no finding
    s.S(1)->Remote = u"PP-A1-01 Port 1"_s;
    s.P(2)->Remote = u"SW-Core-09/2"_s;  // no such device
    s.P(3)->Remote = u"SW-Core-01/99"_s; // no such port
    // This pair gives two findings. P(5) contradicts because SW 5 names someone else, and S(5) is
    // one-sided because PP 6 is empty.
    s.P(5)->Remote = u"SW-Core-01/5"_s;  // but SW 5 names PP 6
    s.S(5)->Remote = u"PP-A1-01/6"_s;    // and PP 6 names nothing: one-sided
    // Three findings come from these two texts: one fkNamedTwice at the switch port, and one
    // fkOneSided for each panel port naming it.
    s.P(7)->Remote = u"SW-Core-01/7"_s;  // SW 7 named twice, names nothing itself
    s.P(8)->Remote = u"SW-Core-01/7"_s;
    s.P(10)->Remote = u"SW-Core-01/10"_s; // one-sided
    s.P(12)->Remote = u"PP-A1-01/12"_s;   // names itself
    s.P(14)->Remote = u"   "_s;           // blanks are nothing

    const TConnectionCheck c = CheckConnections(s.Site);
    // other is the port that was named. It stays null when the text resolves to nothing, and for
    // fkNamedTwice, where the naming ports appear only in the text.
    const struct {
        TFindingKind kind;
        TPort* port;
        TPort* other;
        QString text;
    } expected[] = {
        {fkUnresolved, s.P(2), nullptr, u"Gegenstelle \"SW-Core-09/2\": Gerät nicht gefunden"_s},
        {fkUnresolved, s.P(3), nullptr, u"Gegenstelle \"SW-Core-01/99\": Port nicht gefunden"_s},
        {fkContradiction, s.P(5), s.S(5),
         u"nennt SW-Core-01 · Port 5 (R1, HE 40-41), dort steht aber \"PP-A1-01/6\" "
         u"(PP-A1-01 · Port 6 (R1, HE 42))"_s},
        {fkContradiction, s.P(12), s.P(12), u"Gegenstelle \"PP-A1-01/12\" nennt den Port selbst"_s},
        {fkNamedTwice, s.S(7), nullptr,
         u"von 2 Ports als Gegenstelle genannt: PP-A1-01 · Port 7 (R1, HE 42); "
         u"PP-A1-01 · Port 8 (R1, HE 42)"_s},
        {fkOneSided, s.P(7), s.S(7),
         u"nennt SW-Core-01 · Port 7 (R1, HE 40-41); dort ist keine Gegenstelle eingetragen"_s},
        {fkOneSided, s.P(8), s.S(7),
         u"nennt SW-Core-01 · Port 7 (R1, HE 40-41); dort ist keine Gegenstelle eingetragen"_s},
        {fkOneSided, s.P(10), s.S(10),
         u"nennt SW-Core-01 · Port 10 (R1, HE 40-41); dort ist keine Gegenstelle eingetragen"_s},
        {fkOneSided, s.S(5), s.P(6),
         u"nennt PP-A1-01 · Port 6 (R1, HE 42); dort ist keine Gegenstelle eingetragen"_s},
    };
    // Must be fatal: with fewer findings the loop below would read past the end of the vector.
    ASSERT_EQ(c.Findings.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TConnectionFinding& f = c.Findings[i];
        EXPECT_EQ(f.Kind, expected[i].kind) << i;
        EXPECT_EQ(f.Port, expected[i].port) << i;
        EXPECT_EQ(f.OtherPort, expected[i].other) << i;
        EXPECT_EQ(f.Text, expected[i].text) << i;
    }
    EXPECT_EQ(c.Findings[2].Panel, s.Panel);
    EXPECT_EQ(c.Findings[2].Line(), u"PP-A1-01 · Port 5 (R1, HE 42): "_s + expected[2].text);
    EXPECT_TRUE(c.HasErrors());
    // The counts add up to the nine findings, but contradictions lead here while unresolved texts
    // lead in Findings.
    EXPECT_EQ(c.Summary(),
              u"2 Widersprüche, 2 nicht auflösbar, 1 doppelt genannt, 4 nur einseitig"_s);
}

// The same site is checked again after each edit, so a result has to reflect the texts as they
// stand at the call.
TEST(ConnectionCheck, ErrorsOnlyForContradictionsAndUnresolvedTexts)
{
    TCheckSite s;
    EXPECT_TRUE(CheckConnections(s.Site).Findings.empty());
    EXPECT_EQ(CheckConnections(s.Site).Summary(),
              u"0 Widersprüche, 0 nicht auflösbar, 0 doppelt genannt, 0 nur einseitig"_s);
    // One-sided and named twice are information, not errors.
    s.P(1)->Remote = u"SW-Core-01/1"_s;
    s.P(2)->Remote = u"SW-Core-01/1"_s;
    EXPECT_FALSE(CheckConnections(s.Site).HasErrors());
    // SW 1 now answers PP 1, so that pair agrees and PP 2 is left contradicting. SW 1 is still
    // named by two ports, hence the fkNamedTwice as well.
    s.S(1)->Remote = u"PP-A1-01/1"_s; // now PP 2 contradicts
    const TConnectionCheck c = CheckConnections(s.Site);
    EXPECT_TRUE(c.HasErrors());
    EXPECT_EQ(c.Count(fkContradiction), 1);
    EXPECT_EQ(c.Findings[0].Port, s.P(2));
    EXPECT_EQ(c.Count(fkNamedTwice), 1);
    // Texts are resolved within the site only.
    auto* other = AddNode<TSite>(s.Root.get(), u"Anderswo"_s);
    // The rack hangs directly under the site, without building, floor or room, and its port is
    // still checked. The text would resolve in the first site.
    AddPanel(AddNode<TRack>(other, u"R9"_s), u"SW-Fern"_s, 1, 8, pkSwitch)->Port(0)->Remote =
        u"SW-Core-01/1"_s;
    const TConnectionCheck o = CheckConnections(other);
    ASSERT_EQ(o.Findings.size(), 1u);
    EXPECT_EQ(o.Findings[0].Kind, fkUnresolved);
    EXPECT_EQ(CheckConnections(nullptr).Findings.size(), 0u);
}
