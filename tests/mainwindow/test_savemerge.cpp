// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a site whose file someone else saved or deleted since it was loaded: the question and
// each of its answers, the list of conflicts, the merged content shown as one undo step.
#include "twobuildings.h"

#include "mainwindow/conflictwindow.h"
#include "mainwindow/savemerge.h"
#include "storage/savelock.h"
#include "storage/undohistory.h"

#include <QHeaderView>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

// Plays a second user against the main window. The fixture stores a site with two buildings and
// starts the window on it; a test then edits the window's copy and, through a separately loaded
// copy, the file itself, so that the next save meets a file newer than the one it loaded. Answers
// queued in FPrompts decide the question, and a chooser set on SaveMerge() takes the place of the
// conflict list. The outcome is read in four places that have to agree: the file, the tree, the
// Modified flag and the undo history.
class SaveMergeTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The site has to be in the folder before Start(), since the window loads what it finds
        // there and later saves measure the file against that state.
        MainWindowTest::SetUp();
        SaveSite(*twobuildings::Make(), DefaultFolder());
        Start();
    }
    QString File(const QString& name = u"Zentrale"_s) const
    {
        return QDir(DefaultFolder()).filePath(name + TWorkspace::kSiteExt);
    }
    static TDocNode* Named(TDocNode* root, const QString& name)
    {
        return twobuildings::Named(root, name);
    }
    void RenameHere(const QString& from, const QString& to)
    {
        twobuildings::RenameHere(Form(), Site(0), from, to);
    }
    // Another instance renames a node and saves the file.
    void RenameElsewhere(const QString& from, const QString& to)
    {
        // Works on a copy of its own, so the window's site keeps its old content and learns of the
        // change when it saves.
        const std::unique_ptr<TSite> other = TWorkspace::LoadSiteFile(File());
        TDocNode* n = Named(other.get(), from);
        // This leaves the helper alone, not the calling test: with a wrong name nothing is written
        // and the test runs on, already failed.
        ASSERT_NE(n, nullptr) << from.toStdString();
        n->Name = to;
        TWorkspace::WriteSiteFile(other.get(), File());
    }
    static QStringList NamesIn(const QString& file) { return twobuildings::NamesIn(file); }
    QStringList Questions() const { return FPrompts.Texts(TPromptCall::Choose); }
};

TEST_F(SaveMergeTest, MergingWithoutConflictWritesBothEditsAndIsOneUndoStep)
{
    RenameHere(u"Haus"_s, u"Haus Nord"_s);
    RenameElsewhere(u"Halle"_s, u"Halle Süd"_s);
    // An answer is the index of a button in the order shown: 0 merges, 1 saves as a copy, 2
    // cancels.
    FPrompts.ChooseAnswers = {0};
    EXPECT_TRUE(Form().SaveModifiedSites());

    ASSERT_EQ(FPrompts.Calls.size(), 1u);
    const TPromptCall& q = FPrompts.Calls[0];
    EXPECT_EQ(q.Kind, TPromptCall::Choose);
    EXPECT_EQ(q.Text, u"„Zentrale“ wurde seit dem Laden von anderer Stelle gespeichert."_s);
    EXPECT_EQ(q.Extra, u"Zusammenführen|Als Kopie speichern|Abbrechen"_s);
    EXPECT_EQ(q.DefaultButton, 0);

    EXPECT_EQ(NamesIn(File()), (QStringList{u"Haus Nord"_s, u"Halle Süd"_s}));
    EXPECT_FALSE(Site(0)->Modified);
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale"_s, u"  Haus Nord"_s, u"  Halle Süd"_s}));
    EXPECT_EQ(CurrentItemText(), u"Haus Nord"_s) << "the shown node stays, found by id";
    EXPECT_EQ(Form().Current(), Named(Site(0), u"Haus Nord"_s));

    // Saved again at once: the merge took the other's save in, nothing to ask.
    RenameHere(u"Haus Nord"_s, u"Haus Ost"_s);
    EXPECT_TRUE(Form().SaveModifiedSites());
    // Calls are not cleared in between, so 1 is still the question of the first save.
    EXPECT_EQ(Questions().size(), 1);

    // Undone step by step: the rename, then the merge, each one step.
    Form().UndoClick();
    EXPECT_EQ(NamesIn(File()).size(), 2);
    Form().UndoClick();
    // The step before the merge holds this side's rename but not the other's: "Haus Nord" stays,
    // "Halle Süd" is "Halle" again. That differs from the merged file, hence the star and the
    // Modified flag.
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale *"_s, u"  Haus Nord"_s, u"  Halle"_s}));
    EXPECT_TRUE(Site(0)->Modified);
    EXPECT_EQ(Form().History().RedoName(), u"Zusammenführen"_s);
}

