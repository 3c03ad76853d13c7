// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/savelock.h"

#include "model/errors.h"
#include "storage/safefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Who holds the lock at Path, as its first line says ("user@host"); empty when unreadable.
QString HolderOf(const QByteArray& path)
{
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readLine(200)).section(u' ', 0, 0).trimmed();
}

// Whether the lock at Path was last written more than kStaleSeconds ago.
bool IsStale(const QByteArray& path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return false;
    return std::time(nullptr) - st.st_mtime > TSaveLock::kStaleSeconds;
}

// Removes a stale lock so that only one of several instances doing the same succeeds, and a
// fresh lock taken meanwhile by another survives: the lock is first renamed to a name of this
// instance; a lock that turns out to be fresh is put back.
void BreakStale(const QByteArray& path)
{
    const QByteArray aside = path + '.' + QFile::encodeName(HostTag()) + '-' +
                             QByteArray::number(QCoreApplication::applicationPid()) + ".stale";
    if (::rename(path.constData(), aside.constData()) != 0)
        return; // another instance broke it first
    if (IsStale(aside) || ::link(aside.constData(), path.constData()) != 0) {
        ::unlink(aside.constData());
        return;
    }
    ::unlink(aside.constData());
}

} // namespace

QString TSaveLock::LockFileFor(const QString& file)
{
    const QFileInfo info(file);
    return info.absolutePath() + u"/.~"_s + info.fileName() + u".save.lock"_s;
}

bool TSaveLock::IsLockFileName(const QString& name)
{
    return name.startsWith(u".~"_s) && name.endsWith(u".lock"_s);
}

TSaveLock::TSaveLock(const QString& file, int waitMs) : FPath(QFile::encodeName(LockFileFor(file)))
{
    const QByteArray text = (LoginName() + u'@' + HostTag() + u' ' +
                             QString::number(QCoreApplication::applicationPid()) + u' ' +
                             QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + u'\n')
                                .toUtf8();
    QElapsedTimer waited;
    waited.start();
    for (int delayMs = 5;; delayMs = std::min(delayMs * 2, 100)) {
        const int fd = ::open(FPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // The holder's name is a courtesy for the message of a waiting instance.
            [[maybe_unused]] const ssize_t n = ::write(fd, text.constData(), text.size());
            ::close(fd);
            FHeld = true;
            return;
        }
        if (errno != EEXIST)
            return;
        if (IsStale(FPath)) {
            BreakStale(FPath);
            continue;
        }
        if (waited.elapsed() >= waitMs) {
            const QString holder = HolderOf(FPath);
            throw TError(u"\"%1\" kann nicht gespeichert werden: Die Datei wird gerade an "
                         u"anderer Stelle gespeichert%2. Bitte erneut versuchen."_s.arg(
                             QFileInfo(file).fileName(),
                             holder.isEmpty() ? QString() : u" (%1)"_s.arg(holder)));
        }
        QThread::msleep(static_cast<unsigned long>(delayMs));
    }
}

TSaveLock::~TSaveLock()
{
    if (FHeld)
        ::unlink(FPath.constData());
}
