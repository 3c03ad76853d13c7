// SPDX-License-Identifier: GPL-3.0-or-later
// Several program instances on one data folder: saves at the same moment never leave a broken
// file, and the recovery copies of an instance still running are left alone.
#include "twobuildings.h"

#include "mainwindow/autosave.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/editlocks.h"
#include "mainwindow/floorview.h"
#include "mainwindow/nodeeditor.h"
#include "mainwindow/pendingedit.h"
#include "mainwindow/savemerge.h"
#include "mainwindow/sharedfolder.h"
#include "model/errors.h"
#include "storage/editlock.h"
#include "storage/safefile.h"
#include "storage/typelibraryfile.h"
#include "storage/undohistory.h"
#include "tests/common/testpaths.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <csignal>

#include <sys/stat.h>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the window beside real child processes that work on the same home folder, so locks, saves
// and recovery copies meet as they do between users. A child is steered by lines: it reports a
// state on its output, the test writes a line to let it go on, and the next report says that the
// files are in place. After that the test makes the window look, scan or save and checks files,
// tree and prompts. The derived fixtures add waiting for the shared folder to take changes in, and
// saving over another instance's save. Start() is left to the tests, as some need a child or
// prepared files first.
class SharedFolderTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        PutSite(DefaultFolder(), u"Zentrale"_s);
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT may leave a child waiting for input. The children
        // work in the home folder, so they have to be gone before the base class takes its setup
        // down.
        for (auto& child : FChildren)
            if (child->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
                // Waits for the end, since kill() merely sends the signal.
                child->waitForFinished(10000);
            }
        MainWindowTest::TearDown();
    }
    QString SiteFile() const { return QDir(DefaultFolder()).filePath(u"Zentrale.lvsite"_s); }
    // Starts another program instance on the same home folder; waits for its first line.
    QProcess& StartInstance(const QStringList& args, QByteArray* firstLine)
    {
        // Held by pointer, so the returned reference stays valid when a later instance makes the
        // vector grow.
        FChildren.push_back(std::make_unique<QProcess>());
        QProcess& child = *FChildren.back();
        // The home folder comes first, then the command and its values, such as "ports" and "12".
        child.start(RecoveryChildProgram(), QStringList{FHome.path()} + args);
        EXPECT_TRUE(child.waitForStarted(10000));
        // Ends on a line or on the child's exit, so a crash does not cost the full 30 seconds. The
        // line is then empty or incomplete, and the caller's comparison fails with the child's
        // error output.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return child.canReadLine() || child.state() != QProcess::Running; }, 30000));
        *firstLine = child.readLine().trimmed();
        return child;
    }
    // Files of the data folder that are no site and no library: temporary and lock files.
    QStringList Leftovers() const
    {
        // Names that start with a dot are listed only with QDir::Hidden; without it a forgotten
        // lock file would go unseen.
        return QDir(DefaultFolder())
            .entryList({u"*.tmp"_s, u".~*"_s}, QDir::Files | QDir::Hidden | QDir::System);
    }
    QStringList Copies() const
    {
        QStringList out;
        // The copies lie in folders below the recovery folder, so the search has to go down into
        // them.
        QDirIterator it(Paths().RecoveryFolder(), {u"*.lvsite"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(it.next());
        return out;
    }
    // Counts by the kind of prompt, not by its text, over all calls since the last ClearCalls(). A
    // test that starts the window twice has to clear in between.
    int RestoreQuestions() const
    {
        int n = 0;
        for (const TPromptCall& c : FPrompts.Calls)
            n += c.Kind == TPromptCall::ConfirmWith ? 1 : 0;
        return n;
    }

    // The next line the instance says.
    static QByteArray NextLine(QProcess& child)
    {
        // Also returns when the child has ended; a line it wrote before that can still be read.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return child.canReadLine() || child.state() != QProcess::Running; }, 30000));
        return child.readLine().trimmed();
    }
    // A complete look at the others' locks, started after everything written so far.
    void ScanLocks()
    {
        TEditLocks& locks = Form().EditLocks();
        // A scan already under way may have passed a lock before it was written or removed, so it
        // is waited out and a new one started.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QCoreApplication::processEvents();
                return !locks.Scanning();
            },
            10000));
        // Created after the old scan has ended and before the new one starts, so that it records
        // the new scan and not the old one.
        QSignalSpy scanned(&locks, &TEditLocks::Scanned);
        locks.ScanNow();
        ASSERT_TRUE(scanned.wait(10000));
    }
    QString SiteToolTip() const { return FForm->Tree()->topLevelItem(0)->toolTip(0); }

    std::vector<std::unique_ptr<QProcess>> FChildren;
};

