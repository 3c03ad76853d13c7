// SPDX-License-Identifier: GPL-3.0-or-later
// One run of the built rangiro-cli, for the command-line tests.
#pragma once

#include "tests/common/testpaths.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <type_traits>

// Exit status (-1 after a crash or when it did not finish), standard output as bytes or as
// UTF-8 text (TOut), and standard error as text.
template <class TOut> struct TCliResult {
    int Status = -1;
    TOut Out;
    QString Err;

    QStringList Lines() const
    {
        if constexpr (std::is_same_v<TOut, QString>)
            return Out.split(u'\n', Qt::SkipEmptyParts);
        else
            return QString::fromUtf8(Out).split(u'\n', Qt::SkipEmptyParts);
    }
};

// Runs rangiro-cli with ARGS; a run that does not end within TimeoutMs fails the test and is
// killed. Qt's note about the environment (XDG_RUNTIME_DIR), which it may print before the
// command says anything, is left out of Err.
template <class TOut = QString>
TCliResult<TOut> RunCli(const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.start(CliProgram(), args);
    if (!p.waitForFinished(timeoutMs)) {
        ADD_FAILURE() << "rangiro-cli did not finish";
        p.kill();
        p.waitForFinished();
        return {};
    }
    QStringList err = QString::fromUtf8(p.readAllStandardError()).split(u'\n');
    err.removeIf([](const QString& line) { return line.startsWith(u"QStandardPaths:"); });
    TCliResult<TOut> r;
    r.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if constexpr (std::is_same_v<TOut, QString>)
        r.Out = QString::fromUtf8(p.readAllStandardOutput());
    else
        r.Out = p.readAllStandardOutput();
    r.Err = err.join(u'\n');
    return r;
}
