// SPDX-License-Identifier: GPL-3.0-or-later
// Saving, the question before closing and the data folder commands.
#include "fixture.h"

#include "storage/inifile.h"
#include "storage/safefile.h"

#include <QDirIterator>
#include <QLabel>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// Runs the save command, the export, the question at closing and the change of data folder against
// real files, with two sites, "Alpha" and "Beta", as the starting point. ChangeBoth marks both as
// modified; Block or an armed file fault then makes a chosen write fail. Each test compares the
// files on disk with the change marks, the window's labels and the prompts recorded in FPrompts,
// whose answers must be queued before the action that asks. A failed write has to leave its site
// marked, so that a later save can try again.
class SavingTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        PutSite(DefaultFolder(), u"Alpha"_s);
        PutSite(DefaultFolder(), u"Beta"_s);
        Start();
        // Loading must not mark anything as changed, since the tests count modified sites from
        // zero. A fatal failure here keeps the test body from running.
        ASSERT_EQ(Form().Workspace().ModifiedCount(), 0);
    }
    // Marks both sites changed, as edits would.
    void ChangeBoth()
    {
        // Only the notes change, so the names, and with them the file names, stay as they are.
        Site(0)->Notes = u"geändert"_s;
        Form().MarkChanged(Site(0));
        Site(1)->Notes = u"auch"_s;
        Form().MarkChanged(Site(1));
    }
    // Makes saving Site fail: a folder stands where its temporary file would be written.
    static void Block(TSite* s) { QDir().mkpath(TempFileFor(s->FileName) + u"/x"_s); }
};

TEST_F(SavingTest, SaveWritesEveryChangedSiteAndClearsTheMarks)
{
    ChangeBoth();
    // The info text is about the selected node, so Alpha is selected to make its change mark and
    // file name visible there.
    Form().SelectNode(Site(0));
    EXPECT_EQ(CurrentItemText(), u"Alpha *"_s);
    EXPECT_EQ(Form().windowTitle(), u"Rangiro – Netzwerk-Dokumentation *"_s);
    EXPECT_TRUE(Form().Info()->text().contains(u"   – ungespeicherte Änderungen"_s));
    Trigger(u"Speichern"_s);
    EXPECT_TRUE(FPrompts.Calls.empty());
    EXPECT_EQ(Form().windowTitle(), u"Rangiro – Netzwerk-Dokumentation"_s);
    EXPECT_EQ(Form().StatusLabel()->text(),
              u"Datenordner: "_s + DefaultFolder() + u"   |   2 Standort(e)"_s);
    EXPECT_EQ(CurrentItemText(), u"Alpha"_s);
    EXPECT_EQ(Form().Info()->text().section(u'\n', 0, 0), u"Datei: "_s + Site(0)->FileName);
    // Beta is read back from disk because it was not selected: the command saves all changed
    // sites, not just the shown one.
    EXPECT_EQ(TWorkspace::LoadSiteFile(Site(1)->FileName)->Notes, u"auch"_s);
}

TEST_F(SavingTest, ANewSiteIsSavedUnderItsName)
{
    Click(u"+ Standort"_s);
    EXPECT_TRUE(Form().SaveModifiedSites());
    EXPECT_TRUE(QFile::exists(QDir(DefaultFolder()).filePath(u"Neuer Standort.lvsite"_s)));
}

TEST_F(SavingTest, ASiteThatCannotBeSavedIsListedAndStaysChanged)
{
    ChangeBoth();
    // Only Alpha is blocked, so one save call has both a failing and a succeeding site.
    Block(Site(0));
    EXPECT_FALSE(Form().SaveModifiedSites());
    ASSERT_EQ(FPrompts.Messages().size(), 1);
    const QString m = FPrompts.Messages()[0];
    EXPECT_TRUE(m.startsWith(u"Fehler beim Speichern:\nAlpha: "_s)) << m.toStdString();
    EXPECT_TRUE(m.endsWith(u'\n'));
    // One line break ends the heading and one ends Alpha's line; a second failed site would make
    // it 3.
    EXPECT_EQ(m.count(u'\n'), 2); // one line per failed site
    EXPECT_TRUE(Site(0)->Modified);
    EXPECT_FALSE(Site(1)->Modified); // the others are still saved
    EXPECT_EQ(TWorkspace::LoadSiteFile(Site(1)->FileName)->Notes, u"auch"_s);
    EXPECT_EQ(Form().windowTitle(), u"Rangiro – Netzwerk-Dokumentation *"_s);
    EXPECT_TRUE(
        Form().StatusLabel()->text().endsWith(u"   |   1 mit ungespeicherten Änderungen"_s));
}

