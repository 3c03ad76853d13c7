// SPDX-License-Identifier: GPL-3.0-or-later
// Where the tests find their files and helper programs. The absolute paths are compiled into
// testpaths.cpp only, so that every other test source compiles the same in a clone elsewhere and
// a compiler cache shared between clones finds it.
#pragma once

#include <QString>
#include <QStringView>

// tests/data of the source tree, or RELATIVE below it.
QString TestDataPath(QStringView relative = {});
// The shared test corpora (may be absent), or RELATIVE below them.
QString CorporaPath(QStringView relative = {});
// The built rangiro-cli.
QString CliProgram();
// The program the crash-recovery test starts and kills.
QString RecoveryChildProgram();
