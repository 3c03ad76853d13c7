// SPDX-License-Identifier: GPL-3.0-or-later
// Who else works on a site: this instance's edit locks follow its unsaved changes; the others'
// show as a mark on the site's tree item and a banner line above the editor.
#include "fixture.h"

#include "mainwindow/editlocks.h"
#include "storage/editlock.h"
#include "storage/safefile.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class EditLocksTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        PutSite(DefaultFolder(), u"Zentrale"_s);
        PutSite(DefaultFolder(), u"Außenstelle"_s);
    }
    QString SiteFile(const QString& name) const
    {
        return QDir(DefaultFolder()).filePath(name + u".lvsite"_s);
    }
    QStringList Locks() const
    {
        return QDir(DefaultFolder()).entryList({u".~*.edit.lock"_s}, QDir::Files | QDir::Hidden);
    }
    TSite* SiteNamed(const QString& name) const
    {
        for (const auto& c : FForm->Workspace().Root()->Children())
            if (c->Name == name)
                return static_cast<TSite*>(c.get());
        return nullptr;
    }
    QTreeWidgetItem* ItemOf(const QString& name) const
    {
        QTreeWidget* tree = FForm->Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == name)
                return tree->topLevelItem(i);
        return nullptr;
    }
    // A complete look at the folder, started after everything written so far.
    void Scan()
    {
        TEditLocks& locks = FForm->EditLocks();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QCoreApplication::processEvents();
                return !locks.Scanning();
            },
            10000));
        QSignalSpy scanned(&locks, &TEditLocks::Scanned);
        locks.ScanNow();
        ASSERT_TRUE(scanned.wait(10000));
    }
    // A lock as another instance writes it.
    void PutOthersLock(const QString& site, const QString& host, qint64 pid,
                       const QDateTime& since) const
    {
        ASSERT_TRUE(TEditLock::Write(SiteFile(site),
                                     {u"kim"_s, host, pid, since, site + u".lvsite"_s}, nullptr));
    }
    static QDateTime TodayAt1405() { return QDateTime(QDate::currentDate(), QTime(14, 5)).toUTC(); }
    static qint64 DeadPid()
    {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(0);
        ::waitpid(pid, nullptr, 0);
        return pid;
    }
};