TEST_F(SaveMergeTest, ConflictsAreDecidedInTheListWhoseChoicesReachTheFile)
{
    RenameHere(u"Haus"_s, u"Haus hier"_s);
    RenameHere(u"Halle"_s, u"Halle hier"_s);
    RenameElsewhere(u"Haus"_s, u"Haus dort"_s);
    RenameElsewhere(u"Halle"_s, u"Halle dort"_s);
    FPrompts.ChooseAnswers = {0};
    int shown = 0;
    // The chooser runs inside SaveModifiedSites(), so it has to be set before the save and may
    // capture the test's locals by reference.
    Form().SaveMerge().SetConflictChooser([&](const TSiteMerge& merge, const QString& siteName,
                                              QHash<QString, TMergeSide>& choices) {
        ++shown;
        // With a wait of 0 the lock is held only if it is free at this moment. The temporary gives
        // it up at the end of the statement, before the merge goes on to write.
        EXPECT_TRUE(TSaveLock(File(), 0).Held()) << "no save lock while the list is open";
        // The window is not run as a dialog; the test works its table directly and hands the
        // choices back itself.
        TConflictWindow window(merge.Conflicts(), siteName, &Form());
        QTableWidget* table = window.Table();
        EXPECT_FALSE(table->accessibleName().isEmpty());
        EXPECT_EQ(table->rowCount(), 2);
        QStringList header;
        for (int c = 0; c < table->columnCount(); ++c)
            header.append(table->horizontalHeaderItem(c)->text());
        EXPECT_EQ(header, (QStringList{u"Pfad"_s, u"Feld"_s, u"Hier"_s, u"Dort"_s}));
        EXPECT_EQ(table->item(0, TConflictWindow::kPathColumn)->text(), u"Zentrale / Haus hier"_s);
        EXPECT_EQ(table->item(0, TConflictWindow::kFieldColumn)->text(), u"Name"_s);
        EXPECT_EQ(table->item(0, TConflictWindow::kMineColumn)->text(), u"Haus hier"_s);
        EXPECT_EQ(table->item(0, TConflictWindow::kTheirsColumn)->text(), u"Haus dort"_s);
        // Row 1 for there by keyboard, then all for there and row 0 back for here by mouse.
        window.show();
        table->setCurrentCell(1, TConflictWindow::kTheirsColumn);
        QTest::keyClick(table, Qt::Key_Space);
        EXPECT_EQ(window.Choice(1), TMergeSide::Theirs);
        // Row 0 was not touched, so it shows the choice a conflict starts with: this side.
        EXPECT_EQ(window.Choice(0), TMergeSide::Mine);
        window.DecideAll(TMergeSide::Theirs);
        // After DecideAll both rows stand for there. Ticking one side has to clear the other,
        // which leaves row 0 for here and row 1 for there: "Haus hier" and "Halle dort" in the
        // file.
        table->item(0, TConflictWindow::kMineColumn)->setCheckState(Qt::Checked);
        EXPECT_EQ(table->item(0, TConflictWindow::kTheirsColumn)->checkState(), Qt::Unchecked);
        choices = window.Choices();
        return true;
    });
    EXPECT_TRUE(Form().SaveModifiedSites());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(NamesIn(File()), (QStringList{u"Haus hier"_s, u"Halle dort"_s}));
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale"_s, u"  Haus hier"_s, u"  Halle dort"_s}));
    EXPECT_FALSE(Site(0)->Modified);
}

// Someone saves again while the list is open (no save lock is held then): the write finds the
// file changed once more and merges that in without asking, as the same one step.
TEST_F(SaveMergeTest, ASaveElsewhereWhileTheListIsOpenIsMergedInWithoutAnotherQuestion)
{
    RenameHere(u"Haus"_s, u"Haus hier"_s);
    RenameElsewhere(u"Haus"_s, u"Haus dort"_s);
    FPrompts.ChooseAnswers = {0};
    int shown = 0;
    Form().SaveMerge().SetConflictChooser(
        [&](const TSiteMerge& merge, const QString&, QHash<QString, TMergeSide>& choices) {
            ++shown;
            // Falls between reading the other's content and writing the merged one. It touches the
            // building that is not in conflict, so the second merge has nothing to decide and the
            // chooser is not called again.
            RenameElsewhere(u"Halle"_s, u"Halle dort"_s);
            // Decides "Haus" alone; "Halle dort" can reach the file only through the second merge.
            choices = merge.AllFor(TMergeSide::Mine);
            return true;
        });
    EXPECT_TRUE(Form().SaveModifiedSites());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Questions().size(), 1);
    EXPECT_EQ(NamesIn(File()), (QStringList{u"Haus hier"_s, u"Halle dort"_s}));
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale"_s, u"  Haus hier"_s, u"  Halle dort"_s}));
    Form().UndoClick();
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale *"_s, u"  Haus hier"_s, u"  Halle"_s}));
}

