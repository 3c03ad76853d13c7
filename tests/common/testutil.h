// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the model tests: fixture paths, raw ZIP inspection, small file utilities.
#pragma once
#include "tests/common/testpaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

inline QString Fixture(const QString& name)
{
    return TestDataPath(QStringLiteral("files/") + name);
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// One entry of a ZIP file as libzip sees it, independent of the program's own reader.
struct TRawEntry {
    std::string Name;
    bool Deflated = false;
    QByteArray Data;
};
std::vector<TRawEntry> RawEntries(const QString& zipPath);
