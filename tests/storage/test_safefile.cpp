// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/errors.h"
#include "storage/safefile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <functional>
#include <vector>

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Runs file writes and renames in a real temporary folder and checks the resulting bytes, the
// folder's listing and the German error text. The fixture is built anew for each test, so each one
// starts with an empty folder. A typical test puts an old file in place, performs the write, and
// then reads the target and lists the folder to find leftovers. Failures come from real obstacles,
// such as a folder in the way, missing rights or a file size limit, and their message is caught
// and compared. The reason texts and the login name are tested without the fixture.
class SafeFileTest : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return FDir.filePath(name); }
    static QByteArray Read(const QString& path)
    {
        // The marker keeps a file that cannot be opened apart from an empty one.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    static void Put(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        // ASSERT_TRUE needs a function returning void, and it leaves only this function: the
        // calling test runs on after a failure here.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The file names in the folder, so a leftover ".tmp" shows up.
    QStringList Listing(const QString& sub = QString()) const
    {
        // Hidden entries are included, so a leftover starting with a dot would show. Sorting by
        // name lets the tests compare with a fixed list.
        return QDir(PathOf(sub))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    // Runs the write and returns the message of the TError it must throw.
    static QString FailureOf(const std::function<void()>& write)
    {
        // Only TError is caught; any other exception passes on to the test framework, which
        // reports it as a failure.
        try {
            write();
        } catch (const TError& e) {
            return e.Message();
        }
        // Marks the test as failed but lets it go on, so the state of the files is still checked.
        ADD_FAILURE() << "no error";
        return QString();
    }

    // Deletes the folder and its contents when the fixture is destroyed.
    QTemporaryDir FDir;
};

TEST_F(SafeFileTest, WritesNewFileWithoutLeavingTmp)
{
    const QString target = PathOf(u"Zentrale.lvsite"_s);
    WriteFileAtomically(target, "PK neu"_ba);
    EXPECT_EQ(Read(target), "PK neu"_ba);
    EXPECT_EQ(Listing(), QStringList{u"Zentrale.lvsite"_s});
}

TEST_F(SafeFileTest, ReplacesExistingFileWhole)
{
    const QString target = PathOf(u"Zentrale.lvsite"_s);
    Put(target, QByteArray(10000, 'a'));
    WriteFileAtomically(target, "kurz"_ba); // shorter: nothing of the old file may remain
    EXPECT_EQ(Read(target), "kurz"_ba);
    // Empty data is an ordinary write: the target must remain, with size 0.
    WriteFileAtomically(target, QByteArray());
    EXPECT_EQ(QFileInfo(target).size(), 0);
    EXPECT_EQ(Listing(), QStringList{u"Zentrale.lvsite"_s});
}

TEST_F(SafeFileTest, CreatesMissingFoldersWithParents)
{
    // Neither "daten" nor "2024" exists yet, so two levels have to be created.
    const QString target = PathOf(u"daten/2024/Gerätetypen.lvtypes"_s);
    WriteFileAtomically(target, "typen"_ba);
    EXPECT_EQ(Read(target), "typen"_ba);
    EXPECT_EQ(Listing(u"daten/2024"_s), QStringList{u"Gerätetypen.lvtypes"_s});
}

TEST_F(SafeFileTest, StaleTmpIsReplacedNotWrittenThrough)
{
    const QString target = PathOf(u"a.lvsite"_s);
    const QString other = PathOf(u"fremd.txt"_s);
    Put(other, "fremd"_ba);
    struct TStale {
        const char* What;
        std::function<void()> Make;
    };
    // With the longer file, 4997 old bytes would follow "neu" if it were overwritten without being
    // cut. With the link, writing through it would change fremd.txt.
    const std::vector<TStale> cases = {
        {"longer file", [&] { Put(TempFileFor(target), QByteArray(5000, 'x')); }},
        {"symbolic link to another file",
         [&] { ASSERT_TRUE(QFile::link(other, TempFileFor(target))); }},
    };
    // Both cases share one folder. The second can create its link only because the first write
    // left no temporary file behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        c.Make();
        WriteFileAtomically(target, "neu"_ba);
        EXPECT_EQ(Read(target), "neu"_ba);
        // Would fail if the stale link itself had been renamed onto the target.
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(Read(other), "fremd"_ba);
        EXPECT_EQ(Listing(), (QStringList{u"a.lvsite"_s, u"fremd.txt"_s}));
    }
}