// Another instance's unsaved changes show here while it has them; its save, or its death, ends
// that.
TEST_F(SharedFolderTest, LocksOfAnotherInstanceShowWhileItHasUnsavedChanges)
{
    QByteArray line;
    QProcess& other = StartInstance({u"bearbeiten"_s}, &line);
    // The report comes once the change is made, so the scan below has something to find.
    ASSERT_EQ(line, "geändert") << other.readAllStandardError().toStdString();

    Start();
    // A failed ASSERT in a helper only leaves the helper; this wrapper makes the test stop too.
    ASSERT_NO_FATAL_FAILURE(ScanLocks());
    const QString holder = LoginName() + u'@' + HostTag();
    // Only the start is compared, as a time follows that the test cannot know.
    EXPECT_TRUE(SiteToolTip().startsWith(u"in Bearbeitung: %1 seit "_s.arg(holder)))
        << SiteToolTip().toStdString();
    // The banner speaks of the shown site, so the site has to be selected first.
    Form().SelectNode(Site(0));
    const QLabel* banner = Form().EditLocks().Banner();
    EXPECT_FALSE(banner->isHidden());
    EXPECT_TRUE(banner->text().startsWith(
        u"Dieser Standort wird gerade von %1 bearbeitet (seit "_s.arg(holder)));

    // The child waits for this line before it saves, which keeps its changes unsaved during the
    // checks above.
    other.write("\n");
    EXPECT_EQ(NextLine(other), "gespeichert");
    ASSERT_NO_FATAL_FAILURE(ScanLocks());
    EXPECT_TRUE(SiteToolTip().isEmpty());
    EXPECT_TRUE(banner->isHidden());

    // An instance killed with unsaved changes leaves its lock; the dead process shows nothing.
    QProcess& killed = StartInstance({u"bearbeiten"_s}, &line);
    ASSERT_EQ(line, "geändert");
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    // Proves that the lock file is still there, so the empty tooltip below comes from judging its
    // holder dead and not from a missing file.
    EXPECT_EQ(
        QDir(DefaultFolder()).entryList({u".~*.edit.lock"_s}, QDir::Files | QDir::Hidden).size(),
        1);
    ASSERT_NO_FATAL_FAILURE(ScanLocks());
    EXPECT_TRUE(SiteToolTip().isEmpty());
    EXPECT_TRUE(banner->isHidden());
}

// The type editor changes devices past the usual change path; its changes reach the recovery
// copy at once and come back after a crash.
TEST_F(SharedFolderTest, PortCountChangedInTheTypeEditorIsRestoredAfterTheProgramWasKilled)
{
    {
        auto type = std::make_unique<TDeviceType>();
        type->Name = u"Patchfeld 8"_s;
        type->PortCount = 8;
        TSite s;
        s.Name = u"Zentrale"_s;
        auto* floor = AddNode<TFloor>(AddNode<TBuilding>(&s, u"Haus"_s), u"EG"_s);
        auto* rack = AddNode<TRack>(AddNode<TRoom>(floor, u"Technik"_s), u"R1"_s);
        auto* device = rack->AddChild(std::make_unique<TPatchPanel>());
        // The raw pointer has to be used before the type is moved into the library, after which
        // the local pointer is empty.
        device->ApplyType(type.get());
        device->Name = u"P1"_s;
        TypeLibrary().Add(std::move(type));
        SaveToFile(TypeLibrary(), QDir(DefaultFolder()).filePath(TWorkspace::kTypesFileName));
        SaveSite(s, DefaultFolder());
        // The library is not part of the block's site and would live on in this process. Emptied,
        // it leaves the files as the source for what follows.
        TypeLibrary().Clear();
    }
    // Gives the count of the last panel found, or -1 if there is none; the site here has a single
    // one.
    const auto portsOf = [](TSite* s) {
        int ports = -1;
        ForEachNode(s, [&](TDocNode* n) {
            if (n->NodeType() == ntPanel)
                ports = static_cast<TPatchPanel*>(n)->PortCount();
        });
        return ports;
    };

    QByteArray line;
    QProcess& other = StartInstance({u"ports"_s, u"12"_s}, &line);
    ASSERT_EQ(line, "geändert") << other.readAllStandardError().toStdString();
    // Killed any sooner, the child might leave no copy to restore.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Copies().size() == 1; }, 10000));
    ::kill(static_cast<pid_t>(other.processId()), SIGKILL);
    ASSERT_TRUE(other.waitForFinished(10000));
    // The file still has 8 ports, so the 12 seen after the restart can come only from the recovery
    // copy.
    EXPECT_EQ(portsOf(TWorkspace::LoadSiteFile(SiteFile()).get()), 8) << "never saved";
    TypeLibrary().Clear();

    // Answers the offer to restore with yes.
    FPrompts.ConfirmAnswers = {true};
    Start();
    EXPECT_EQ(RestoreQuestions(), 1);
    EXPECT_EQ(portsOf(Site(0)), 12);
    // Restored content is not in the file yet, so the site has to count as unsaved.
    EXPECT_TRUE(Site(0)->Modified);
}

