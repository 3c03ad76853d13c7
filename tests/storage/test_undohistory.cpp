// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/rack.h"
#include "storage/undohistory.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace {

// Root owns the whole tree, and the other pointers are borrowed. An undo or redo rebuilds what
// lies below the site, so Panel and Floor are stale afterwards and must be found again by id, as
// FoundPanel does. Site itself is used further across undos. A test edits the tree first and then
// calls Record, which notes the state the edit led to.
struct TUndoFixture : ::testing::Test {
    TProject Root;
    TSite* Site = nullptr;
    TFloor* Floor = nullptr;
    TPatchPanel* Panel = nullptr;
    TUndoHistory History;

    void SetUp() override
    {
        Site = Root.AddChild(std::make_unique<TSite>());
        Site->Name = QStringLiteral("Werk");
        Site->FileName = QStringLiteral("/daten/Werk.lvsite");
        auto* building = Site->AddChild(std::make_unique<TBuilding>());
        Floor = building->AddChild(std::make_unique<TFloor>());
        // The size is known, so the memory test can tell that the plan is counted.
        Floor->SetPlan(QByteArray(1000, 'p'), QStringLiteral(".png"));
        auto* room = Floor->AddChild(std::make_unique<TRoom>());
        auto* rack = room->AddChild(std::make_unique<TRack>());
        Panel = rack->AddChild(std::make_unique<TPatchPanel>());
        Panel->Name = QStringLiteral("P1");
        Panel->SetPortCount(24);
        // Comes last, since this is the state the first undo leads back to. Anything set after it
        // would become part of the first recorded step.
        History.Baseline(*Site);
    }

    TPatchPanel* FoundPanel(const QString& id)
    {
        // Gives null both for an unknown id and for a node that is no panel, so the cast is only
        // made on a matching type.
        TDocNode* n = FindById(&Root, id);
        return n && n->NodeType() == ntPanel ? static_cast<TPatchPanel*>(n) : nullptr;
    }
};

TEST_F(TUndoFixture, UndoAndRedoRestoreContentIdsPlanAndFile)
{
    // The ids are copied out because the nodes they come from are replaced by the undo.
    const QString panelId = Panel->Id;
    const QString floorId = Floor->Id;
    // QByteArray shares its buffer on copying, so this holds on to the original bytes after
    // ClearPlan. That makes it possible to check below that undo hands back the same buffer and
    // not merely equal content.
    const QByteArray plan = Floor->PlanData;
    Panel->Port(0)->Caption = QStringLiteral("A1");
    Panel->Port(0)->PlanFloor = floorId;
    Floor->ClearPlan();
    // Set by hand, so that the undo below has a mark to take back when it reaches the loaded
    // content.
    Site->Modified = true;
    // Caption, placement and plan were all changed before this one call, so they form a single
    // step. The id passed along is what Undo and Redo return, telling the caller which node the
    // step was about.
    History.Record(*Site, QStringLiteral("Grundriss entfernen"), floorId);
    EXPECT_EQ(History.UndoName(), QStringLiteral("Grundriss entfernen"));

    EXPECT_EQ(History.Undo(&Root), floorId);
    TPatchPanel* p = FoundPanel(panelId);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Port(0)->Caption, QString());
    EXPECT_FALSE(p->Port(0)->IsPlaced());
    auto* floor = static_cast<TFloor*>(FindById(&Root, floorId));
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->PlanData, plan);
    // The plan bytes are shared with the snapshot, not copied.
    EXPECT_EQ(floor->PlanData.constData(), plan.constData());
    EXPECT_EQ(Site->FileName, QStringLiteral("/daten/Werk.lvsite"));
    EXPECT_FALSE(Site->Modified) << "back at the loaded content";
    EXPECT_FALSE(History.CanUndo());
    EXPECT_EQ(History.RedoName(), QStringLiteral("Grundriss entfernen"));

    EXPECT_EQ(History.Redo(&Root), floorId);
    p = FoundPanel(panelId);
    EXPECT_EQ(p->Port(0)->Caption, QStringLiteral("A1"));
    EXPECT_EQ(p->Port(0)->PlanFloor, floorId);
    EXPECT_FALSE(static_cast<TFloor*>(FindById(&Root, floorId))->HasPlan());
    EXPECT_TRUE(Site->Modified);
}

