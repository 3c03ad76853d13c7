// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the device type editor with a few types offscreen into a PNG for the README:
//   cmake --build build/test --target typeeditor-screenshot
//   build/test/tests/typeeditor/typeeditor-screenshot docs/screenshot-types.png
#include "appearance/apptheme.h"
#include "draw/fonts.h"
#include "model/devicetype.h"
#include "prompts/qtprompts.h"
#include "storage/workspace.h"
#include "typeeditor/typesform.h"
#include "tests/common/testpaths.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The library takes ownership; the returned pointer is borrowed and lets the caller go on filling
// in the type once it has been added.
TDeviceType* AddType(const QString& name, const QString& maker, TPanelKind kind, int ports,
                     TRackWidth width, int heightHE)
{
    auto t = std::make_unique<TDeviceType>();
    t->Name = name;
    t->Manufacturer = maker;
    t->Kind = kind;
    t->PortCount = ports;
    t->Width = width;
    t->HeightHE = heightHE;
    return TypeLibrary().Add(std::move(t));
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, whose constructor chooses the platform plugin. A value
    // already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication is constructed, because that removes the options Qt recognises
    // from argc and argv; what remains must be the program name and the output path.
    if (argc != 2) {
        std::fprintf(stderr, "usage: typeeditor-screenshot OUT.png\n");
        return 2;
    }
    RegisterFontSubstitutes();
    ApplySkin(skDark);

    // Declared before the workspace so that it outlives it; the folder is deleted when main
    // returns, on the error paths too.
    QTemporaryDir dir;
    TWorkspace ws;
    ws.SetFolder(dir.path());
    TDeviceType* pp48 =
        AddType(u"Patchpanel Cat6A 48 Port"_s, u"Generic CP-48"_s, pkCopper, 48, rw19, 2);
    QFile picture(TestDataPath(u"images/generic-48-port-copper-patch-panel.front.png"));
    if (!picture.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "front picture missing\n");
        return 1;
    }
    pp48->SetImage(picture.readAll(), u".png"_s);
    pp48->Notes = u"Bild aus der Gerätebibliothek, mit Montagewinkeln"_s;
    AddType(u"Core-Switch 48 Port"_s, u"Beispiel SW-4800"_s, pkSwitch, 52, rw19, 1);
    AddType(u"LWL-Spleißbox LC 24"_s, {}, pkFiber, 24, rw19, 1);
    AddType(u"Kabelmanagement 1 HE"_s, {}, pkCableMgmt, 0, rw19, 1);
    AddType(u"Blindblende 1 HE"_s, {}, pkBlank, 0, rw19, 1);
    AddType(u"Wandverteiler Patchpanel 12 Port"_s, {}, pkCopper, 12, rw10, 1);
    // pp48 is used again below. Sorting reorders the owning pointers, not the types themselves, so
    // it still leads to the same type.
    TypeLibrary().Sort();

    auto site = std::make_unique<TSite>();
    site->Name = u"Hauptsitz"_s;
    TRack* rack = site->AddChild(std::make_unique<TRack>());
    // These devices make pp48 a type in use within the workspace; no name or rack position is set
    // for them.
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<TPatchPanel>();
        p->ApplyType(pp48);
        rack->AddChild(std::move(p));
    }
    ws.AddSite(std::move(site));

    TQtPrompts prompts;
    // Declared after ws and prompts, which it is given, so it is destroyed before them.
    TTypesForm form(ws, prompts);
    form.FillTypeList(pp48);
    form.show();
    // No event loop runs in this program, so the events pending after show() are handled here
    // before the window is grabbed.
    QApplication::processEvents();
    // The format is PNG whatever extension the path has. A failed write returns 1, like a missing
    // picture; wrong usage returns 2.
    if (!form.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
