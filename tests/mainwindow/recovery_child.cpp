// SPDX-License-Identifier: GPL-3.0-or-later
// A program for the crash-recovery test: opens the main window on the home folder given as
// its argument, changes the first site the way a user would, and runs until it is killed.
#include "mainwindow/mainform.h"
#include "prompts/silentprompts.h"
#include "storage/paths.h"
#include "storage/workspace.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TSilentPrompts prompts;
    TMainForm form(TPaths::ForHome(QString::fromLocal8Bit(argv[1])), prompts);
    form.show();
    if (form.Workspace().Root()->ChildCount() == 0)
        return 3;
    auto* site = static_cast<TSite*>(form.Workspace().Root()->Child(0));
    site->Name = QStringLiteral("Nach dem Absturz");
    form.NodeChanged(site);
    form.SelectNode(site);
    form.AddNode(2); // "+ Gebäude"
    std::puts("geändert");
    std::fflush(stdout);
    return app.exec();
}
