// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Replaces Target with Data without ever leaving it half-written, for every file the program
// saves: writes this instance's temporary file beside it (TempFileFor; an existing one is deleted
// first), flushes it to disk, renames it over Target in one atomic step and syncs the folder.
// Creates the folder of Target (with parents) when missing. On failure the previous Target is
// untouched, the partial temporary file is removed when possible, and a TError names the file
// (without folder) and the reason in German. A new Target gets mode 0666 less the umask, or 0600
// when Private; a replaced one keeps the permissions of the old file (Private: 0600 always).
// Temporary files of Target left by other instances more than a day ago are removed.
void WriteFileAtomically(const QString& target, const QByteArray& data, bool privateFile = false);

// The temporary file this program instance writes Target through: Target + "." + host name +
// "-" + process id + ".tmp", so that instances on several computers sharing a folder never
// write through each other's file.
QString TempFileFor(const QString& target);
// Whether Name (without folder) is a temporary file of the atomic writer, of any instance.
bool IsTempFileName(const QString& name);
// How old another instance's temporary file must be before a write removes it, in seconds.
constexpr qint64 kStaleTempSeconds = 24 * 60 * 60;
// The host name as it appears in the names of temporary and lock files: letters, digits, "-"
// and "_" only.
QString HostTag();
// The user's login name as lock files name it; "?" when the environment does not tell.
QString LoginName();

// Renames From to To, replacing an existing To atomically; throws TError (German) on failure.
void ReplaceFile(const QString& from, const QString& to);

// Moves File out of the way under Aside, or "Aside (2)", "Aside (3)" … when that name is taken,
// never replacing anything; returns the name used. Throws TError (German) on failure.
QString MoveAside(const QString& file, const QString& aside);

// The German reason shown for a system error number (errno), e.g. "Keine Berechtigung.".
QString FileErrorReason(int errorNumber);

// A seam for tests: the file system steps of the functions above, each of which a full disk, a
// failing device or missing permissions can make fail.
enum class TFileStep { Open, Write, Sync, Rename, FolderSync };
struct TFileFault {
    TFileStep Step;
    int Nth;   // 1-based, counted from ArmFileFault on
    int Error; // errno the step then fails with
};
// Restarts the step counters and, with a fault, makes that call of that step fail instead of
// reaching the system. Without one nothing fails; the counters still run.
void ArmFileFault(std::optional<TFileFault> fault);
// How many times Step was reached since ArmFileFault.
int FileStepCount(TFileStep step);
