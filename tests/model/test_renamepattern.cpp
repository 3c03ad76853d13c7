// SPDX-License-Identifier: GPL-3.0-or-later
// Renaming by a pattern: the placeholders with widths and ancestor fields, start and step,
// names that would clash, port texts, and Remote texts that follow a renamed device.
#include "model/renamepattern.h"

#include "smallsite.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks renaming by a pattern, from expanding one name to applying a plan. The fixture hangs
// three panels into the rack of the small site and sets the short name, level and room number that
// the placeholders read from a panel's ancestors. ExpandPattern yields one name or an error; the
// PlanRename functions collect old and new texts in a plan without touching the tree, and only
// ApplyRename writes them. A plan must therefore be checked and applied before the tree shows the
// new names.
struct TRenameSite : TSiteFixture {
    // Base classes are constructed before members, so Rack is ready when these initialisers hang
    // their panels into it.
    TPatchPanel* A = AddPanel(Rack, u"Alt-1"_s, 42, 4);
    TPatchPanel* B = AddPanel(Rack, u"Alt-2"_s, 41, 4);
    TPatchPanel* C = AddPanel(Rack, u"Bleibt"_s, 40, 4, pkSwitch);

    TRenameSite()
    {
        Site->ShortName = u"WK"_s;
        Floor->Level = u"E0"_s;
        Room->RoomNo = u"0.12"_s;
    }
};

} // namespace

TEST(RenamePattern, ExpandsPlaceholders)
{
    TRenameSite s;
    // A doubled brace stands for a literal one, so "{{{nr}}}" reads as "{{", "{nr}", "}}" and
    // gives {1}. Blanks inside a placeholder are ignored, and a result of blanks only is refused
    // as an empty name.
    const struct {
        QString pattern;
        int nr;
        QString out;   // expected name
        QString error; // expected message instead
    } cases[] = {
        {u"PP-{nr:02}"_s, 3, u"PP-03"_s, {}},
        {u"PP-{nr:02}"_s, 123, u"PP-123"_s, {}}, // the width is the least
        {u"E.{etage}.{nr:003}"_s, 7, u"E.E0.007"_s, {}},
        {u"{nr}"_s, 0, u"0"_s, {}},
        {u"{ nr }-{raum}-{schrank}-{gebaeude}-{standort}"_s, 5, u"5-0.12-R1-Halle 1-WK"_s, {}},
        {u"{{{nr}}}"_s, 1, u"{1}"_s, {}},
        {u"PP-{nr:0}"_s,
         1,
         {},
         u"Ungültige Stellenzahl in {nr:0} (erwartet: 1 bis 9, z. B. {nr:03})."_s},
        {u"PP-{nr:x}"_s,
         1,
         {},
         u"Ungültige Stellenzahl in {nr:x} (erwartet: 1 bis 9, z. B. {nr:03})."_s},
        {u"PP-{nummer}"_s, 1, {}, u"Unbekannter Platzhalter {nummer}."_s},
        {u"PP-{nr"_s, 1, {}, u"Eine Klammer \"{\" ohne schließende."_s},
        {u"PP-nr}"_s, 1, {}, u"Eine schließende Klammer \"}\" ohne öffnende."_s},
        {u"  "_s, 1, {}, u"Das Muster ergibt einen leeren Namen."_s},
    };
    for (const auto& c : cases) {
        QString out, error;
        const bool ok = ExpandPattern(c.pattern, s.A, c.nr, out, error);
        EXPECT_EQ(ok, c.error.isEmpty()) << c.pattern.toStdString();
        // Success is judged by the name and failure by the message; the other string is not
        // compared.
        EXPECT_EQ(ok ? out : error, ok ? c.out : c.error) << c.pattern.toStdString();
    }
    // Without a room number, a level or a short name the names stand in; no room at all fails.
    s.Room->RoomNo.clear();
    // A level of blanks counts as missing, so the floor's name EG is used.
    s.Floor->Level = u" "_s;
    s.Site->ShortName.clear();
    QString out, error;
    ASSERT_TRUE(ExpandPattern(u"{raum}/{etage}/{standort}"_s, s.A, 1, out, error));
    EXPECT_EQ(out, u"Technik/EG/Werk"_s);
    // A building lies above the rooms, so no ancestor can supply one, and the expansion fails
    // instead of leaving a gap.
    EXPECT_FALSE(ExpandPattern(u"{raum}"_s, s.Building, 1, out, error));
    EXPECT_EQ(error, u"Zu {raum} gibt es hier keinen Raum."_s);
}

