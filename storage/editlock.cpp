// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/editlock.h"

#include "model/errors.h"
#include "storage/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

// Keeps a small JSON file per editing process beside a site file and reads those of other
// processes. Own describes this process, Write stores a description under the name LockFileFor
// builds from it, and RemoveOwn deletes this process's file, so it needs the same site file path.
// ScanEditLocks goes the other way: it filters names, parses each file and lets IsShown decide
// what is reported. No state is kept between calls except the files themselves.
const QString kPrefix = u".~"_s;
const QString kSuffix = u".edit.lock"_s;
const QString kFormat = u"Rangiro-Bearbeitung"_s;
// A lock is a few hundred bytes; anything larger is no lock of the program.
constexpr qint64 kMaxLockSize = 4096;

} // namespace

QString TEditLock::LockFileFor(const QString& siteFile, const QString& host, qint64 pid)
{
    const QFileInfo info(siteFile);
    // For a.json, host pc1 and process 42 the name is .~a.json.pc1-42.edit.lock.
    return info.absolutePath() + u'/' + kPrefix + info.fileName() + u'.' + host + u'-' +
           QString::number(pid) + kSuffix;
}

QString TEditLock::OwnLockFileFor(const QString& siteFile)
{
    return LockFileFor(siteFile, HostTag(), QCoreApplication::applicationPid());
}

bool TEditLock::IsEditLockName(const QString& name)
{
    return name.startsWith(kPrefix) && name.endsWith(kSuffix);
}

TEditLockInfo TEditLock::Own(const QString& siteFile, const QDateTime& since)
{
    return {LoginName(), HostTag(), QCoreApplication::applicationPid(), since.toUTC(),
            QFileInfo(siteFile).fileName()};
}

QByteArray TEditLock::Format(const TEditLockInfo& info)
{
    // The time goes out in UTC with a trailing Z, so Parse reads the same moment in another time
    // zone; fractions of a second are dropped.
    const QJsonObject o{{u"format"_s, kFormat},
                        {u"user"_s, info.User},
                        {u"host"_s, info.Host},
                        {u"pid"_s, info.Pid},
                        {u"since"_s, info.Since.toUTC().toString(Qt::ISODate)},
                        {u"file"_s, info.File}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<TEditLockInfo> TEditLock::Parse(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.value(u"format"_s).toString() != kFormat)
        return std::nullopt;
    TEditLockInfo info;
    info.User = o.value(u"user"_s).toString();
    info.Host = o.value(u"host"_s).toString();
    info.Pid = o.value(u"pid"_s).toInteger();
    info.Since = QDateTime::fromString(o.value(u"since"_s).toString(), Qt::ISODate).toUTC();
    info.File = o.value(u"file"_s).toString();
    // Filtering and grouping rest on these three; a missing user stays empty and a missing pid
    // becomes 0.
    if (info.Host.isEmpty() || info.File.isEmpty() || !info.Since.isValid())
        return std::nullopt;
    return info;
}

bool TEditLock::Write(const QString& siteFile, const TEditLockInfo& info, QString* error)
{
    try {
        WriteFileAtomically(LockFileFor(siteFile, info.Host, info.Pid), Format(info));
        return true;
    } catch (const TError& e) {
        if (error)
            *error = e.Message();
    }
    return false;
}

void TEditLock::RemoveOwn(const QString& siteFile)
{
    QFile::remove(OwnLockFileFor(siteFile));
}

// Age is tested first, for every host: the limit is 12 * 3600 = 43200 seconds, and a lock exactly
// that old still passes. On this host, signal 0 delivers nothing and only asks whether the process
// exists; EPERM means it does, under another user. Pid > 0 must be tested before, as kill takes 0
// and negative numbers for groups of processes.
bool TEditLock::IsShown(const TEditLockInfo& info, const QDateTime& nowUtc)
{
    if (info.Since.secsTo(nowUtc) > qint64{kStaleHours} * 60 * 60)
        return false;
    if (info.Host != HostTag())
        return true;
    if (info.Pid == QCoreApplication::applicationPid())
        return false;
    // Left by a crash of a process on this computer; another computer's processes cannot be
    // asked, there only the age tells.
    return info.Pid > 0 && (::kill(static_cast<pid_t>(info.Pid), 0) == 0 || errno == EPERM);
}

TEditLockMap ScanEditLocks(const QString& folder, const QDateTime& nowUtc)
{
    TEditLockMap locks;
    const QDir dir(folder);
    // Names starting with a dot are hidden on Unix, so without QDir::Hidden the locks would not be
    // listed.
    const QStringList names =
        dir.entryList({kPrefix + u'*' + kSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!TEditLock::IsEditLockName(name)) // the name filter ignores case
            continue;
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue; // removed meanwhile, or not readable: the next look tries again
        // Bounds the read however large the file is; JSON cut off in the middle does not parse and
        // is left out.
        const std::optional<TEditLockInfo> info = TEditLock::Parse(f.read(kMaxLockSize));
        if (info && TEditLock::IsShown(*info, nowUtc))
            locks[info->File].push_back(*info);
    }
    for (std::vector<TEditLockInfo>& list : locks)
        std::sort(list.begin(), list.end(),
                  [](const TEditLockInfo& a, const TEditLockInfo& b) { return a.Since < b.Since; });
    return locks;
}
