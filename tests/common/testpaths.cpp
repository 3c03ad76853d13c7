// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/common/testpaths.h"

namespace {

// Joins a folder compiled in as a macro, read as UTF-8, with a relative part. An empty part gives
// the folder itself without a trailing slash, so callers can append their own.
QString Below(const char* folder, QStringView relative)
{
    QString path = QString::fromUtf8(folder);
    if (!relative.isEmpty()) {
        path += u'/';
        path += relative;
    }
    return path;
}

} // namespace

QString TestDataPath(QStringView relative)
{
    return Below(RANGIRO_TEST_DATA, relative);
}

QString CorporaPath(QStringView relative)
{
    return Below(RANGIRO_CORPORA, relative);
}

QString CliProgram()
{
    return QString::fromUtf8(RANGIRO_CLI);
}

QString RecoveryChildProgram()
{
    return QString::fromUtf8(RANGIRO_RECOVERY_CHILD);
}