TEST_F(SharedFolderTest, TwoInstancesSavingOneSiteAtOnceAlwaysLeaveAWholeSite)
{
    constexpr int kRounds = 60;
    QByteArray line;
    // Both children report ready before either is told to go; otherwise one could be through with
    // its rounds while the other is still starting.
    QProcess& a = StartInstance({u"speichern"_s, QString::number(kRounds), u"A"_s}, &line);
    ASSERT_EQ(line, "bereit") << a.readAllStandardError().toStdString();
    QProcess& b = StartInstance({u"speichern"_s, QString::number(kRounds), u"B"_s}, &line);
    ASSERT_EQ(line, "bereit") << b.readAllStandardError().toStdString();
    a.write("los\n");
    b.write("los\n");

    // Read while both save: every read finds a whole site.
    int reads = 0;
    QStringList broken;
    while (a.state() == QProcess::Running || b.state() == QProcess::Running) {
        // A half-written file would show as a parse error or as a wrong name. Both are collected,
        // not asserted, so that the loop runs until the children have ended.
        try {
            const std::unique_ptr<TSite> s = TWorkspace::LoadSiteFile(SiteFile());
            if (s->Name != u"Zentrale"_s)
                broken.append(s->Name);
        } catch (const std::exception& e) {
            broken.append(ErrorMessage(e));
        }
        ++reads;
        // Without an event loop running here, these short waits are what updates the state() the
        // loop depends on. They also keep the reads from following each other without a pause.
        a.waitForFinished(1);
        b.waitForFinished(1);
    }
    EXPECT_TRUE(broken.isEmpty()) << broken.join(u'\n').toStdString();
    // Guards against a run in which the children ended before there was anything to read.
    EXPECT_GT(reads, 1);
    // Waiting for the other's save lock is no failure. A save that keeps finding the other's
    // newer file merges it in, and may at last give up with a message: reported, never silent.
    int failed = 0;
    for (QProcess* p : {&a, &b}) {
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        const QByteArray out = p->readAll().trimmed();
        ASSERT_TRUE(out.startsWith("fertig ")) << out.toStdString();
        // Skips the 7 characters of "fertig " and adds up the failed saves: "fertig 2" gives 2.
        failed += out.mid(7).toInt();
    }
    // The limit is for both children together: 60 / 10 = 6.
    EXPECT_LE(failed, kRounds / 10) << "saves that fail are the exception";
    const std::unique_ptr<TSite> last = TWorkspace::LoadSiteFile(SiteFile());
    // The rounds count from 0, so the last notes are "A59" or "B59", depending on who wrote last.
    // If saves failed, the last round may be among them and only the letter is certain.
    if (failed == 0)
        EXPECT_TRUE(last->Notes == u"A%1"_s.arg(kRounds - 1) ||
                    last->Notes == u"B%1"_s.arg(kRounds - 1))
            << last->Notes.toStdString();
    else
        EXPECT_TRUE(last->Notes.startsWith(u'A') || last->Notes.startsWith(u'B'))
            << last->Notes.toStdString();
    EXPECT_EQ(Leftovers(), QStringList());
}

