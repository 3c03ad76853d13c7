// SPDX-License-Identifier: GPL-3.0-or-later
// The hidden files that tell other instances who has unsaved changes of a site.
#include "storage/editlock.h"
#include "storage/safefile.h"
#include "storage/workspace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class EditLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        TSite s;
        s.Name = u"Hauptsitz"_s;
        FSite = FDir.filePath(u"Hauptsitz.lvsite"_s);
        TWorkspace::WriteSiteFile(&s, FSite);
    }
    QStringList Listing() const
    {
        return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // A lock as another instance writes it.
    TEditLockInfo Other(const QString& host, qint64 pid, qint64 minutesAgo) const
    {
        return {u"kim"_s, host, pid, FNow.addSecs(-60 * minutesAgo), u"Hauptsitz.lvsite"_s};
    }
    // The pid of a process of this computer that has ended.
    static qint64 DeadPid()
    {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(0);
        ::waitpid(pid, nullptr, 0);
        return pid;
    }

    QTemporaryDir FDir;
    QString FSite;
    const QDateTime FNow = QDateTime::currentDateTimeUtc();
};

} // namespace

TEST_F(EditLockTest, OwnLockIsWrittenBesideTheSiteReadBackAndRemoved)
{
    const TEditLockInfo mine = TEditLock::Own(FSite, FNow.addSecs(-90));
    QString error;
    ASSERT_TRUE(TEditLock::Write(FSite, mine, &error)) << error.toStdString();
    const QString name = u".~Hauptsitz.lvsite.%1-%2.edit.lock"_s.arg(HostTag()).arg(
        QCoreApplication::applicationPid());
    EXPECT_EQ(Listing(), QStringList({name, u"Hauptsitz.lvsite"_s}));
    EXPECT_TRUE(TEditLock::IsEditLockName(name));
    EXPECT_FALSE(TEditLock::IsEditLockName(u".~Hauptsitz.lvsite.save.lock"_s));

    QFile f(FDir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::optional<TEditLockInfo> read = TEditLock::Parse(f.readAll());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->User, LoginName());
    EXPECT_EQ(read->Host, HostTag());
    EXPECT_EQ(read->Pid, QCoreApplication::applicationPid());
    EXPECT_EQ(read->File, u"Hauptsitz.lvsite"_s);
    EXPECT_EQ(read->Since.toSecsSinceEpoch(), FNow.addSecs(-90).toSecsSinceEpoch());

    // This instance's own lock is never shown to it.
    EXPECT_TRUE(ScanEditLocks(FDir.path(), FNow).isEmpty());

    TEditLock::RemoveOwn(FSite);
    EXPECT_EQ(Listing(), QStringList{u"Hauptsitz.lvsite"_s});
}

