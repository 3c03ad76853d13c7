// SPDX-License-Identifier: GPL-3.0-or-later
// A program instance for the tests that need a second one beside them, opening the main window
// on the home folder given as its first argument. Without a second argument it changes the first
// site the way a user would and runs until it is killed (the crash-recovery test); with "sofort"
// it writes its recovery copy at once. With "speichern N TEXT" it says "bereit", waits for a
// line on its input, then changes and saves the first site N times (its notes become TEXT and
// the round's number) and says "fertig" with the number of failed saves. With "typ NAME" it
// says "bereit", waits for a line, then adds the device type NAME in the type editor and closes
// it (which saves the library) and says "fertig". With "umbenennen ALT NEU" it renames the node
// named ALT to NEU, saves and says "fertig" with the number of failed saves. A save that finds
// the file saved elsewhere merges, deciding every conflict for its own side.
#include "mainwindow/autosave.h"
#include "mainwindow/mainform.h"
#include "mainwindow/savemerge.h"
#include "prompts/silentprompts.h"
#include "storage/paths.h"
#include "storage/workspace.h"
#include "typeeditor/typesform.h"

#include <QLineEdit>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Silent, but a save that finds the file saved elsewhere merges (the default button).
class TChildPrompts : public TSilentPrompts {
public:
    int Choose(const QString&, const QStringList&, int defaultButton, int) override
    {
        return defaultButton;
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    TChildPrompts prompts;
    TMainForm form(TPaths::ForHome(QString::fromLocal8Bit(argv[1])), prompts);
    form.SaveMerge().SetConflictChooser(
        [](const TSiteMerge& merge, const QString&, QHash<QString, TMergeSide>& choices) {
            choices = merge.AllFor(TMergeSide::Mine);
            return true;
        });
    form.show();
    if (form.Workspace().Root()->ChildCount() == 0)
        return 3;
    auto* site = static_cast<TSite*>(form.Workspace().Root()->Child(0));

    if (mode == "typ" && argc > 3) {
        std::puts("bereit");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 4;
        TTypesForm editor(form.Workspace(), prompts, &form);
        editor.NewClick();
        editor.NameEdit()->setText(QString::fromLocal8Bit(argv[3]));
        if (!editor.CloseQuery())
            return 5;
        std::puts("fertig");
        std::fflush(stdout);
        return 0;
    }

    if (mode == "speichern" && argc > 4) {
        const int rounds = std::atoi(argv[3]);
        const QString text = QString::fromLocal8Bit(argv[4]);
        std::puts("bereit");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 4;
        int failed = 0;
        for (int i = 0; i < rounds; ++i) {
            site->Notes = text + QString::number(i);
            form.NodeChanged(site);
            failed += form.SaveModifiedSites() ? 0 : 1;
        }
        std::printf("fertig %d\n", failed);
        std::fflush(stdout);
        return 0;
    }

    if (mode == "umbenennen" && argc > 4) {
        const QString from = QString::fromLocal8Bit(argv[3]);
        TDocNode* node = nullptr;
        ForEachNode(site, [&](TDocNode* n) {
            if (!node && n->Name == from)
                node = n;
        });
        if (!node)
            return 6;
        node->Name = QString::fromLocal8Bit(argv[4]);
        form.NodeChanged(node);
        std::printf("fertig %d\n", form.SaveModifiedSites() ? 0 : 1);
        std::fflush(stdout);
        return 0;
    }

    site->Name = QStringLiteral("Nach dem Absturz");
    form.NodeChanged(site);
    form.SelectNode(site);
    form.AddNode(2); // "+ Gebäude"
    if (mode == "sofort")
        form.AutoSave().WriteNow();
    std::puts("geändert");
    std::fflush(stdout);
    return app.exec();
}
