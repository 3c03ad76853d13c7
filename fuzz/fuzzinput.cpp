// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/fuzzinput.h"

#include "draw/fonts.h"
#include "draw/frontview.h"
#include "draw/planview.h"
#include "draw/rackview.h"
#include "draw/recordcanvas.h"
#include "storage/workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdlib>

#include <unistd.h>

namespace {

// Supplies the fuzz targets with a scratch file for the input, a Qt application object and a walk
// over a site that has been read. ScratchFile fills the path held by ScratchFolder on first use,
// and the exit handler reads the same path to delete the folder. ExerciseSite throws its results
// away, since running the code on the numbers of the site is all it is for.
QString& ScratchFolder()
{
    static QString folder;
    return folder;
}

void RemoveScratchFolder()
{
    // Registered only once the path is set; QDir takes an empty path as the current directory,
    // which would then be deleted.
    QDir(ScratchFolder()).removeRecursively();
}

} // namespace

QString ScratchFile(const QString& name, const uint8_t* data, size_t size)
{
    QString& folder = ScratchFolder();
    if (folder.isEmpty()) {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        // The process id keeps fuzzers running in parallel out of each other's files.
        folder = QDir(base).filePath(QStringLiteral("rangiro-fuzz-%1").arg(::getpid()));
        QDir().mkpath(folder);
        // Registered after the static path was constructed, so at exit it runs before that string
        // is destroyed.
        std::atexit(RemoveScratchFolder);
    }
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    // Truncating keeps the tail of a longer earlier input out of this one.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}

void StartFuzzApplication(bool gui)
{
    // Never destroyed: at exit Qt's own globals are gone before function statics are.
    static QCoreApplication* app = nullptr;
    // The first call decides the kind of application; later calls change nothing, whatever they
    // pass for gui.
    if (app)
        return;
    // Qt keeps referring to argc and argv for the life of the application, so they must be static.
    static int argc = 1;
    static char name[] = "rangiro-fuzz";
    static char* argv[] = {name, nullptr};
    if (gui) {
        // Must be set before the constructor, which picks the platform plugin; offscreen needs no
        // display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QGuiApplication(argc, argv);
        RegisterFontSubstitutes();
    } else {
        app = new QCoreApplication(argc, argv);
    }
}

void ExerciseSite(TSite* site)
{
    TRecordCanvas canvas;
    ForEachNode(site, [&canvas](TDocNode* n) {
        (void)n->DisplayText();
        switch (n->NodeType()) {
        case ntRack: {
            auto* rack = static_cast<TRack*>(n);
            // Screen and print follow different rules for unit height and rail width, so both are
            // run.
            for (bool print : {false, true}) {
                DrawRack(canvas, QRectF(0, 0, 300, 900), rack, print);
                // Clearing after each drawing keeps the recorded calls from piling up over a large
                // site.
                canvas.Clear();
            }
            (void)rack->UsedHE();
            (void)rack->NextFreeHE(1);
            (void)RackHEAt(QRectF(0, 0, 300, 900), rack, QPointF(150, 450));
            for (TPatchPanel* p : rack->SortedPanels())
                (void)rack->HasConflict(p);
            break;
        }
        case ntPanel: {
            auto* p = static_cast<TPatchPanel*>(n);
            DrawPanelFront(canvas, QRectF(0, 0, 483, 44), p, true, 0);
            canvas.Clear();
            for (int i = 0; i < p->PortCount(); ++i)
                (void)PortLabel({p, p->Port(i)});
            break;
        }
        case ntFloor: {
            auto* f = static_cast<TFloor*>(n);
            DrawFloorPlan(canvas, QRectF(0, 0, 800, 600), f, nullptr, true, 6, 8);
            canvas.Clear();
            break;
        }
        default: break;
        }
    });
    (void)site->Clone();
    (void)TWorkspace::SiteDocument(site);
}
