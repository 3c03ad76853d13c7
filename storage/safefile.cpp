// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/safefile.h"

#include "model/errors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct TFaultState {
    std::optional<TFileFault> Fault;
    std::array<int, 5> Counts{};
};

TFaultState& Faults()
{
    static TFaultState state;
    return state;
}

// Counts Step and tells whether the armed fault strikes it now; errno is then set.
bool Faulted(TFileStep step)
{
    TFaultState& f = Faults();
    const int n = ++f.Counts[static_cast<size_t>(step)];
    if (f.Fault && f.Fault->Step == step && f.Fault->Nth == n) {
        errno = f.Fault->Error;
        return true;
    }
    return false;
}

QString FileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

[[noreturn]] void ThrowSaveError(const QString& target, const QString& reason)
{
    throw TError(u"\"%1\" kann nicht gespeichert werden: %2"_s.arg(FileNameOf(target), reason));
}

// Closes the descriptor unless it was handed on; keeps errno of the failure being reported.
class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0) {
            const int saved = errno;
            ::close(FFd);
            errno = saved;
        }
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    // Closes now and reports the result; close can be the first to see a write error (NFS).
    int Close()
    {
        const int fd = FFd;
        FFd = -1;
        return ::close(fd);
    }

private:
    int FFd;
};

// Pieces of at most this size, so that a large file is several writes, each of which may fail.
constexpr qint64 kWriteChunk = 1 << 20;

bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        if (Faulted(TFileStep::Write))
            return false;
        const ssize_t n = ::write(fd, data, static_cast<size_t>(std::min(size, kWriteChunk)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Makes the rename itself durable; 0 or the errno of the failure. File systems that cannot sync
// folders at all (EINVAL and the like) count as success.
int SyncFolder(const QByteArray& folder)
{
    if (Faulted(TFileStep::FolderSync))
        return errno;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0; // a folder we may not open for reading still holds the file
    int err = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EBADF)
        err = errno;
    ::close(fd);
    return err;
}

int Rename(const char* from, const char* to)
{
    if (Faulted(TFileStep::Rename))
        return -1;
    return ::rename(from, to);
}

int ErrorNumberOf(const std::error_code& ec)
{
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return ec.value();
    return EIO;
}

} // namespace

QString FileErrorReason(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT: return u"Der Datenträger ist voll."_s;
    case EACCES:
    case EPERM: return u"Keine Berechtigung."_s;
    case EROFS: return u"Der Datenträger ist schreibgeschützt."_s;
    case ENOENT: return u"Die Datei oder der Ordner existiert nicht."_s;
    case ENOTDIR: return u"Ein Teil des Pfades ist kein Ordner."_s;
    case EISDIR: return u"An dieser Stelle liegt ein Ordner."_s;
    case EFBIG: return u"Die Datei ist zu groß."_s;
    case ENAMETOOLONG: return u"Der Name ist zu lang."_s;
    case EBUSY:
    case ETXTBSY: return u"Die Datei ist in Benutzung."_s;
    case EIO: return u"Ein- oder Ausgabefehler des Datenträgers."_s;
    default:
        // qt_error_string, not std::strerror: the community library is read on a worker thread
        // while the window may save a file.
        return u"Systemfehler %1 (%2)."_s.arg(errorNumber).arg(qt_error_string(errorNumber));
    }
}

QString HostTag()
{
    static const QString tag = [] {
        QString host = QSysInfo::machineHostName();
        for (QChar& c : host)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
                c = u'_';
        return host.isEmpty() ? u"host"_s : host.left(64);
    }();
    return tag;
}

QString LoginName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    if (user.isEmpty()) {
        // Started without a login shell (a service, a desktop file under some launchers): the
        // account's own name is still the one colleagues know.
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
            user = QString::fromLocal8Bit(pw->pw_name);
    }
    return user.isEmpty() ? u"?"_s : user;
}

QString TempFileFor(const QString& target)
{
    return QFileInfo(target).absoluteFilePath() +
           u".%1-%2.tmp"_s.arg(HostTag()).arg(QCoreApplication::applicationPid());
}

bool IsTempFileName(const QString& name)
{
    return name.endsWith(u".tmp"_s);
}

namespace {

// Removes the temporary files of Target that other instances left more than a day ago; an
// instance that crashed while saving cannot remove its own. Younger ones may belong to a save
// running right now on another computer.
void RemoveStaleTemps(const QFileInfo& target, const QString& own)
{
    const QString prefix = target.fileName() + u'.';
    const QDir dir(target.absolutePath());
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-kStaleTempSeconds);
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString name = f.fileName();
        if (!name.startsWith(prefix) || !IsTempFileName(name) || name == own)
            continue;
        if (f.lastModified().toUTC() < limit)
            ::unlink(QFile::encodeName(f.absoluteFilePath()).constData());
    }
}

} // namespace