// Each instance adds a type in the type editor and closes it at the same moment: the library
// file holds both types, whichever wrote last.
TEST_F(SharedFolderTest, TypesAddedByTwoInstancesAtOnceAreBothKept)
{
    QByteArray line;
    QProcess& a = StartInstance({u"typ"_s, u"Typ A"_s}, &line);
    ASSERT_EQ(line, "bereit") << a.readAllStandardError().toStdString();
    QProcess& b = StartInstance({u"typ"_s, u"Typ B"_s}, &line);
    ASSERT_EQ(line, "bereit") << b.readAllStandardError().toStdString();
    a.write("los\n");
    b.write("los\n");
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        EXPECT_EQ(p->readAll().trimmed(), "fertig");
    }
    TTypeLibrary saved;
    // Read into a library of its own, so the check sees the file and not what this process holds
    // in TypeLibrary().
    LoadFromFile(saved, QDir(DefaultFolder()).filePath(TWorkspace::kTypesFileName));
    QStringList names;
    for (const TDeviceTypePtr& t : saved.Items())
        names.append(t->Name);
    // The order is fixed although either child may have written last, so it must not depend on who
    // came second.
    EXPECT_EQ(names, (QStringList{u"Typ A"_s, u"Typ B"_s}));
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(SharedFolderTest, RecoveryCopiesOfARunningInstanceAreNeitherOfferedNorRemoved)
{
    QByteArray line;
    QProcess& other = StartInstance({u"sofort"_s}, &line);
    ASSERT_EQ(line, "geändert") << other.readAllStandardError().toStdString();
    // No waiting here: with this command the copy has to be there by the time the child reports
    // its change.
    ASSERT_EQ(Copies().size(), 1);
    const QString copy = Copies()[0];

    // This instance opens the same folder, changes the site and closes without saving.
    Start();
    // The copy exists, but its owner is alive; offering it would bring up work that is still being
    // done elsewhere.
    EXPECT_EQ(RestoreQuestions(), 0);
    EXPECT_EQ(Site(0)->Name, u"Zentrale"_s);
    Site(0)->Notes = u"hier"_s;
    Form().NodeChanged(Site(0));
    // Writes the copy at once instead of waiting for the timer.
    Form().AutoSave().WriteNow();
    // One copy of the child and one of this window, for the same site side by side.
    EXPECT_EQ(Copies().size(), 2);
    // No drops the edit, and with it this window's own copy loses its purpose.
    FPrompts.YesNoCancelAnswers = {TAnswer::No};
    EXPECT_TRUE(Form().close());
    EXPECT_EQ(Copies(), QStringList{copy}) << "only its own copy goes";
    // Ends the first window before a second Start(), which plays the program being opened anew
    // after the other's death.
    FForm.reset();

    // Once the other instance has died, its copy is offered.
    ::kill(static_cast<pid_t>(other.processId()), SIGKILL);
    ASSERT_TRUE(other.waitForFinished(10000));
    FPrompts.ClearCalls();
    FPrompts.ConfirmAnswers = {true};
    Start();
    EXPECT_EQ(RestoreQuestions(), 1);
    // The name the child had given the site without saving it, so the content comes from its copy.
    EXPECT_EQ(Site(0)->Name, u"Nach dem Absturz"_s);
}

TEST_F(SharedFolderTest, RecoveryCopiesAndTheirFoldersAreTheUsersAlone)
{
    // Under this mask, files created with 0666 would become 0644 and folders created with 0777
    // would become 0755, readable by others. The modes below therefore cannot come from the mask.
    // It is set back before the first ASSERT, because it holds for the whole process and a test
    // that stops early would pass it on.
    const mode_t oldMask = ::umask(022);
    Start();
    Site(0)->Notes = u"geheim"_s;
    Form().NodeChanged(Site(0));
    Form().AutoSave().WriteNow();
    ::umask(oldMask);
    ASSERT_EQ(Copies().size(), 1);
    const QFileInfo copy(Copies()[0]);
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        // A path that cannot be read gives 0777, which matches neither expected mode, so a failed
        // stat() fails the test.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0777u;
    };
    EXPECT_EQ(modeOf(copy.absoluteFilePath()), 0600u);
    EXPECT_EQ(modeOf(copy.absolutePath()), 0700u);
    EXPECT_EQ(modeOf(Paths().RecoveryFolder()), 0700u);
    // Whatever else lies beside the copy has to be as private as the copy itself.
    for (const QFileInfo& f : QDir(copy.absolutePath()).entryInfoList(QDir::Files))
        EXPECT_EQ(modeOf(f.absoluteFilePath()), 0600u) << f.fileName().toStdString();
}

// Another instance saves; this one looks (or polls) and takes it in.
class FollowingTest : public SharedFolderTest {
protected:
    // Waits for the child's next line.
    static QByteArray NextLine(QProcess& child)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return child.canReadLine() || child.state() != QProcess::Running; }, 30000));
        return child.readLine().trimmed();
    }
    // Looks now and waits until what it found has been taken in.
    void LookAndApply()
    {
        // Set up before the look. The count is checked instead of waiting for the next signal, so
        // one that came early is not missed.
        QSignalSpy applied(&Form().SharedFolder(), &TSharedFolder::Applied);
        Form().SharedFolder().LookNow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return applied.count() > 0; }, 30000));
    }
};