TEST_F(EditLockTest, TextsThatAreNoLockAreNotRead)
{
    for (const char* text : {"", "PK\x03\x04", "[]",
                             "{\"format\":\"anders\",\"host\":\"pc\",\"file\":\"a\","
                             "\"since\":\"2026-01-01T10:00:00Z\"}",
                             "{\"format\":\"Rangiro-Bearbeitung\",\"host\":\"pc\",\"file\":\"a\"}",
                             "{\"format\":\"Rangiro-Bearbeitung\",\"host\":\"pc\",\"since\":\"2026-"
                             "01-01T10:00:00Z\"}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TEditLock::Parse(QByteArray(text)).has_value());
    }
}

// Which locks of others a scan shows: the rules for stale and own locks, by host, process and age.
TEST_F(EditLockTest, ScanShowsOthersLocksAndLeavesOutStaleAndOwnOnes)
{
    const qint64 alive = ::getppid(); // the process that started this test runs
    const qint64 dead = DeadPid();
    const qint64 self = QCoreApplication::applicationPid();
    const struct {
        const char* what;
        TEditLockInfo info;
        bool shown;
    } cases[] = {
        {"another computer", Other(u"pc-kim"_s, 4711, 20), true},
        {"another computer, a process id that is gone here", Other(u"pc-kim"_s, dead, 20), true},
        {"another computer, 11 h 59 min", Other(u"pc-kim"_s, 4711, 12 * 60 - 1), true},
        {"another computer, 12 h 1 min", Other(u"pc-kim"_s, 4711, 12 * 60 + 1), false},
        {"this computer, running process", Other(HostTag(), alive, 5), true},
        {"this computer, process gone", Other(HostTag(), dead, 5), false},
        {"this computer, running process, 13 h", Other(HostTag(), alive, 13 * 60), false},
        {"this instance", Other(HostTag(), self, 5), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        ASSERT_TRUE(TEditLock::Write(FSite, c.info, &error)) << error.toStdString();
        const TEditLockMap found = ScanEditLocks(FDir.path(), FNow);
        if (c.shown) {
            const std::vector<TEditLockInfo> got = found.value(u"Hauptsitz.lvsite"_s);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].Holder(), u"kim@"_s + c.info.Host);
            EXPECT_EQ(got[0].Pid, c.info.Pid);
        } else {
            EXPECT_TRUE(found.isEmpty());
        }
        QFile::remove(TEditLock::LockFileFor(FSite, c.info.Host, c.info.Pid));
    }
}

// Two instances changing one site each keep their own lock; both are shown, earliest first.
TEST_F(EditLockTest, LocksOfSeveralInstancesStandSideBySide)
{
    ASSERT_TRUE(TEditLock::Write(FSite, Other(u"pc-b"_s, 2, 5), nullptr));
    ASSERT_TRUE(TEditLock::Write(FSite, Other(u"pc-a"_s, 1, 30), nullptr));
    ASSERT_TRUE(TEditLock::Write(FSite, TEditLock::Own(FSite, FNow), nullptr));
    const std::vector<TEditLockInfo> found =
        ScanEditLocks(FDir.path(), FNow).value(u"Hauptsitz.lvsite"_s);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].Host, u"pc-a"_s);
    EXPECT_EQ(found[1].Host, u"pc-b"_s);
    // Removing this instance's lock leaves the others' alone.
    TEditLock::RemoveOwn(FSite);
    EXPECT_EQ(Listing().size(), 3);
}

// A folder that takes no lock (a read-only share) is reported, never thrown.
TEST_F(EditLockTest, LockThatCannotBeWrittenIsReportedNotThrown)
{
    // A folder in the lock's place refuses it for every user, root included.
    ASSERT_TRUE(QDir().mkpath(TEditLock::OwnLockFileFor(FSite)));
    QString error;
    EXPECT_FALSE(TEditLock::Write(FSite, TEditLock::Own(FSite, FNow), &error));
    EXPECT_FALSE(error.isEmpty());
    if (::geteuid() != 0) {
        QDir(TEditLock::OwnLockFileFor(FSite)).removeRecursively();
        QFile::setPermissions(FDir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        error.clear();
        EXPECT_FALSE(TEditLock::Write(FSite, TEditLock::Own(FSite, FNow), &error));
        EXPECT_FALSE(error.isEmpty());
        QFile::setPermissions(FDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
    }
}

// Locks, save locks and temporary files of others beside the sites are never loaded as sites.
TEST_F(EditLockTest, LoaderIgnoresLocksAndTemporaryFiles)
{
    ASSERT_TRUE(TEditLock::Write(FSite, Other(u"pc-kim"_s, 4711, 5), nullptr));
    for (const QString& name :
         {u".~Hauptsitz.lvsite.save.lock"_s, u"Hauptsitz.lvsite.pc-kim-4711.tmp"_s}) {
        QFile f(FDir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 half");
    }
    TWorkspace ws;
    QStringList errors;
    ws.LoadFolder(FDir.path(), &errors, false);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(ws.Root()->ChildCount(), 1);
    EXPECT_EQ(ws.Root()->Child(0)->Name, u"Hauptsitz"_s);
}