TEST_F(SafeFileTest, ReplacementKeepsThePermissionsOfTheOldFile)
{
    const QString target = PathOf(u"privat.lvsite"_s);
    Put(target, "alt"_ba);
    // Mode 0640, which differs from the 0644 or 0600 that a newly created file commonly gets, so
    // the old rights must really have been carried over.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(target, mode));
    WriteFileAtomically(target, "neu"_ba);
    // On Unix, permissions() also reports what the current user may do. Those bits are masked out
    // because mode names only owner and group.
    EXPECT_EQ(QFile::permissions(target) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);
}

#ifdef __linux__
// What the folder saw while Action ran: names deleted, moved out and moved in.
struct TFolderEvents {
    QStringList Deleted, MovedOut, MovedIn;
};

TFolderEvents WatchFolder(const QString& folder, const std::function<void()>& action)
{
    TFolderEvents seen;
    // Non-blocking, so that read() fails once the queue is empty and ends the loop below instead
    // of waiting forever.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_GE(::inotify_add_watch(fd, QFile::encodeName(folder).constData(),
                                  IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO),
              0);
    // Runs after the watch is set and before anything is read: the kernel queues the events in the
    // meantime.
    action();
    // Aligned because the events are read in place through a cast pointer.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // One read() can deliver several events, packed one after another.
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            const QString name = QFile::decodeName(e->len ? e->name : "");
            if (e->mask & IN_DELETE)
                seen.Deleted.append(name);
            if (e->mask & IN_MOVED_FROM)
                seen.MovedOut.append(name);
            if (e->mask & IN_MOVED_TO)
                seen.MovedIn.append(name);
            // Records differ in length: len counts the name with its padding. With a header of 16
            // bytes and a len of 16, the next event starts 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    ::close(fd);
    return seen;
}

// The target's name never disappears: the new file is renamed over it, never after a delete.
TEST_F(SafeFileTest, TargetIsReplacedByOneRenameWithoutDeletingItFirst)
{
    const QString target = PathOf(u"a.lvsite"_s);
    Put(target, "alt"_ba);
    const TFolderEvents write =
        WatchFolder(FDir.path(), [&] { WriteFileAtomically(target, "neu"_ba); });
    EXPECT_EQ(write.Deleted, QStringList());
    // The temporary name leaves the same folder in which the target arrives, so this was a rename
    // within one folder and not a copy.
    EXPECT_EQ(write.MovedOut, QStringList{QFileInfo(TempFileFor(target)).fileName()});
    EXPECT_EQ(write.MovedIn, QStringList{u"a.lvsite"_s});

    Put(PathOf(u"a.lvsite.bak"_s), "ältere Sicherung"_ba);
    // The same rule for ReplaceFile when a backup already exists: it is covered by the rename, not
    // deleted beforehand.
    const TFolderEvents replace =
        WatchFolder(FDir.path(), [&] { ReplaceFile(target, PathOf(u"a.lvsite.bak"_s)); });
    EXPECT_EQ(replace.Deleted, QStringList());
    EXPECT_EQ(replace.MovedIn, QStringList{u"a.lvsite.bak"_s});
    EXPECT_EQ(Read(PathOf(u"a.lvsite.bak"_s)), "neu"_ba);
}
#endif

// ---------------------------------------------------------------------------------------------
// Failures: the old file stays, no ".tmp" stays, the message names the file in German

TEST_F(SafeFileTest, FolderPathThroughARegularFileFails)
{
    Put(PathOf(u"datei"_s), "inhalt"_ba);
    // Uses the regular file "datei" as if it were a folder, so "unter" cannot be created below it.
    const QString target = PathOf(u"datei/unter/x.lvsite"_s);
    const QString message = FailureOf([&] { WriteFileAtomically(target, "neu"_ba); });
    EXPECT_EQ(message, u"\"x.lvsite\" kann nicht gespeichert werden: Der Ordner kann nicht "
                       u"angelegt werden, weil ein Teil des Pfades eine Datei ist."_s);
    EXPECT_EQ(Read(PathOf(u"datei"_s)), "inhalt"_ba);
    EXPECT_EQ(Listing(), QStringList{u"datei"_s});
}