TEST_F(FollowingTest, AnUnmodifiedSiteSavedElsewhereIsReloadedKeepingWhatIsShown)
{
    Start();
    // With the watcher off, a reload happens when the test asks for it and not at some moment in
    // between.
    Form().SharedFolder().SetWatcherEnabled(false);
    // A device with ports and a floor, saved here first.
    TBuilding* house = static_cast<TBuilding*>(Site(0)->Child(0));
    TFloor* floor = AddNode<TFloor>(house, u"EG"_s);
    TRoom* room = AddNode<TRoom>(floor, u"Technik"_s);
    const QString roomId = room->Id;
    TRack* rack = AddNode<TRack>(room, u"R1"_s);
    TPatchPanel* device = AddPanel(rack, u"PP1"_s, 1, 24);
    Form().NodeChanged(Site(0));
    ASSERT_TRUE(Form().SaveModifiedSites());
    // Ids are kept because undo and reload build new nodes; pointers taken before that no longer
    // lead to the shown ones.
    const QString deviceId = device->Id;
    const QString floorId = floor->Id;
    // Edit and undo leave the site unmodified, as a reload requires, but with a step to redo. This
    // way the check further down shows that the reload really emptied the history.
    Site(0)->Notes = u"vorher"_s; // an edit taken back: the history has a step
    Form().NodeChanged(Site(0));
    Form().UndoClick();
    ASSERT_FALSE(Site(0)->Modified);
    ASSERT_TRUE(Form().History().CanRedo());
    device = static_cast<TPatchPanel*>(FindById(Site(0), deviceId)); // undo rebuilt the nodes
    Form().SelectNode(device);
    Form().DeviceArea()->SelectPortRow(5);
    ASSERT_EQ(Form().DeviceArea()->SelectedRow(), 5);

    QByteArray line;
    QProcess& other = StartInstance({u"notiz"_s}, &line);
    ASSERT_EQ(line, "bereit") << other.readAllStandardError().toStdString();
    other.write("von dort\n");
    // Waits for the report, so that the look cannot come before the file has been written.
    ASSERT_EQ(NextLine(other), "gespeichert");
    LookAndApply();

    EXPECT_EQ(Site(0)->Notes, u"von dort"_s);
    EXPECT_FALSE(Site(0)->Modified);
    ASSERT_NE(Form().Current(), nullptr);
    EXPECT_EQ(Form().Current()->Id, deviceId) << "the shown node stays";
    EXPECT_NE(Form().Current(), device) << "rebuilt from the file";
    EXPECT_EQ(Form().DeviceArea()->SelectedRow(), 5);
    EXPECT_EQ(Form().StatusLabel()->text(),
              u"„Zentrale“ wurde von anderer Stelle geändert und neu geladen."_s);
    // The recorded steps belong to content that the reload replaced; undoing one would silently
    // take the other's save back.
    EXPECT_FALSE(Form().History().CanUndo());
    EXPECT_FALSE(Form().History().CanRedo());
    // Identity and merge base have to move along with the reload. With the old ones, the next save
    // here would take the file just loaded for one changed elsewhere.
    EXPECT_EQ(*Form().Workspace().KnownIdentity(Site(0)->Id), *ReadFileIdentity(SiteFile()));
    EXPECT_EQ(Form().Workspace().Base(Site(0)->Id)->Site()->Notes, u"von dort"_s);

    // On a floor: its zoom and pan stay.
    Form().SelectNode(FindById(Site(0), floorId));
    Form().FloorView()->SetZoomPan(2.5f, 40, 30);
    // A branch the user opened below the shown node stays open.
    auto roomItem = [&]() -> QTreeWidgetItem* {
        // Each item carries its node's address as a number. The search goes by id and is repeated
        // after a reload, since items found earlier belong to the old tree.
        for (QTreeWidgetItemIterator it(Form().Tree()); *it; ++it)
            if (reinterpret_cast<const TDocNode*>((*it)->data(0, Qt::UserRole).value<quintptr>())
                    ->Id == roomId)
                return *it;
        return nullptr;
    };
    ASSERT_NE(roomItem(), nullptr);
    // Opened by hand while the floor above it is selected, so keeping the selection alone would
    // not bring it back.
    roomItem()->setExpanded(true);
    other.write("noch einmal\n");
    ASSERT_EQ(NextLine(other), "gespeichert");
    LookAndApply();
    ASSERT_NE(roomItem(), nullptr);
    EXPECT_TRUE(roomItem()->isExpanded());
    EXPECT_EQ(Site(0)->Notes, u"noch einmal"_s);
    ASSERT_NE(Form().Current(), nullptr);
    EXPECT_EQ(Form().Current()->Id, floorId);
    EXPECT_FLOAT_EQ(Form().FloorView()->Zoom(), 2.5f);
    EXPECT_EQ(Form().FloorView()->Pan(), QPointF(40, 30));

    // Modified here: left alone (its save merges); the edit typed into a number box counts.
    Site(0)->Notes = u"hier"_s;
    Form().NodeChanged(Site(0));
    other.write("dort wieder\n");
    ASSERT_EQ(NextLine(other), "gespeichert");
    // Applied also comes when the look leaves a modified site alone, so the wait ends here too.
    LookAndApply();
    EXPECT_EQ(Site(0)->Notes, u"hier"_s);
    EXPECT_TRUE(Site(0)->Modified);
    // The end of its input lets the child finish by itself.
    other.closeWriteChannel();
    // The state is asked first, because waitForFinished() answers false for a process that has
    // already ended.
    ASSERT_TRUE(other.state() == QProcess::NotRunning || other.waitForFinished(30000));
}