TEST_F(SaveMergeTest, CancellingTheQuestionOrTheListIsAFailedSave)
{
    RenameHere(u"Haus"_s, u"Haus hier"_s);
    RenameElsewhere(u"Haus"_s, u"Haus dort"_s);
    // Kept as bytes, so that even a rewrite with equal content in another form would be noticed.
    const QByteArray theirs = ReadFile(File());
    struct TCase {
        const char* What;
        int Answer;
        bool ListConfirms;
    };
    // The first case ends at the question, so its chooser value does not matter; the second
    // answers "merge" and then refuses the list. The second also relies on the first having left
    // both the edit and the file as they were.
    for (const TCase& c : {TCase{"Abbrechen", 2, true}, TCase{"list cancelled", 0, false}}) {
        SCOPED_TRACE(c.What);
        FPrompts.ClearCalls();
        FPrompts.ChooseAnswers = {c.Answer};
        Form().SaveMerge().SetConflictChooser(
            [&](const TSiteMerge&, const QString&, QHash<QString, TMergeSide>&) {
                return c.ListConfirms;
            });
        EXPECT_FALSE(Form().SaveModifiedSites());
        EXPECT_TRUE(Site(0)->Modified);
        EXPECT_EQ(Site(0)->Child(0)->Name, u"Haus hier"_s);
        EXPECT_EQ(ReadFile(File()), theirs);
        EXPECT_TRUE(FPrompts.Messages().isEmpty()) << "no error to report";
    }

    // Closing: the save question, then the merge question; cancelled, the window stays open.
    ShowWindow();
    FPrompts.ClearCalls();
    // Two different prompts come in turn: Yes to saving on close, then button 2 of the merge
    // question. The failed save must keep the window from closing, or the edit would be lost.
    FPrompts.YesNoCancelAnswers = {TAnswer::Yes};
    FPrompts.ChooseAnswers = {2};
    EXPECT_FALSE(Form().close());
    EXPECT_TRUE(Form().isVisible());
    EXPECT_EQ(Questions().size(), 1);
    EXPECT_EQ(ReadFile(File()), theirs);
}

TEST_F(SaveMergeTest, SavingAsCopyKeepsThisSideInANewSiteAndShowsTheFileAsItIs)
{
    RenameHere(u"Haus"_s, u"Haus hier"_s);
    RenameElsewhere(u"Haus"_s, u"Haus dort"_s);
    const QByteArray theirs = ReadFile(File());
    // Noted before the save, which replaces the site's content; afterwards the original is looked
    // up by this id.
    const QString id = Site(0)->Id;
    FPrompts.ChooseAnswers = {1};
    EXPECT_TRUE(Form().SaveModifiedSites());

    EXPECT_EQ(ReadFile(File()), theirs);
    EXPECT_EQ(NamesIn(File(u"Zentrale (Kopie)"_s)), (QStringList{u"Haus hier"_s, u"Halle"_s}));
    // The sides part here: the original takes the other's "Haus dort" from the file, the copy
    // carries "Haus hier".
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale"_s, u"  Haus dort"_s, u"  Halle"_s,
                                        u"Zentrale (Kopie)"_s, u"  Haus hier"_s, u"  Halle"_s}));
    TSite* original = Form().Workspace().FindSite(id);
    ASSERT_NE(original, nullptr);
    EXPECT_FALSE(original->Modified);
    TSite* copy = Site(1);
    EXPECT_NE(copy->Id, id);
    EXPECT_FALSE(copy->Modified);
    EXPECT_EQ(TWorkspace::LoadSiteFile(File(u"Zentrale (Kopie)"_s))->Id, copy->Id);
    // Child(1) is "Halle", which neither side edited; finding its id in the copy would mean the
    // ids had been copied along.
    EXPECT_EQ(FindById(copy, original->Child(1)->Id), nullptr) << "new ids throughout";
    EXPECT_FALSE(Form().History().CanUndo()) << "the original's steps are gone with its content";
    EXPECT_EQ(Form().Workspace().ModifiedCount(), 0);
}

TEST_F(SaveMergeTest, ASiteDeletedElsewhereIsWrittenAgainOnlyWhenTheUserSaysSo)
{
    RenameHere(u"Haus"_s, u"Haus hier"_s);
    ASSERT_TRUE(QFile::remove(File()));
    // This question has two buttons, so 1 is cancel here, not the copy.
    FPrompts.ChooseAnswers = {1};
    EXPECT_FALSE(Form().SaveModifiedSites());
    EXPECT_FALSE(QFileInfo::exists(File()));
    EXPECT_TRUE(Site(0)->Modified);
    ASSERT_EQ(FPrompts.Calls.size(), 1u);
    EXPECT_EQ(FPrompts.Calls[0].Text,
              u"„Zentrale“ wurde an anderer Stelle gelöscht, hat hier aber ungespeicherte "
              u"Änderungen. Soll der Standort wieder gespeichert werden?"_s);
    EXPECT_EQ(FPrompts.Calls[0].Extra, u"Wieder speichern|Abbrechen"_s);

    // Cancelling left the site modified and the file missing, so the next save asks again and
    // needs a fresh answer.
    FPrompts.ChooseAnswers = {0};
    EXPECT_TRUE(Form().SaveModifiedSites());
    EXPECT_EQ(NamesIn(File()), (QStringList{u"Haus hier"_s, u"Halle"_s}));
    EXPECT_FALSE(Site(0)->Modified);
}

} // namespace