TEST_F(SafeFileTest, TargetThatIsAFolderFailsAndStaysAFolder)
{
    const QString target = PathOf(u"ordner.lvsite"_s);
    // The inner folder makes the target non-empty and shows afterwards that nothing inside was
    // removed.
    ASSERT_TRUE(QDir(FDir.path()).mkpath(u"ordner.lvsite/inhalt"_s));
    const QString message = FailureOf([&] { WriteFileAtomically(target, "neu"_ba); });
    EXPECT_TRUE(message.startsWith(u"\"ordner.lvsite\" kann nicht gespeichert werden: "_s))
        << message.toStdString();
    // The user sees the bare file name; the full path must not slip into the reason either.
    EXPECT_FALSE(message.contains(FDir.path()));
    EXPECT_TRUE(QFileInfo(PathOf(u"ordner.lvsite/inhalt"_s)).isDir());
    EXPECT_EQ(Listing(), QStringList{u"ordner.lvsite"_s});
}

TEST_F(SafeFileTest, TmpThatCannotBeRemovedFailsAndKeepsTheOldFile)
{
    const QString target = PathOf(u"a.lvsite"_s);
    Put(target, "alt"_ba);
    // Occupies the temporary name with a folder that is not empty, which neither unlink() nor
    // rmdir() can remove.
    ASSERT_TRUE(QDir().mkpath(TempFileFor(target) + u"/inhalt"_s));
    const QString message = FailureOf([&] { WriteFileAtomically(target, "neu"_ba); });
    EXPECT_EQ(message, u"\"a.lvsite\" kann nicht gespeichert werden: An dieser Stelle liegt ein "
                       u"Ordner."_s);
    EXPECT_EQ(Read(target), "alt"_ba);
}

// A file size limit makes write() fail part-way, as a full disk does, also for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Has to come before the limit: by default SIGXFSZ ends the process, whereas with the
        // signal ignored write() fails with EFBIG.
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit lower = FOld;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        // Restored last, so the signal stays ignored for as long as the low limit is in force.
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    // The limit applies to the whole process, so the previous values are kept here and objects of
    // this class should live only briefly.
    rlimit FOld{};
    void (*FOldHandler)(int);
};

TEST_F(SafeFileTest, WriteFailingPartWayKeepsTheOldFileAndRemovesTmp)
{
    const QString target = PathOf(u"Zentrale.lvsite"_s);
    // Larger than the limit of 65536 bytes set below, which is why it is written before the limit
    // exists.
    const QByteArray old(100000, 'a');
    Put(target, old);
    QString message;
    {
        // The block ends the limit right after the write. Of the 1048576 new bytes only the first
        // 65536 fit, so the failure comes in the middle of the data.
        FileSizeLimit limit(64 * 1024);
        message = FailureOf([&] { WriteFileAtomically(target, QByteArray(1 << 20, 'n')); });
    }
    EXPECT_EQ(message,
              u"\"Zentrale.lvsite\" kann nicht gespeichert werden: Die Datei ist zu groß."_s);
    EXPECT_EQ(Read(target), old);
    EXPECT_EQ(Listing(), QStringList{u"Zentrale.lvsite"_s});
    // And the next save works.
    WriteFileAtomically(target, "neu"_ba);
    EXPECT_EQ(Read(target), "neu"_ba);
}

TEST_F(SafeFileTest, FolderWithoutWritePermissionKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "runs as root, which writes into read-only folders anyway";
    const QString folder = PathOf(u"nurlesen"_s);
    ASSERT_TRUE(QDir(FDir.path()).mkdir(u"nurlesen"_s));
    const QString target = folder + u"/a.lvsite"_s;
    Put(target, "alt"_ba);
    // The folder can still be entered and listed, but no file can be created or renamed in it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString message = FailureOf([&] { WriteFileAtomically(target, "neu"_ba); });
    // Given back before the checks, so the temporary folder can be cleaned up whatever they find.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(message, u"\"a.lvsite\" kann nicht gespeichert werden: Keine Berechtigung."_s);
    EXPECT_EQ(Read(target), "alt"_ba);
    EXPECT_EQ(Listing(u"nurlesen"_s), QStringList{u"a.lvsite"_s});
}

