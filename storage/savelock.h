// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// A short exclusive lock around one save of a file that other program instances may save at the
// same moment (a data folder on a file server): a file beside it, created with O_EXCL, holding
// who saves. A lock older than kStaleSeconds is left from an instance that died while saving
// and is taken over. Held from before the file is looked at until after it has been replaced.
class TSaveLock {
public:
    static constexpr int kStaleSeconds = 60;
    static constexpr int kWaitMs = 15000;

    // Takes the lock of File, waiting up to WaitMs while another instance holds it; throws
    // TError (German, naming the file and the holder) when it stays taken. A folder where no
    // lock can be created (missing, read-only) gives no lock: the save itself then reports why
    // it cannot write.
    explicit TSaveLock(const QString& file, int waitMs = kWaitMs);
    ~TSaveLock();
    TSaveLock(const TSaveLock&) = delete;
    TSaveLock& operator=(const TSaveLock&) = delete;

    bool Held() const { return FHeld; }

    // ".~" + the file name + ".save.lock", beside File.
    static QString LockFileFor(const QString& file);
    // Whether Name (without folder) is a lock file of the program: ".~…" ending in ".lock".
    static bool IsLockFileName(const QString& name);

private:
    QByteArray FPath;
    bool FHeld = false;
};