// Each step of writing a file failing in turn, as a full disk would make it: "Speichern" and
// "Standort exportieren…" tell the user why, and nothing on disk or in the marks is lost.
TEST_F(SavingTest, EveryFailingStepOfSaveAndExportIsReportedAndLosesNothing)
{
    const TFileStep steps[] = {TFileStep::Open, TFileStep::Write, TFileStep::Sync,
                               TFileStep::Rename, TFileStep::FolderSync};
    // The export gets the same file name as the site's own file, so reason() can build the
    // expected text for both commands.
    const QString exported = Home(u"Weitergabe/Alpha.lvsite"_s);
    const auto noTmp = [this] {
        QDirIterator it(FHome.path(), {u"*.tmp"_s}, QDir::Files, QDirIterator::Subdirectories);
        return !it.hasNext();
    };
    const auto reason = [](TFileStep step, const QString& file) {
        // Syncing the folder comes after the rename, when the new file is already in place. That
        // is why this step has a different message and why the old bytes are not expected to
        // survive it.
        return step == TFileStep::FolderSync
                   ? u"\"%1\" wurde geschrieben, ist aber nicht sicher auf dem Datenträger: "
                     u"Der Datenträger ist voll."_s.arg(file)
                   : u"\"%1\" kann nicht gespeichert werden: Der Datenträger ist voll."_s.arg(file);
    };
    int edits = 0;
    const auto edit = [&] {
        // The counter gives each edit a new text, "Stand 1", "Stand 2" and so on, so an unwanted
        // write would show as a difference in the file.
        Site(0)->Notes = u"Stand %1"_s.arg(++edits);
        Form().MarkChanged(Site(0));
    };
    Form().SelectNode(Site(0));
    edit();
    FPrompts.FileAnswers = {exported};
    // One export without a fault creates the target, so the failing ones below have earlier
    // content that they could damage.
    Click(u"Standort exportieren…"_s);
    ASSERT_TRUE(QFileInfo::exists(exported));

    for (const TFileStep step : steps) {
        // Each save writes one small file: every step is reached exactly once.
        SCOPED_TRACE(static_cast<int>(step));
        edit();
        const QByteArray saved = ReadFile(Site(0)->FileName);
        FPrompts.ClearCalls();
        // The fault hits the first time this step is reached and reports ENOSPC, from which the
        // message about the full disk comes.
        ArmFileFault(TFileFault{step, 1, ENOSPC});
        Trigger(u"Speichern"_s);
        // Disarmed before any check, so that a fault which was not reached cannot spill over into
        // the export or the next round.
        ArmFileFault(std::nullopt);
        EXPECT_EQ(FPrompts.Messages(), QStringList{u"Fehler beim Speichern:\nAlpha: "_s +
                                                   reason(step, u"Alpha.lvsite"_s) + u'\n'});
        // The mark stays even when only the folder sync failed: the new content is in the file
        // then, but is not known to last.
        EXPECT_TRUE(Site(0)->Modified);
        EXPECT_EQ(CurrentItemText(), u"Alpha *"_s);
        if (step != TFileStep::FolderSync) {
            EXPECT_EQ(ReadFile(Site(0)->FileName), saved);
        }
        EXPECT_TRUE(noTmp());

        const QByteArray before = ReadFile(exported);
        FPrompts.ClearCalls();
        FPrompts.FileAnswers = {exported};
        ArmFileFault(TFileFault{step, 1, ENOSPC});
        Click(u"Standort exportieren…"_s);
        ArmFileFault(std::nullopt);
        EXPECT_EQ(FPrompts.Messages(),
                  QStringList{u"Export fehlgeschlagen: "_s + reason(step, u"Alpha.lvsite"_s)});
        if (step != TFileStep::FolderSync) {
            EXPECT_EQ(ReadFile(exported), before);
        }
        // The export writes to another file and must not touch the mark of the site, whether it
        // fails or not.
        EXPECT_TRUE(Site(0)->Modified);
        EXPECT_TRUE(noTmp());
    }
    FPrompts.ClearCalls();
    // The site is still modified after the last round, so the same command without a fault now has
    // to write it and clear the mark.
    Trigger(u"Speichern"_s);
    EXPECT_TRUE(FPrompts.Messages().isEmpty());
    EXPECT_FALSE(Site(0)->Modified);
}

TEST_F(SavingTest, ClosingWithoutChangesAsksNothing)
{
    EXPECT_TRUE(Form().close());
    EXPECT_TRUE(FPrompts.Calls.empty());
}

