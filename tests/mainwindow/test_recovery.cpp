// SPDX-License-Identifier: GPL-3.0-or-later
// Copies of unsaved changes against a crash: written, offered back at the next start, removed
// by saving or by closing without saving.
#include "fixture.h"

#include "mainwindow/autosave.h"
#include "storage/fileidentity.h"
#include "storage/sitemerge.h"
#include "tests/common/testpaths.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>

#include <csignal>

#include <sys/types.h>

using namespace Qt::StringLiterals;

class RecoveryTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        PutSite(DefaultFolder(), u"Zentrale"_s);
        FSaved = ReadFile(SiteFile());
    }
    QString SiteFile() const { return QDir(DefaultFolder()).filePath(u"Zentrale.lvsite"_s); }
    // Every copy below the recovery folder, for any data folder.
    QStringList Copies() const
    {
        QStringList out;
        QDirIterator it(Paths().RecoveryFolder(), {u"*.lvsite"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(it.next());
        return out;
    }
    // Renames the first site, lets the copy be written and ends the window without closing
    // it, as a crash would.
    void EditAndCrash(const QString& newName)
    {
        Start();
        Site(0)->Name = newName;
        Form().NodeChanged(Site(0));
        Form().AutoSave().WriteNow();
        FForm.reset();
    }
    int RestoreQuestions() const
    {
        int n = 0;
        for (const TPromptCall& c : FPrompts.Calls)
            n += c.Kind == TPromptCall::ConfirmWith ? 1 : 0;
        return n;
    }

    QByteArray FSaved;
};

TEST_F(RecoveryTest, RestoredChangesComeBackModifiedAndGoAwayWithTheNextSave)
{
    EditAndCrash(u"Umbenannt"_s);
    ASSERT_EQ(Copies().size(), 1);
    EXPECT_FALSE(Copies()[0].startsWith(DefaultFolder())); // never beside the user's files
    EXPECT_EQ(ReadFile(SiteFile()), FSaved);

    FPrompts.ConfirmAnswers = {true};
    Start();
    ASSERT_EQ(RestoreQuestions(), 1);
    const TPromptCall& q = FPrompts.Calls.front();
    EXPECT_TRUE(q.Text.startsWith(
        u"Für den Standort \"Zentrale\" gibt es ungespeicherte Änderungen vom "_s))
        << q.Text.toStdString();
    EXPECT_EQ(q.Extra, u"Wiederherstellen|Verwerfen"_s);
    ASSERT_EQ(Form().Workspace().Root()->ChildCount(), 1);
    EXPECT_EQ(Site(0)->Name, u"Umbenannt"_s);
    EXPECT_TRUE(Site(0)->Modified);
    EXPECT_EQ(Site(0)->FileName, SiteFile());
    EXPECT_EQ(TreeTexts().value(0), u"Umbenannt *"_s);

    Click(u"Speichern"_s);
    EXPECT_FALSE(Site(0)->Modified);
    EXPECT_TRUE(Copies().isEmpty());
}

// Restored after a colleague saved the file, the site's changes still start from what the
// crashed session had loaded: that is the site's base, and the file counts as changed since.
TEST_F(RecoveryTest, RestoredSiteKeepsTheBaseItsChangesStartedFrom)
{
    EditAndCrash(u"Nach dem Absturz"_s);
    {
        std::unique_ptr<TSite> theirs = TWorkspace::LoadSiteFile(SiteFile());
        theirs->Notes = u"von dort"_s;
        TWorkspace::WriteSiteFile(theirs.get(), SiteFile());
    }
    FPrompts.ConfirmAnswers = {true};
    Start();
    ASSERT_EQ(RestoreQuestions(), 1);
    const QString id = Site(0)->Id;
    ASSERT_NE(Form().Workspace().Base(id), nullptr);
    const std::unique_ptr<TSite> base = Form().Workspace().Base(id)->Site();
    EXPECT_EQ(base->Name, u"Zentrale"_s);
    EXPECT_TRUE(base->Notes.isEmpty());
    EXPECT_FALSE(Form().Workspace().KnownIdentity(id)->SameContent(*ReadFileIdentity(SiteFile())));

    const TSiteMerge merge(*base, *Site(0), *TWorkspace::LoadSiteFile(SiteFile()));
    EXPECT_TRUE(merge.Conflicts().empty());
    const std::unique_ptr<TSite> merged = merge.Result();
    EXPECT_EQ(merged->Name, u"Nach dem Absturz"_s);
    EXPECT_EQ(merged->Notes, u"von dort"_s);

    // The save asks, merges against that base and keeps both edits in the file.
    FPrompts.ChooseAnswers = {0};
    ASSERT_TRUE(Form().SaveModifiedSites());
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Choose).size(), 1);
    // Its file follows the new name.
    const std::unique_ptr<TSite> saved = TWorkspace::LoadSiteFile(Site(0)->FileName);
    EXPECT_EQ(saved->Name, u"Nach dem Absturz"_s);
    EXPECT_EQ(saved->Notes, u"von dort"_s);
}