TEST(FileErrorReason, GermanReasonsForTheCommonFailures)
{
    const std::vector<std::pair<int, QString>> cases = {
        {ENOSPC, u"Der Datenträger ist voll."_s},
        {EDQUOT, u"Der Datenträger ist voll."_s},
        {EACCES, u"Keine Berechtigung."_s},
        {EPERM, u"Keine Berechtigung."_s},
        {EROFS, u"Der Datenträger ist schreibgeschützt."_s},
        {ENOENT, u"Die Datei oder der Ordner existiert nicht."_s},
    };
    for (const auto& [err, text] : cases)
        EXPECT_EQ(FileErrorReason(err), text) << err;
    // Anything else carries the system's own number and text.
    const QString other = FileErrorReason(EPROTO);
    // Only the start is compared, since the text in brackets comes from the system. On Linux,
    // where EPROTO is 71, it reads "Systemfehler 71 (".
    EXPECT_TRUE(other.startsWith(u"Systemfehler %1 ("_s.arg(EPROTO))) << other.toStdString();
}

// ---------------------------------------------------------------------------------------------
// ReplaceFile

TEST_F(SafeFileTest, ReplaceFileMovesAndReplacesTheTarget)
{
    const QString from = PathOf(u"X.lvsite"_s);
    const QString to = PathOf(u"X.lvsite.bak"_s);
    Put(from, "neu"_ba);
    Put(to, "alte Sicherung"_ba);
    ReplaceFile(from, to);
    EXPECT_EQ(Read(to), "neu"_ba);
    // The single entry also proves that the source name is gone.
    EXPECT_EQ(Listing(), QStringList{u"X.lvsite.bak"_s});
}

TEST_F(SafeFileTest, ReplaceFileFailureNamesBothFilesAndChangesNothing)
{
    const QString to = PathOf(u"X.lvsite.bak"_s);
    Put(to, "alte Sicherung"_ba);
    // The source does not exist, so the rename fails before the existing backup is touched.
    const QString message = FailureOf([&] { ReplaceFile(PathOf(u"fehlt.lvsite"_s), to); });
    EXPECT_EQ(message, u"\"fehlt.lvsite\" kann nicht in \"X.lvsite.bak\" umbenannt werden: Die "
                       u"Datei oder der Ordner existiert nicht."_s);
    EXPECT_EQ(Read(to), "alte Sicherung"_ba);

    Put(PathOf(u"a.lvsite"_s), "a"_ba);
    // Here the target's folder is missing. Only the presence of a message is checked, then that
    // the source kept its content.
    EXPECT_FALSE(FailureOf([&] {
                     ReplaceFile(PathOf(u"a.lvsite"_s), PathOf(u"gibtsnicht/a.bak"_s));
                 }).isEmpty());
    EXPECT_EQ(Read(PathOf(u"a.lvsite"_s)), "a"_ba);
}

} // namespace

// Who holds a lock is told by name even when the program was started without USER and LOGNAME.
TEST(LoginNameTest, FallsBackToTheAccountName)
{
    // qgetenv() gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the restore at the end relies on that difference.
    const QByteArray user = qgetenv("USER"), logname = qgetenv("LOGNAME");
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    // Copied at once, because getpwuid() returns static storage that a later lookup may overwrite.
    const QString account = QString::fromLocal8Bit(pw->pw_name);
    // A null pointer stands for an unset variable. The rows fix the order: USER wins over LOGNAME,
    // and the account name counts only when both are unset.
    const struct {
        const char* user;
        const char* logname;
        QString want;
    } cases[] = {
        {"kim", "nobody-else", u"kim"_s},
        {nullptr, "lee", u"lee"_s},
        {nullptr, nullptr, account},
    };
    for (const auto& c : cases) {
        c.user ? qputenv("USER", c.user) : qunsetenv("USER");
        c.logname ? qputenv("LOGNAME", c.logname) : qunsetenv("LOGNAME");
        // EXPECT rather than ASSERT, so that a mismatch does not skip restoring the environment
        // below.
        EXPECT_EQ(LoginName(), c.want);
    }
    user.isNull() ? qunsetenv("USER") : qputenv("USER", user);
    logname.isNull() ? qunsetenv("LOGNAME") : qputenv("LOGNAME", logname);
}
