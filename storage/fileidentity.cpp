// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/fileidentity.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TFileIdentity FromStat(const struct stat& st)
{
    TFileIdentity id;
    id.Size = st.st_size;
    id.ModifiedNs = qint64{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

} // namespace

std::optional<TFileIdentity> StatFileIdentity(const QString& file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FromStat(st);
}

std::optional<TFileIdentity> ReadFileIdentity(const QString& file)
{
    // O_NONBLOCK: a FIFO put in the file's place must not block the read.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[64 * 1024];
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        hash.addData(QByteArrayView(buffer, n));
        total += n;
    }
    // The size as read, not as stat'ed: a file that grows while it is read is a changed file.
    TFileIdentity id = FromStat(st);
    id.Size = total;
    ::close(fd);
    id.Hash = hash.result();
    return id;
}
