// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Replaces Target with Data without ever leaving it half-written, for every file the program
// saves: writes Target + ".tmp" (an existing one is deleted first), flushes it to disk, renames it
// over Target in one atomic step and syncs the folder. Creates the folder of Target (with parents)
// when missing. On failure the previous Target is untouched, the partial ".tmp" is removed when
// possible, and a TError names the file (without folder) and the reason in German.
void WriteFileAtomically(const QString& target, const QByteArray& data);

// Renames From to To, replacing an existing To atomically; throws TError (German) on failure.
void ReplaceFile(const QString& from, const QString& to);

// The German reason shown for a system error number (errno), e.g. "Keine Berechtigung.".
QString FileErrorReason(int errorNumber);