TEST_F(TUndoFixture, MergedEditsAreOneStepUntilTheMergeEnds)
{
    // All three records carry the same merge key, the panel's id with "/name", so the step opened
    // by "P" is extended and ends up holding "Pan".
    for (const char* text : {"P", "Pa", "Pan"}) {
        Panel->Name = QString::fromLatin1(text);
        History.Record(*Site, QStringLiteral("Name ändern"), Panel->Id, Panel->Id + u"/name"_s);
    }
    EXPECT_EQ(History.StepCount(Site->Id), 1);
    // Closes the open step. The next record starts a new one although its key is the same. The
    // notes after that have a different key and need no EndMerge to stand apart, which makes 1 + 1
    // + 1 = 3 steps.
    History.EndMerge();
    Panel->Name = QStringLiteral("Pane");
    History.Record(*Site, QStringLiteral("Name ändern"), Panel->Id, Panel->Id + u"/name"_s);
    Panel->Notes = QStringLiteral("x");
    History.Record(*Site, QStringLiteral("Notizen ändern"), Panel->Id, Panel->Id + u"/notes"_s);
    EXPECT_EQ(History.StepCount(Site->Id), 3);

    const QString id = Panel->Id;
    History.Undo(&Root);
    History.Undo(&Root);
    // Two undos took back the notes and "Pane". The third leads from "Pan" straight to "P1", since
    // "P" and "Pa" were never steps of their own.
    Panel = FoundPanel(id);
    EXPECT_EQ(Panel->Name, QStringLiteral("Pan"));
    History.Undo(&Root);
    EXPECT_EQ(FoundPanel(id)->Name, QStringLiteral("P1"));
}

TEST_F(TUndoFixture, ModifiedMarkFollowsTheSavedState)
{
    Panel->Name = QStringLiteral("A");
    History.Record(*Site, QStringLiteral("Name ändern"), Panel->Id);
    History.MarkSaved(*Site);
    // MarkSaved tells the history which state is on disk; the flag on the site is cleared
    // separately here.
    Site->Modified = false;
    FoundPanel(Panel->Id)->Name = QStringLiteral("B");
    Site->Modified = true;
    History.Record(*Site, QStringLiteral("Name ändern"), Panel->Id);

    // The states are P1 (loaded), A (saved) and B. Going back from B gives A and clears the mark,
    // one more gives P1 and sets it. The redos pass A and B again, with the mark cleared and then
    // set.
    History.Undo(&Root);
    EXPECT_FALSE(Site->Modified);
    History.Undo(&Root);
    EXPECT_TRUE(Site->Modified) << "the loaded content is no longer the saved one";
    History.Redo(&Root);
    EXPECT_FALSE(Site->Modified);
    History.Redo(&Root);
    EXPECT_TRUE(Site->Modified);
}

// A device type the site uses was edited: its file is behind though its content is the same.
// The steps stay, none of them clears the modified mark until the site is saved again.
TEST_F(TUndoFixture, MarkUnsavedKeepsTheStepsButNoneIsTheSavedState)
{
    Panel->Name = QStringLiteral("A");
    History.Record(*Site, QStringLiteral("Name ändern"), Panel->Id);
    History.MarkSaved(*Site);
    // Takes the saved status away from state "A" without removing its step. Undo to P1 and redo to
    // A therefore both leave the site modified.
    History.MarkUnsaved(Site->Id);
    History.MarkUnsaved(u"{UNBEKANNT}"_s); // a site the history does not know: nothing happens
    Site->Modified = true;
    ASSERT_TRUE(History.CanUndo());
    History.Undo(&Root);
    EXPECT_TRUE(Site->Modified);
    History.Redo(&Root);
    EXPECT_TRUE(Site->Modified) << "the content last saved, but not the file";

    // "A" is the current content, so it becomes the saved state again, and returning to it by undo
    // and redo clears the mark.
    History.MarkSaved(*Site);
    History.Undo(&Root);
    History.Redo(&Root);
    EXPECT_FALSE(Site->Modified);
}