TEST_F(FollowingTest, ASiteRenamedInAnotherInstanceIsFollowedByItsId)
{
    // A second site makes a rename tell apart from a removal and an addition, and shows that the
    // other site is left in place.
    PutSite(DefaultFolder(), u"Zweigstelle"_s);
    Start();
    Form().SharedFolder().SetWatcherEnabled(false);
    ASSERT_EQ(Form().Workspace().Root()->ChildCount(), 2);
    ASSERT_EQ(Site(0)->Name, u"Zentrale"_s); // the child renames its first site: this one
    const QString id = Site(0)->Id;
    Form().SelectNode(Site(0)->Child(0));
    const QString shownId = Form().Current()->Id;

    QByteArray line;
    QProcess& other = StartInstance({u"umbenennen"_s, u"Filiale"_s}, &line);
    ASSERT_EQ(line, "bereit") << other.readAllStandardError().toStdString();
    other.write("los\n");
    ASSERT_EQ(NextLine(other), "fertig");
    const QString newFile = QDir(DefaultFolder()).filePath(u"Filiale.lvsite"_s);
    // The rename changes the file's name as well. Followed by file name, the site would look
    // deleted and a new one would seem to have appeared.
    ASSERT_TRUE(QFile::exists(newFile));
    ASSERT_FALSE(QFile::exists(SiteFile()));
    LookAndApply();

    TWorkspace& ws = Form().Workspace();
    EXPECT_EQ(ws.Root()->ChildCount(), 2) << "renamed, neither removed nor added";
    TSite* site = ws.FindSite(id);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->Name, u"Filiale"_s);
    // The path has to follow too, or the save below would write "Zentrale.lvsite" again beside the
    // new file.
    EXPECT_EQ(site->FileName, newFile);
    EXPECT_FALSE(site->Modified);
    ASSERT_NE(Form().Current(), nullptr);
    EXPECT_EQ(Form().Current()->Id, shownId);
    // Saved here, it goes to the new file and brings no old one back.
    site->Notes = u"hier"_s;
    Form().NodeChanged(site);
    ASSERT_TRUE(Form().SaveModifiedSites());
    EXPECT_FALSE(QFile::exists(SiteFile()));
    EXPECT_EQ(TWorkspace::LoadSiteFile(newFile)->Notes, u"hier"_s);
}

TEST_F(FollowingTest, OthersSavesAreFollowedByPollingAloneWhileTheWindowIsActive)
{
    Start();
    TSharedFolder& shared = Form().SharedFolder();
    shared.SetWatcherEnabled(false);
    // A short interval, so the test does not have to sit through the usual one.
    shared.SetPollInterval(200);
    // Polling is tied to the active window, so the window has to be made active first.
    QApplication::setActiveWindow(&Form());
    QByteArray line;
    QProcess& other = StartInstance({u"notiz"_s}, &line);
    ASSERT_EQ(line, "bereit") << other.readAllStandardError().toStdString();
    other.write("gepollt\n");
    ASSERT_EQ(NextLine(other), "gespeichert");
    // LookNow() is not called in this test; the change can arrive by polling alone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Site(0)->Notes == u"gepollt"_s; }, 20000));

    // A new site file appears, a removed one goes.
    PutSite(DefaultFolder(), u"Neu"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form().Workspace().Root()->ChildCount() == 2; },
                                20000));
    ASSERT_TRUE(QFile::remove(SiteFile()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The name is checked with the count, as one remaining site could also be the wrong
            // one.
            return Form().Workspace().Root()->ChildCount() == 1 && Site(0)->Name == u"Neu"_s;
        },
        20000));
    // value(0) gives an empty text for an empty tree, so the comparison fails where an index would
    // crash.
    EXPECT_EQ(TreeTexts().value(0), Form().TreeItemText(Site(0)));
    other.closeWriteChannel();
    ASSERT_TRUE(other.state() == QProcess::NotRunning || other.waitForFinished(30000));
}

