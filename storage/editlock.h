// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// Who is working on which site of a shared data folder: while an instance has unsaved changes
// of a site, it keeps a small hidden file beside the site file naming the user, the computer,
// the process and the time of the first unsaved change. Advice for the others only: nobody is
// ever kept from editing or saving. Each instance writes a file of its own (its host and
// process id in the name), so two instances changing one site never remove each other's.
struct TEditLockInfo {
    QString User;
    QString Host;
    qint64 Pid = 0;
    QDateTime Since; // the first unsaved change, UTC
    QString File;    // the site file's name, without folder

    QString Holder() const { return User + u'@' + Host; }
};

class TEditLock {
public:
    static constexpr int kStaleHours = 12;

    // ".~" + the site file's name + "." + host + "-" + pid + ".edit.lock", beside it.
    static QString LockFileFor(const QString& siteFile, const QString& host, qint64 pid);
    // This instance's lock of SiteFile.
    static QString OwnLockFileFor(const QString& siteFile);
    // Whether Name (without folder) names an edit lock.
    static bool IsEditLockName(const QString& name);

    // This instance as the holder of a lock of SiteFile since Since.
    static TEditLockInfo Own(const QString& siteFile, const QDateTime& since);
    // A small JSON object; Parse gives nothing for text that is not such a lock.
    static QByteArray Format(const TEditLockInfo& info);
    static std::optional<TEditLockInfo> Parse(const QByteArray& text);

    // Writes the lock Info describes beside SiteFile (replacing one of the same holder); false,
    // with the German reason in Error, when the folder does not take it (a read-only share).
    static bool Write(const QString& siteFile, const TEditLockInfo& info, QString* error);
    // Removes this instance's lock of SiteFile, if any.
    static void RemoveOwn(const QString& siteFile);

    // Whether a lock read from a folder is to be shown to this instance: not its own, not left
    // by a process of this computer that is gone, not older than kStaleHours.
    static bool IsShown(const TEditLockInfo& info, const QDateTime& nowUtc);
};

// The locks of others in Folder that are to be shown, by site file name, earliest first. One
// listing of the folder and one read per lock file; unreadable locks are left out. Runs on any
// thread.
using TEditLockMap = QHash<QString, std::vector<TEditLockInfo>>;
TEditLockMap ScanEditLocks(const QString& folder,
                           const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());
