// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The readers under test take file names: each input is written to one scratch file per
// process (in memory where the system has /dev/shm) and read back from there.
QString ScratchFile(const QString& name, const uint8_t* data, size_t size);

// Starts the Qt application object the readers and painters need, once per process.
void StartFuzzApplication(bool gui);

inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

class TSite;
// Everything the program does with a freshly read site that depends on its numbers: the rack
// and front pictures (recorded, not painted), floor plans, conflict checks, texts, a deep copy
// and the document that saving would write.
void ExerciseSite(TSite* site);