TEST(RenamePattern, NodesWithStartAndStepStayUniqueAmongSiblings)
{
    TRenameSite s;
    // The number starts at 10 and grows by 5 in the order of the list: A gets 10, B gets 15.
    TRenamePlan plan = PlanRenameNodes({s.A, s.B}, u"PP-{schrank}-{nr:02}"_s, 10, 5, false);
    ASSERT_TRUE(plan.Ok()) << plan.Error.toStdString();
    ASSERT_EQ(plan.Items.size(), 2u);
    EXPECT_EQ(plan.Items[0].Old, u"Alt-1"_s);
    EXPECT_EQ(plan.Items[0].New, u"PP-R1-10"_s);
    EXPECT_EQ(plan.Items[1].New, u"PP-R1-15"_s);
    ApplyRename(plan);
    EXPECT_EQ(s.A->Name, u"PP-R1-10"_s);
    EXPECT_EQ(s.B->Name, u"PP-R1-15"_s);

    // Two equal names, or one a sibling keeps (A–Z without case), are refused; nothing changes.
    const struct {
        QString pattern;
        int step;
        QString error;
    } refused[] = {
        {u"PP"_s, 1,
         u"Der Name \"PP\" käme zweimal vor; Namen müssen unter Geschwistern eindeutig bleiben."_s},
        {u"PP-{nr}"_s, 0,
         u"Der Name \"PP-1\" käme zweimal vor; Namen müssen unter Geschwistern eindeutig bleiben."_s},
        {u"bleibt"_s, 1,
         u"Der Name \"bleibt\" käme zweimal vor; Namen müssen unter Geschwistern eindeutig bleiben."_s},
    };
    for (const auto& r : refused) {
        plan = PlanRenameNodes({s.A, s.B}, r.pattern, 1, r.step, false);
        EXPECT_EQ(plan.Error, r.error);
        // Applying a refused plan must have no effect, so the names set above have to survive each
        // round.
        ApplyRename(plan);
        EXPECT_EQ(s.A->Name, u"PP-R1-10"_s);
        EXPECT_EQ(s.B->Name, u"PP-R1-15"_s);
    }
    // Swapping names among the renamed ones is no clash.
    plan = PlanRenameNodes({s.A, s.B}, u"PP-R1-{nr}"_s, 15, -5, false);
    EXPECT_TRUE(plan.Ok()) << plan.Error.toStdString();
    // An empty selection is refused, and so is a panel together with the rack that holds it, as
    // they are not siblings.
    EXPECT_FALSE(PlanRenameNodes({}, u"x"_s, 1, 1, false).Ok());
    EXPECT_FALSE(PlanRenameNodes({s.A, s.Rack}, u"x{nr}"_s, 1, 1, false).Ok());
}

TEST(RenamePattern, RenamedDevicesTakeTheirRemoteTextsAlong)
{
    TRenameSite s;
    s.C->Port(0)->Remote = u"alt-1/3"_s;
    s.C->Port(1)->Remote = u"Alt-1 Port 9"_s; // the device, though not the port
    s.C->Port(2)->Remote = u"Alt-10/1"_s;     // no such device: left alone
    s.A->Port(0)->Remote = u"Bleibt/1"_s;
    s.B->Port(0)->Remote = u"Alt-1:2"_s;
    TRenamePlan plan = PlanRenameNodes({s.A}, u"PP-{nr:02}"_s, 1, 1, true);
    ASSERT_TRUE(plan.Ok());
    // The three texts are the two at C that name Alt-1 and the one at B. "Alt-10/1" only begins
    // with the same letters, and "Bleibt/1" names a device that keeps its name.
    ASSERT_EQ(plan.Rewrites.size(), 3u);
    ApplyRename(plan);
    // Only the device name is replaced, found without regard to case; whatever follows it stays as
    // written, be it "/3", " Port 9" or ":2".
    EXPECT_EQ(s.C->Port(0)->Remote, u"PP-01/3"_s);
    EXPECT_EQ(s.C->Port(1)->Remote, u"PP-01 Port 9"_s);
    EXPECT_EQ(s.C->Port(2)->Remote, u"Alt-10/1"_s);
    EXPECT_EQ(s.A->Port(0)->Remote, u"Bleibt/1"_s);
    EXPECT_EQ(s.B->Port(0)->Remote, u"PP-01:2"_s);
    // The new text must still lead to the same port: number 3 is index 2.
    EXPECT_EQ(ResolveRemote(s.C, s.C->Port(0)->Remote).Port, s.A->Port(2));
    // Not asked for: the texts stay.
    plan = PlanRenameNodes({s.B}, u"PP-{nr:02}"_s, 2, 1, false);
    EXPECT_TRUE(plan.Rewrites.empty());
}

TEST(RenamePattern, PortCaptionsOrTargets)
{
    TRenameSite s;
    s.A->Port(1)->Target = u"alt"_s;
    // Ports are chosen by number, not by index, so 2 and 3 are Port(1) and Port(2). Starting at 1
    // with step 2 gives them 001 and 003.
    TRenamePlan plan = PlanRenamePorts(s.A, {2, 3}, ptTarget, u"E.{etage}.{nr:03}"_s, 1, 2);
    ASSERT_TRUE(plan.Ok());
    EXPECT_EQ(plan.Items[0].Old, u"alt"_s);
    ApplyRename(plan);
    EXPECT_EQ(s.A->Port(1)->Target, u"E.E0.001"_s);
    EXPECT_EQ(s.A->Port(2)->Target, u"E.E0.003"_s);
    // Only the chosen field is written; the caption stays empty when targets are renamed.
    EXPECT_TRUE(s.A->Port(1)->Caption.isEmpty());
    plan = PlanRenamePorts(s.A, {1, 2, 3, 4}, ptCaption, u"P{nr}"_s, 1, 1);
    ApplyRename(plan);
    EXPECT_EQ(s.A->Port(3)->Caption, u"P4"_s);
    // The panel has four ports, so asking for number 5 fails with a message that names the port
    // and the device.
    EXPECT_EQ(PlanRenamePorts(s.A, {5}, ptCaption, u"P"_s, 1, 1).Error,
              u"Port 5 gibt es an \"Alt-1\" nicht."_s);
}
