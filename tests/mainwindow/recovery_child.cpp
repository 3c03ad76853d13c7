// SPDX-License-Identifier: GPL-3.0-or-later
// A program instance for the tests that need a second one beside them, opening the main window
// on the home folder given as its first argument. Without a second argument it changes the first
// site the way a user would and runs until it is killed (the crash-recovery test); with "sofort"
// it writes its recovery copy at once. With "speichern N TEXT" it says "bereit", waits for a
// line on its input, then changes and saves the first site N times (its notes become TEXT and
// the round's number) and says "fertig" with the number of failed saves. With "typ NAME" it
// says "bereit", waits for a line, then adds the device type NAME in the type editor and closes
// it (which saves the library) and says "fertig". With "notiz" it says "bereit", then for each
// line on its input makes that line the first site's notes, saves and says "gespeichert". With
// "umbenennen NAME" it says "bereit", waits for a line, renames the first site to NAME, saves
// (its file follows the name) and says "fertig". With "bearbeiten" it changes the first site
// (without saving), says "geändert", waits for a line, saves, says "gespeichert" and runs on.
// With "ports N" it sets the port count of the first device type to N in the type editor opened
// through the window's command, says "geändert" and runs until it is killed. With "knoten ALT
// NEU" it renames the node named ALT to NEU, saves and says "fertig" with the number of failed
// saves. A save that finds the file saved elsewhere merges, deciding every conflict for its own
// side.
#include "mainwindow/autosave.h"
#include "mainwindow/mainform.h"
#include "mainwindow/savemerge.h"
#include "prompts/silentprompts.h"
#include "storage/paths.h"
#include "storage/workspace.h"
#include "typeeditor/typesform.h"

#include <QLineEdit>
#include <QSpinBox>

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

    if (mode == "notiz") {
        std::puts("bereit");
        std::fflush(stdout);
        char line[256];
        while (std::fgets(line, sizeof line, stdin)) {
            site->Notes = QString::fromLocal8Bit(line).trimmed();
            form.NodeChanged(site);
            std::puts(form.SaveModifiedSites() ? "gespeichert" : "fehlgeschlagen");
            std::fflush(stdout);
        }
        return 0;
    }

    if (mode == "umbenennen" && argc > 3) {
        std::puts("bereit");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 4;
        site->Name = QString::fromLocal8Bit(argv[3]);
        form.NodeChanged(site);
        std::puts(form.SaveModifiedSites() ? "fertig" : "fehlgeschlagen");
        std::fflush(stdout);
        return 0;
    }

    if (mode == "bearbeiten") {
        site->Notes = QStringLiteral("in Arbeit");
        form.NodeChanged(site);
        std::puts("geändert");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 4;
        std::puts(form.SaveModifiedSites() ? "gespeichert" : "fehlgeschlagen");
        std::fflush(stdout);
        return app.exec();
    }

    if (mode == "ports" && argc > 3) {
        const int ports = std::atoi(argv[3]);
        form.SetTypeEditor([&](TWorkspace& ws) {
            TTypesForm editor(ws, prompts, &form);
            editor.PortsSpin()->setValue(ports);
            editor.CloseQuery();
            return editor.Result();
        });
        form.TypesClick();
        std::puts("geändert");
        std::fflush(stdout);
        return app.exec();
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

    if (mode == "knoten" && argc > 4) {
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