// The lock is there from the first unsaved change until the changes are saved, undone, given
// up on closing, or left behind for another data folder.
TEST_F(EditLocksTest, OwnLockFollowsTheUnsavedChanges)
{
    const struct {
        const char* how;
        std::function<void()> end;
    } cases[] = {
        {"saved", [this] { EXPECT_TRUE(Form().SaveModifiedSites()); }},
        {"undone",
         [this] {
             Form().UndoClick();
             Form().UndoClick();
             EXPECT_FALSE(SiteNamed(u"Zentrale"_s)->Modified);
         }},
        {"closed without saving",
         [this] {
             FPrompts.YesNoCancelAnswers = {TAnswer::No};
             EXPECT_TRUE(Form().close());
         }},
        {"another data folder", [this] { Form().LoadDataFolder(Home(u"Anderer Ordner"_s)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Start();
        ASSERT_TRUE(Locks().isEmpty());
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        TSite* site = SiteNamed(u"Zentrale"_s);
        Form().SelectNode(site);
        site->Notes = u"in Arbeit"_s;
        Form().NodeChanged(site);
        site->Notes = u"weiter in Arbeit"_s;
        Form().NodeChanged(site);
        ASSERT_EQ(
            Locks(),
            QStringList{QFileInfo(TEditLock::OwnLockFileFor(SiteFile(u"Zentrale"_s))).fileName()});
        QFile f(TEditLock::OwnLockFileFor(SiteFile(u"Zentrale"_s)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const std::optional<TEditLockInfo> lock = TEditLock::Parse(f.readAll());
        ASSERT_TRUE(lock.has_value());
        EXPECT_EQ(lock->Holder(), LoginName() + u'@' + HostTag());
        EXPECT_EQ(lock->File, u"Zentrale.lvsite"_s);
        EXPECT_GE(lock->Since, before);
        EXPECT_LE(lock->Since, QDateTime::currentDateTimeUtc());

        c.end();
        EXPECT_TRUE(Locks().isEmpty());
        FForm.reset();
        FPrompts.ClearCalls();
        EXPECT_TRUE(Locks().isEmpty());
    }
}

TEST_F(EditLocksTest, AnotherInstancesLockShowsAsTreeMarkAndBanner)
{
    PutOthersLock(u"Zentrale"_s, u"pc-kim"_s, 4711, TodayAt1405());
    Start();
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    const QStringList treeTexts = TreeTexts();
    ASSERT_NO_FATAL_FAILURE(Scan());

    QTreeWidgetItem* item = ItemOf(u"Zentrale"_s);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip(0), u"in Bearbeitung: kim@pc-kim seit 14:05"_s);
    EXPECT_FALSE(item->icon(0).isNull());
    EXPECT_TRUE(ItemOf(u"Außenstelle"_s)->toolTip(0).isEmpty());
    EXPECT_TRUE(ItemOf(u"Außenstelle"_s)->icon(0).isNull());
    EXPECT_EQ(TreeTexts(), treeTexts) << "the mark leaves the texts alone";

    // Any node of the site shows the banner; the title and the status line stay as they are.
    TSite* site = SiteNamed(u"Zentrale"_s);
    Form().SelectNode(site->Child(0));
    QLabel* banner = Form().EditLocks().Banner();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), u"Dieser Standort wird gerade von kim@pc-kim bearbeitet (seit "
                              u"14:05). Änderungen werden beim Speichern zusammengeführt."_s);
    EXPECT_EQ(Form().EditorTitle()->text(), u"Gebäude: Haus"_s);
    EXPECT_FALSE(Form().StatusLabel()->text().contains(u"kim"_s));
    Form().SelectNode(SiteNamed(u"Außenstelle"_s));
    EXPECT_FALSE(banner->isVisible());
    Form().SelectNode(site);
    EXPECT_TRUE(banner->isVisible());

    // Editing is never stopped.
    site->Notes = u"trotzdem"_s;
    Form().NodeChanged(site);
    EXPECT_TRUE(Form().SaveModifiedSites());

    // The other one saved: its lock goes, and so do the mark and the banner.
    QFile::remove(TEditLock::LockFileFor(SiteFile(u"Zentrale"_s), u"pc-kim"_s, 4711));
    ASSERT_NO_FATAL_FAILURE(Scan());
    EXPECT_TRUE(ItemOf(u"Zentrale"_s)->toolTip(0).isEmpty());
    EXPECT_TRUE(ItemOf(u"Zentrale"_s)->icon(0).isNull());
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(EditLocksTest, StaleLocksShowNothing)
{
    const qint64 dead = DeadPid();
    const struct {
        const char* what;
        QString host;
        qint64 pid;
        QDateTime since;
    } cases[] = {
        {"a process of this computer that is gone", HostTag(), dead,
         QDateTime::currentDateTimeUtc().addSecs(-60)},
        {"another computer, 13 hours ago", u"pc-kim"_s, 4711,
         QDateTime::currentDateTimeUtc().addSecs(-13 * 60 * 60)},
    };
    Start();
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    Form().SelectNode(SiteNamed(u"Zentrale"_s));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutOthersLock(u"Zentrale"_s, c.host, c.pid, c.since);
        ASSERT_NO_FATAL_FAILURE(Scan());
        EXPECT_TRUE(ItemOf(u"Zentrale"_s)->toolTip(0).isEmpty());
        EXPECT_FALSE(Form().EditLocks().Banner()->isVisible());
        QFile::remove(TEditLock::LockFileFor(SiteFile(u"Zentrale"_s), c.host, c.pid));
    }
}

// A folder that takes no lock file is said once in the status line; the work goes on.
TEST_F(EditLocksTest, LockThatCannotBeWrittenIsSkippedWithOneStatusText)
{
    // A folder in the lock's place refuses it, as a read-only share would, for root as well.
    ASSERT_TRUE(QDir().mkpath(TEditLock::OwnLockFileFor(SiteFile(u"Zentrale"_s))));
    Start();
    TSite* site = SiteNamed(u"Zentrale"_s);
    site->Notes = u"eins"_s;
    Form().NodeChanged(site);
    EXPECT_TRUE(site->Modified);
    const QString notice = Form().StatusLabel()->text();
    EXPECT_TRUE(notice.startsWith(u"Der Bearbeitungshinweis für andere kann im Datenordner nicht "
                                  u"angelegt werden"_s))
        << notice.toStdString();
    site->Notes = u"zwei"_s;
    Form().NodeChanged(site);
    EXPECT_FALSE(Form().StatusLabel()->text().contains(u"Bearbeitungshinweis"_s));
    EXPECT_TRUE(FPrompts.Calls.empty());
    EXPECT_TRUE(Form().SaveModifiedSites());
}

} // namespace