TEST_F(TUndoFixture, NewChangeDropsRedoAndForgetClears)
{
    const QString id = Panel->Id;
    Panel->Name = QStringLiteral("A");
    History.Record(*Site, QStringLiteral("Name ändern"), id);
    History.Undo(&Root);
    ASSERT_TRUE(History.CanRedo());
    FoundPanel(id)->Notes = QStringLiteral("n");
    // A change after an undo starts a new branch, so the undone step "A" can no longer be redone.
    // That doesn't count as clearing: WasCleared stays false until Forget.
    History.Record(*Site, QStringLiteral("Notizen ändern"), id);
    EXPECT_FALSE(History.CanRedo());
    EXPECT_FALSE(History.WasCleared());

    History.Forget(Site->Id);
    EXPECT_FALSE(History.CanUndo());
    EXPECT_TRUE(History.WasCleared());
    EXPECT_FALSE(History.Knows(Site->Id));
    // Without a baseline the next change only starts a new one.
    FoundPanel(id)->Notes = QStringLiteral("m");
    // The state before this change is unknown to the history, so there is nothing an undo could
    // return to. The current content becomes the baseline, hence Knows is true while CanUndo is
    // false.
    History.Record(*Site, QStringLiteral("Notizen ändern"), id);
    EXPECT_FALSE(History.CanUndo());
    EXPECT_TRUE(History.Knows(Site->Id));
}

TEST_F(TUndoFixture, StepsPerSiteAreBoundedOldestFirst)
{
    // Only the number of steps is meant to bind here, so the memory limit keeps its default.
    History.SetLimits(5, TUndoHistory::kMaxBytes);
    const QString id = Panel->Id; // an undo rebuilds the site: the panel is found anew by its id
    for (int i = 1; i <= 8; ++i) {
        Panel = FoundPanel(id);
        Panel->Name = QString::number(i);
        History.Record(*Site, QString::number(i), Panel->Id);
    }
    EXPECT_EQ(History.StepCount(Site->Id), 5);
    // Eight changes with room for five steps: the five undos lead from 8 back to 3, the state
    // before the oldest step that is left.
    while (History.CanUndo())
        History.Undo(&Root);
    EXPECT_EQ(FoundPanel(id)->Name, QStringLiteral("3")) << "steps 1–3 went first";
}

TEST_F(TUndoFixture, MemoryIsBoundedAndSharedPlansCountOnce)
{
    const qint64 start = History.Bytes();
    // So far there is only the baseline: the plan's 1000 bytes plus the rest of the site, for
    // which the upper bound leaves another 4000.
    EXPECT_GE(start, 1000) << "the plan counts";
    EXPECT_LT(start, 1000 + 4000);

    // Incompressible notes so every snapshot costs about 20 kB.
    std::mt19937 rng(7);
    // The seed is fixed, so each run yields the same letters and thus the same sizes.
    const auto noise = [&] {
        QString s;
        for (int i = 0; i < 20000; ++i)
            s += QChar(u'a' + static_cast<char16_t>(rng() % 26));
        return s;
    };
    const qint64 limit = 200 * 1000;
    // 200 kB holds about ten snapshots of 20 kB, while the step limit of 100 can't be reached by
    // 30 records. Memory alone therefore decides what goes, and the final count has to lie between
    // 3 and 30.
    History.SetLimits(100, limit);
    const QString id = Panel->Id;
    for (int i = 0; i < 30; ++i) {
        Panel = FoundPanel(id);
        Panel->Notes = noise();
        History.Record(*Site, QStringLiteral("Notizen ändern"), Panel->Id);
        // Checked after each record, so old steps must go at once and not at some later clean-up.
        EXPECT_LE(History.Bytes(), limit);
    }
    EXPECT_GT(History.StepCount(Site->Id), 3);
    EXPECT_LT(History.StepCount(Site->Id), 30);
    // What is left still undoes cleanly back to its oldest step.
    const QString latest = FoundPanel(id)->Notes;
    // The newest step needs the snapshot before it. If too much had been dropped, this undo would
    // find nothing to restore and the notes would stay the same.
    History.Undo(&Root);
    EXPECT_NE(FoundPanel(id)->Notes, latest);
}