TEST_F(SavingTest, CloseQuestionYesSavesNoDropsCancelStays)
{
    struct Case {
        TAnswer Answer;
        bool Blocked;
        bool Closes;
        int ModifiedAfter;
    };
    // ModifiedAfter counts the sites still marked after close(). Cancel and No save nothing, which
    // leaves 2; Yes leaves 0; Yes with Beta blocked still saves Alpha, which leaves 1 and keeps
    // the window open.
    const Case cases[] = {
        {TAnswer::Cancel, false, false, 2},
        {TAnswer::No, false, true, 2}, // closes without saving
        {TAnswer::Yes, false, true, 0},
        {TAnswer::Yes, true, false, 1}, // a failed save keeps the window open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Answer));
        // Each case gets a new window and an empty prompt record, so neither marks nor answers
        // carry over from the case before.
        FForm.reset();
        FPrompts = TScriptedPrompts();
        Start();
        ChangeBoth();
        if (c.Blocked)
            Block(Site(1));
        FPrompts.YesNoCancelAnswers = {c.Answer};
        EXPECT_EQ(Form().close(), c.Closes);
        ASSERT_EQ(FPrompts.Texts(TPromptCall::YesNoCancel),
                  QStringList{u"2 Standort(e) wurden geändert. Änderungen speichern?"_s});
        EXPECT_EQ(FPrompts.Calls[0].Default, TAnswer::Yes);
        EXPECT_EQ(Form().Workspace().ModifiedCount(), c.ModifiedAfter);
        EXPECT_EQ(FPrompts.Messages().size(), c.Blocked ? 1u : 0u);
        if (c.Blocked) {
            QDir(TempFileFor(Site(1)->FileName)).removeRecursively();
            FPrompts.YesNoCancelAnswers = {TAnswer::No};
        }
    }
}

TEST_F(SavingTest, ChoosingAnotherDataFolder)
{
    const QString other = Home(u"Projekte/Standorte"_s);
    PutSite(other, u"Gamma"_s);
    ChangeBoth();
    // No to the question, then the chooser is cancelled: the old folder stays with its changes.
    FPrompts.YesNoCancelAnswers = {TAnswer::No};
    // An empty path stands for a chooser that was cancelled.
    FPrompts.FolderAnswers = {QString()};
    Click(u"Datenordner…"_s);
    ASSERT_EQ(FPrompts.Calls.size(), 2u);
    EXPECT_EQ(FPrompts.Calls[1].Kind, TPromptCall::ChooseFolder);
    EXPECT_EQ(FPrompts.Calls[1].Text, u"Datenordner für Standort-Dateien wählen"_s);
    EXPECT_EQ(FPrompts.Calls[1].Extra, DefaultFolder());
    EXPECT_EQ(Form().Workspace().Folder(), DefaultFolder());
    // No only skips the saving. The changes are dropped when another folder is really loaded, so
    // after the cancelled chooser both sites are still marked.
    EXPECT_EQ(Form().Workspace().ModifiedCount(), 2);

    // Cancel to the question: not even the chooser.
    FPrompts.ClearCalls();
    FPrompts.YesNoCancelAnswers = {TAnswer::Cancel};
    Trigger(u"&Datenordner wählen…"_s);
    EXPECT_EQ(FPrompts.Calls.size(), 1u);

    // Yes saves, then the chosen folder is loaded and recorded.
    FPrompts.ClearCalls();
    FPrompts.YesNoCancelAnswers = {TAnswer::Yes};
    FPrompts.FolderAnswers = {other};
    Click(u"Datenordner…"_s);
    EXPECT_EQ(Form().Workspace().Folder(), other);
    ASSERT_EQ(Form().Workspace().Root()->ChildCount(), 1);
    EXPECT_EQ(Site(0)->Name, u"Gamma"_s);
    EXPECT_EQ(Form().Current(), Site(0));
    // Read through a new TIniFile, so the check covers what was written to disk and not a value
    // held by the window.
    EXPECT_EQ(TIniFile(SettingsFile()).ReadString(u"Allgemein"_s, u"Datenordner"_s, {}), other);
    EXPECT_TRUE(Form().StatusLabel()->text().startsWith(u"Datenordner: "_s + other));
    // Yes has to save into the old folder before the switch, as its sites are gone from the window
    // afterwards.
    EXPECT_EQ(TWorkspace::LoadSiteFile(QDir(DefaultFolder()).filePath(u"Alpha.lvsite"_s))->Notes,
              u"geändert"_s);

    // An empty folder receives the sample site.
    const QString empty = Home(u"leer"_s);
    // No answer is queued for the save question: the folder loaded just now has no changes, so
    // only the chooser comes up.
    FPrompts.FolderAnswers = {empty};
    Click(u"Datenordner…"_s);
    ASSERT_EQ(Form().Workspace().Root()->ChildCount(), 1);
    EXPECT_EQ(Site(0)->Name, u"Hauptsitz"_s);
}

TEST_F(SavingTest, OpenFolderCreatesItAndHandsItToTheDesktop)
{
    // The folder is removed behind the window's back; the command has to create it again before
    // handing it on.
    QDir(DefaultFolder()).removeRecursively();
    Click(u"Ordner öffnen"_s);
    EXPECT_TRUE(QFileInfo(DefaultFolder()).isDir());
    EXPECT_EQ(FPrompts.Texts(TPromptCall::OpenExternal), QStringList{DefaultFolder()});
    Trigger(u"Datenordner ö&ffnen"_s);
    // The button and the menu entry do the same. The record was not cleared, so 2 counts both.
    EXPECT_EQ(FPrompts.Texts(TPromptCall::OpenExternal).size(), 2);
}

} // namespace