void WriteFileAtomically(const QString& target, const QByteArray& data, bool privateFile)
{
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    const QString tmpName = TempFileFor(target);
    const QByteArray tmp = QFile::encodeName(tmpName);

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), ec);
    if (ec) {
        const int err = ErrorNumberOf(ec);
        // create_directories reports a file in the way as EEXIST or ENOTDIR.
        ThrowSaveError(target, err == EEXIST || err == ENOTDIR
                                   ? u"Der Ordner kann nicht angelegt werden, weil ein Teil des "
                                     u"Pfades eine Datei ist."_s
                                   : FileErrorReason(err));
    }

    RemoveStaleTemps(info, QFileInfo(tmpName).fileName());
    if (::unlink(tmp.constData()) != 0 && errno != ENOENT)
        ThrowSaveError(target, FileErrorReason(errno));

    // O_EXCL: the temporary file was just removed, so anything there now is not ours to write
    // through.
    TFd fd(Faulted(TFileStep::Open)
               ? -1
               : ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        privateFile ? 0600 : 0666));
    if (fd.Get() < 0)
        ThrowSaveError(target, FileErrorReason(errno));

    const auto fail = [&](int err) {
        if (fd.Get() >= 0)
            fd.Close();
        ::unlink(tmp.constData());
        ThrowSaveError(target, FileErrorReason(err));
    };

    // The replacement keeps the permissions the user gave the old file.
    struct stat old {};
    if (privateFile)
        ::fchmod(fd.Get(), 0600); // also when the umask would have allowed less
    else if (::stat(path.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd.Get(), old.st_mode & 07777);

    if (!WriteAll(fd.Get(), data.constData(), data.size()))
        fail(errno);
    if (Faulted(TFileStep::Sync) || ::fsync(fd.Get()) != 0)
        fail(errno);
    if (fd.Close() != 0)
        fail(errno);
    // rename replaces the target in one step; deleting it first would open a window for loss.
    if (Rename(tmp.constData(), path.constData()) != 0)
        fail(errno);
    // The new content is in place but may not survive a power cut: reported, so that the caller
    // keeps its changes marked and the user saves again.
    if (const int err = SyncFolder(folder))
        throw TError(
            u"\"%1\" wurde geschrieben, ist aber nicht sicher auf dem Datenträger: %2"_s.arg(
                FileNameOf(target), FileErrorReason(err)));
}

void ReplaceFile(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(QFileInfo(from).absoluteFilePath());
    const QFileInfo toInfo(to);
    const QByteArray dest = QFile::encodeName(toInfo.absoluteFilePath());
    if (Rename(source.constData(), dest.constData()) != 0) {
        const QString reason = FileErrorReason(errno);
        throw TError(u"\"%1\" kann nicht in \"%2\" umbenannt werden: %3"_s.arg(
            FileNameOf(from), toInfo.fileName(), reason));
    }
    SyncFolder(QFile::encodeName(toInfo.absolutePath())); // done either way: nothing to undo
}

namespace {

// rename without replacing: EEXIST when To is taken. Falls back to link + unlink where the file
// system has no RENAME_NOREPLACE.
int RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (Faulted(TFileStep::Rename))
        return -1;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    ::unlink(from.constData());
    return 0;
}

} // namespace

QString MoveAside(const QString& file, const QString& aside)
{
    const QByteArray source = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? aside : u"%1 (%2)"_s.arg(aside).arg(n);
        const QByteArray dest = QFile::encodeName(QFileInfo(name).absoluteFilePath());
        if (RenameNoReplace(source, dest) == 0) {
            SyncFolder(QFile::encodeName(QFileInfo(name).absolutePath()));
            return name;
        }
        if (errno != EEXIST)
            throw TError(u"\"%1\" kann nicht in \"%2\" umbenannt werden: %3"_s.arg(
                FileNameOf(file), FileNameOf(name), FileErrorReason(errno)));
    }
    throw TError(
        u"\"%1\" kann nicht beiseitegelegt werden: Es gibt zu viele Dateien namens \"%2\"."_s.arg(
            FileNameOf(file), FileNameOf(aside)));
}

void ArmFileFault(std::optional<TFileFault> fault)
{
    Faults() = TFaultState{fault, {}};
}

int FileStepCount(TFileStep step)
{
    return Faults().Counts[static_cast<size_t>(step)];
}