// Deferred snapshots: typing costs no snapshot until the step ends, and what it finally holds
// is exactly what an eager history would hold.
TEST_F(TUndoFixture, DeferredTypingTakesItsSnapshotWhenTheStepEnds)
{
    History.DeferSnapshots(true);
    const QString id = Panel->Id;
    const qint64 start = History.Bytes();
    for (const char* text : {"P", "Pa", "Pan"}) {
        Panel->Name = QString::fromLatin1(text);
        History.Record(*Site, QStringLiteral("Name ändern"), id, id + u"/name"_s);
    }
    // The step is already listed and counted although its snapshot is still owed. That debt has to
    // be paid before the content moves on under another step.
    EXPECT_TRUE(History.Owes());
    EXPECT_EQ(History.Bytes(), start) << "no snapshot while typing";
    EXPECT_EQ(History.StepCount(Site->Id), 1);
    // Ends the step and takes the owed snapshot of "Pan", which is why the history grows only now.
    History.EndMerge();
    EXPECT_FALSE(History.Owes());
    EXPECT_GT(History.Bytes(), start);

    // Typed and taken back before the step ended: no step at all.
    Panel->Notes = QStringLiteral("x");
    History.Record(*Site, QStringLiteral("Bemerkung ändern"), id, id + u"/notes"_s);
    Panel->Notes.clear();
    History.Record(*Site, QStringLiteral("Bemerkung ändern"), id, id + u"/notes"_s);
    // Here the owed state is finally looked at. The notes are empty again, as at the start of the
    // step, so the step is dropped and the earlier rename is the one undo would name.
    History.Settle();
    EXPECT_EQ(History.StepCount(Site->Id), 1);
    EXPECT_EQ(History.UndoName(), QStringLiteral("Name ändern"));

    // A change nobody settled before joins the open step instead of getting a wrong start.
    Panel->Notes = QStringLiteral("y");
    History.Record(*Site, QStringLiteral("Bemerkung ändern"), id, id + u"/notes"_s);
    Panel->Port(0)->Caption = QStringLiteral("A1");
    // The site already holds both the note and the caption, and no snapshot of the note alone was
    // ever taken. The two changes therefore share one step, making 2 and not 3, and a single undo
    // takes back both.
    History.Record(*Site, QStringLiteral("Port bearbeiten"), id);
    EXPECT_FALSE(History.Owes());
    EXPECT_EQ(History.StepCount(Site->Id), 2);

    History.Undo(&Root);
    EXPECT_EQ(FoundPanel(id)->Notes, QString());
    EXPECT_EQ(FoundPanel(id)->Port(0)->Caption, QString());
    EXPECT_EQ(FoundPanel(id)->Name, QStringLiteral("Pan"));
    History.Undo(&Root);
    EXPECT_EQ(FoundPanel(id)->Name, QStringLiteral("P1"));
    // Two undos reach the loaded content, so the mark is cleared just as it would be without
    // deferring.
    EXPECT_FALSE(Site->Modified);
    History.Redo(&Root);
    History.Redo(&Root);
    EXPECT_EQ(FoundPanel(id)->Notes, QStringLiteral("y"));
    EXPECT_EQ(FoundPanel(id)->Port(0)->Caption, QStringLiteral("A1"));

    // Saving or forgetting the site settles or drops what it owes.
    Panel = FoundPanel(id);
    Panel->Name = QStringLiteral("Q");
    History.Record(*Site, QStringLiteral("Name ändern"), id, id + u"/name"_s);
    // The saved state must have a snapshot for later undos to be compared with, so what is owed is
    // taken here.
    History.MarkSaved(*Site);
    EXPECT_FALSE(History.Owes());
    Panel->Name = QStringLiteral("R");
    // The key "/name2" differs from the one used before saving, so this opens a step of its own
    // that owes a snapshot, which Forget then drops along with the rest.
    History.Record(*Site, QStringLiteral("Name ändern"), id, id + u"/name2"_s);
    History.Forget(Site->Id);
    EXPECT_FALSE(History.Owes());
    EXPECT_FALSE(History.CanUndo());
}

} // namespace