TEST_F(FollowingTest, ATypeAddedInAnotherInstanceAppearsHere)
{
    Start();
    Form().SharedFolder().SetWatcherEnabled(false);
    QByteArray line;
    QProcess& other = StartInstance({u"typ"_s, u"Von dort"_s}, &line);
    ASSERT_EQ(line, "bereit") << other.readAllStandardError().toStdString();
    other.write("los\n");
    // The child reports after closing its type editor, so the library file already holds the new
    // type.
    ASSERT_EQ(NextLine(other), "fertig");
    ASSERT_TRUE(other.state() == QProcess::NotRunning || other.waitForFinished(30000));
    LookAndApply();
    bool found = false;
    for (const TDeviceTypePtr& t : TypeLibrary().Items())
        found = found || t->Name == u"Von dort"_s;
    EXPECT_TRUE(found);
    // What was taken in from the file is not an edit made here and must not lead to a save.
    EXPECT_FALSE(TypeLibrary().Modified);
    // Records which state of the file the library now matches, so the next look does not find the
    // same change again.
    EXPECT_EQ(*Form().Workspace().TypesIdentity(),
              *ReadFileIdentity(QDir(DefaultFolder()).filePath(TWorkspace::kTypesFileName)));
}

// Nothing changes under a modal window or under an edit in progress.
TEST_F(FollowingTest, NothingIsReloadedUnderAModalWindowOrATypedNumber)
{
    Start();
    Form().SharedFolder().SetWatcherEnabled(false);
    TFloor* floor = AddNode<TFloor>(Site(0)->Child(0), u"EG"_s);
    TRoom* room = AddNode<TRoom>(floor, u"Technik"_s);
    const QString roomId = room->Id;
    TRack* rack = AddNode<TRack>(room, u"R1"_s);
    // Makes room for position 30, which is typed further down.
    rack->HeightHE = 42;
    const QString deviceId = AddPanel(rack, u"PP1"_s, 1, 24)->Id;
    Form().NodeChanged(Site(0));
    ASSERT_TRUE(Form().SaveModifiedSites());
    // Another instance's save, written straight into the file.
    auto saveElsewhere = [&](const QString& notes) {
        // Loads, changes and writes past the window, which stands for another instance without
        // starting a process.
        std::unique_ptr<TSite> theirs = TWorkspace::LoadSiteFile(SiteFile());
        theirs->Notes = notes;
        TWorkspace::WriteSiteFile(theirs.get(), SiteFile());
    };

    QDialog modal(&Form());
    modal.setModal(true);
    modal.show();
    // Makes sure that the dialog really counts as modal; if not, the look would be applied and the
    // test would check something else.
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    saveElsewhere(u"dort"_s);
    // Both spies exist before the look, because either signal may follow it: Waiting if the change
    // is held back, Applied once it is taken in.
    QSignalSpy waiting(&Form().SharedFolder(), &TSharedFolder::Waiting);
    QSignalSpy applied(&Form().SharedFolder(), &TSharedFolder::Applied);
    Form().SharedFolder().LookNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.count() > 0; }, 30000));
    EXPECT_EQ(Site(0)->Notes, QString());
    // Closing the dialog is enough; the test does not ask for a second look itself.
    modal.hide(); // the look is repeated
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied.count() > 0; }, 30000));
    EXPECT_EQ(Site(0)->Notes, u"dort"_s);

    // A number typed without Enter is taken first: its site is then modified and left alone.
    QApplication::setActiveWindow(&Form());
    Form().SelectNode(FindById(Site(0), deviceId));
    ASSERT_NE(Form().Current(), nullptr);
    ASSERT_EQ(Form().Current()->Id, deviceId);
    auto* box = qobject_cast<QSpinBox*>(Form().Editor()->FieldOf(u"Position (unterste HE)"_s));
    ASSERT_NE(box, nullptr);
    QCoreApplication::processEvents();
    box->setFocus();
    // Without selecting the old 1, the typed digits would be added to it instead of replacing it.
    box->selectAll();
    QTest::keyClicks(box, u"30"_s);
    ASSERT_TRUE(TPendingEdit::InProgress(&Form()));
    saveElsewhere(u"dort wieder"_s);
    // The look first finishes the typed number, which sets the position to 30 and marks the site
    // as modified. By the same rule as for other modified sites, the notes saved elsewhere are
    // then not taken in.
    LookAndApply();
    EXPECT_TRUE(Site(0)->Modified);
    EXPECT_EQ(Site(0)->Notes, u"dort"_s);
    EXPECT_EQ(static_cast<TPatchPanel*>(FindById(Site(0), deviceId))->PosHE, 30);
}