TEST_F(RecoveryTest, DiscardedChangesKeepTheSavedStateAndAreNotOfferedAgain)
{
    EditAndCrash(u"Umbenannt"_s);
    FPrompts.ConfirmAnswers = {false};
    Start();
    EXPECT_EQ(RestoreQuestions(), 1);
    EXPECT_EQ(Site(0)->Name, u"Zentrale"_s);
    EXPECT_FALSE(Site(0)->Modified);
    EXPECT_TRUE(Copies().isEmpty());

    FForm.reset();
    FPrompts.ClearCalls();
    Start();
    EXPECT_EQ(RestoreQuestions(), 0);
}

// In a shared folder a later save of the site is a colleague's, no reason to lose the changes
// of the user whose program crashed.
TEST_F(RecoveryTest, CopyOlderThanTheSiteFileIsStillOffered)
{
    EditAndCrash(u"Umbenannt"_s);
    ASSERT_EQ(Copies().size(), 1);
    QFile file(SiteFile());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Saved later, for example by another start of the program.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                 QFileDevice::FileModificationTime));
    file.close();
    FPrompts.ConfirmAnswers = {true};
    Start();
    EXPECT_EQ(RestoreQuestions(), 1);
    EXPECT_EQ(Site(0)->Name, u"Umbenannt"_s);
    EXPECT_TRUE(Site(0)->Modified);
    ASSERT_EQ(Copies().size(), 1);
    EXPECT_EQ(Copies()[0], Form().AutoSave().Recovery().FileFor(Site(0)->Id))
        << "taken over by this instance";
    Click(u"Speichern"_s);
    EXPECT_TRUE(Copies().isEmpty());
}

TEST_F(RecoveryTest, ClosingWithoutSavingRemovesTheCopiesAndCancelKeepsThem)
{
    Start();
    Site(0)->Name = u"Umbenannt"_s;
    Form().NodeChanged(Site(0));
    Form().AutoSave().WriteNow();
    ASSERT_EQ(Copies().size(), 1);

    FPrompts.YesNoCancelAnswers = {TAnswer::Cancel, TAnswer::No};
    EXPECT_FALSE(Form().close());
    EXPECT_EQ(Copies().size(), 1);
    EXPECT_TRUE(Form().close());
    EXPECT_TRUE(Copies().isEmpty());
    EXPECT_EQ(ReadFile(SiteFile()), FSaved);
}

TEST_F(RecoveryTest, SiteThatNeverHadAFileComesBackAsAnAddedSite)
{
    Start();
    Form().SelectNode(Site(0));
    ASSERT_NE(Form().AddNode(1), nullptr); // "+ Standort"
    Form().AutoSave().WriteNow();
    FForm.reset();

    FPrompts.ConfirmAnswers = {true};
    Start();
    EXPECT_EQ(RestoreQuestions(), 1);
    ASSERT_EQ(Form().Workspace().Root()->ChildCount(), 2);
    int withoutFile = 0;
    for (int i = 0; i < 2; ++i)
        if (Site(i)->FileName.isEmpty()) {
            ++withoutFile;
            EXPECT_TRUE(Site(i)->Modified);
        }
    EXPECT_EQ(withoutFile, 1);
}

TEST_F(RecoveryTest, CopiesBelongToTheirDataFolder)
{
    EditAndCrash(u"Umbenannt"_s);
    const QString other = Home(u"Anderer Ordner"_s);
    PutSite(other, u"Filiale"_s);
    WriteSettings("[Allgemein]\nDatenordner=" + other.toUtf8() + "\n");
    Start();
    EXPECT_EQ(RestoreQuestions(), 0);
    EXPECT_EQ(Site(0)->Name, u"Filiale"_s);
    EXPECT_EQ(Copies().size(), 1); // still waiting for its own folder
}

TEST_F(RecoveryTest, CopyIsWrittenAfterTheUserPausesAndOnlyForChangedSites)
{
    Start();
    Form().AutoSave().SetDelays(100, 60000);
    Form().AutoSave().WriteNow();
    EXPECT_TRUE(Copies().isEmpty()); // nothing changed yet

    Site(0)->Notes = u"neu"_s;
    Form().NodeChanged(Site(0));
    EXPECT_TRUE(Copies().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Copies().size() == 1; }, 5000));
    EXPECT_EQ(ReadFile(SiteFile()), FSaved);
}

TEST_F(RecoveryTest, ProgramKilledAfterEditsOffersThemAtTheNextStart)
{
    QProcess child;
    child.start(RecoveryChildProgram(), {FHome.path()});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return child.canReadLine() || child.state() != QProcess::Running; }, 30000));
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    // The copy follows the last change after the program's own pause of ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Copies().size() == 1; }, 30000));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(ReadFile(SiteFile()), FSaved);

    FPrompts.ConfirmAnswers = {true};
    Start();
    EXPECT_EQ(RestoreQuestions(), 1);
    ASSERT_EQ(Form().Workspace().Root()->ChildCount(), 1);
    EXPECT_EQ(Site(0)->Name, u"Nach dem Absturz"_s);
    EXPECT_EQ(Site(0)->ChildCount(), 2); // the building the child added
    EXPECT_TRUE(Site(0)->Modified);
}