// Two nodes another instance and this one rename; the other saves first.
class SaveOverSaveTest : public SharedFolderTest {
protected:
    // Skips the SetUp() of SharedFolderTest on purpose, as its site "Zentrale" would meet the
    // two-building one of the same name. Start() comes here already, so the window has loaded the
    // old file before the other instance saves.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SaveSite(*twobuildings::Make(), DefaultFolder());
        Start();
    }
    void RenameHere(const QString& from, const QString& to)
    {
        twobuildings::RenameHere(Form(), Site(0), from, to);
    }
    void RenameInOtherInstance(const QString& from, const QString& to)
    {
        QByteArray line;
        QProcess& other = StartInstance({u"knoten"_s, from, to}, &line);
        // The report comes after the save, so the file is ready when this helper returns.
        EXPECT_EQ(line, "fertig 0") << other.readAllStandardError().toStdString();
        // waitForFinished answers false for a child that has already ended.
        EXPECT_TRUE(other.state() == QProcess::NotRunning || other.waitForFinished(10000));
    }
    QStringList NamesInFile() const { return twobuildings::NamesIn(SiteFile()); }
};

TEST_F(SaveOverSaveTest, EditsOfTwoInstancesToDifferentNodesAreMerged)
{
    RenameHere(u"Haus"_s, u"Haus hier"_s);
    RenameInOtherInstance(u"Halle"_s, u"Halle dort"_s);
    // The other instance started from the file, which does not have this window's unsaved rename.
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus"_s, u"Halle dort"_s}));

    // Queues the first button, which merges.
    FPrompts.ChooseAnswers = {0};
    EXPECT_TRUE(Form().SaveModifiedSites());
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Choose),
              QStringList{TSaveMerge::ChangedQuestion(u"Zentrale"_s)});
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus hier"_s, u"Halle dort"_s}));
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale"_s, u"  Haus hier"_s, u"  Halle dort"_s}));
    EXPECT_EQ(Leftovers(), QStringList());

    // Undo takes the merge back as one step: this side's content before it, unsaved.
    ASSERT_EQ(Form().History().UndoName(), u"Zusammenführen"_s);
    // Undo changes the window's content and not the file, so the two differ until redo brings the
    // saved content back.
    Form().UndoClick();
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale *"_s, u"  Haus hier"_s, u"  Halle"_s}));
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus hier"_s, u"Halle dort"_s}));
    Form().RedoClick();
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale"_s, u"  Haus hier"_s, u"  Halle dort"_s}));
    EXPECT_FALSE(Site(0)->Modified) << "redone, the content is the saved one again";

    // The other instance saves once more on top of the merged file: no question.
    RenameInOtherInstance(u"Haus hier"_s, u"Haus 2"_s);
    RenameHere(u"Halle dort"_s, u"Halle 2"_s);
    FPrompts.ClearCalls();
    FPrompts.ChooseAnswers = {0};
    EXPECT_TRUE(Form().SaveModifiedSites());
    // The base is now the first merged content. Against it, "Haus 2" is a change made there and
    // "Halle 2" one made here, so both are kept without a conflict.
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus 2"_s, u"Halle 2"_s}));
}

TEST_F(SaveOverSaveTest, TheSameNodeRenamedByBothIsDecidedInTheConflictList)
{
    RenameHere(u"Haus"_s, u"Haus hier"_s);
    RenameInOtherInstance(u"Haus"_s, u"Haus dort"_s);

    // Copied out, because the merge object is lent to the chooser for the time of the call.
    std::vector<TMergeConflict> listed;
    Form().SaveMerge().SetConflictChooser(
        [&](const TSiteMerge& merge, const QString&, QHash<QString, TMergeSide>& choices) {
            listed = merge.Conflicts();
            choices = merge.AllFor(TMergeSide::Theirs);
            return true;
        });
    FPrompts.ChooseAnswers = {0};
    EXPECT_TRUE(Form().SaveModifiedSites());
    // Stops before listed[0] is read from an empty list.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Mine, u"Haus hier"_s);
    EXPECT_EQ(listed[0].Theirs, u"Haus dort"_s);
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus dort"_s, u"Halle"_s}));
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale"_s, u"  Haus dort"_s, u"  Halle"_s}));
    Form().UndoClick();
    // The conflict went to the other side, yet the step back returns this side's own name:
    // choosing against it does not lose it.
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale *"_s, u"  Haus hier"_s, u"  Halle"_s}));
}

} // namespace
