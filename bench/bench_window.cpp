// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's device and rack views: filling the port table of a 96-port device, showing
// that device (editor rows, front, table) and repainting a full 42-unit rack at 1000 × 800;
// typing into a device's name and taking it back on a site of more than 5,000 ports.
#include "bench/benchapp.h"

#include "mainwindow/actions.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/mainform.h"
#include "mainwindow/nodeeditor.h"
#include "mainwindow/rackbox.h"
#include "prompts/silentprompts.h"
#include "storage/paths.h"
#include "storage/undohistory.h"
#include "storage/workspace.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A main window on a temporary home with a 42-unit rack of 40 devices under the sample site;
// the 96-port panels at units 1 and 2 have two of three ports filled in every field.
struct TWindowFixture {
    QTemporaryDir Home;
    TSilentPrompts Prompts;
    std::unique_ptr<TMainForm> Form;
    TRack* Rack = nullptr;
    TPatchPanel* Big = nullptr;
    TPatchPanel* Big2 = nullptr; // a second 96-port device with other texts

    TWindowFixture()
    {
        EnsureGui();
        Form = std::make_unique<TMainForm>(TPaths::ForHome(Home.path()), Prompts);
        TDocNode* site = Form->Workspace().Root()->Child(0);
        auto rack = std::make_unique<TRack>();
        rack->Name = u"R-Bench"_s;
        rack->HeightHE = 42;
        Rack = site->AddChild(std::move(rack));
        for (int i = 0; i < 40; ++i) {
            auto p = std::make_unique<TPatchPanel>();
            p->Name = u"Gerät %1"_s.arg(i + 1);
            p->PosHE = i + 1;
            p->Kind = static_cast<TPanelKind>(i % 3);
            p->SetPortCount(i <= 1 ? 96 : 24);
            for (const auto& port : p->Ports()) {
                if (port->Number % 3 == 0)
                    continue;
                port->Caption = u"P%1-%2"_s.arg(i + 1).arg(port->Number, 2, 10, QChar(u'0'));
                port->Target = u"Dose %1.%2"_s.arg(i + 1).arg(port->Number);
                port->Remote = u"SW%1/Gi1/0/%2"_s.arg(i + 1).arg(port->Number);
                port->CableType = u"Cat6A"_s;
                port->Color = u"Blau"_s;
                port->VLAN = u"20"_s;
                port->Notes = u"Büro"_s;
            }
            TPatchPanel* added = Rack->AddChild(std::move(p));
            if (i == 0)
                Big = added;
            else if (i == 1)
                Big2 = added;
        }
        Form->resize(1440, 880);
        Form->show();
        Form->RefreshTree(Big);
        Settle();
    }

    static void Settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Each fill loads the other device, so that every cell gets a new text.
void BM_FillPortGrid96(benchmark::State& state)
{
    TWindowFixture f;
    f.Form->ShowNode(f.Big);
    bool other = false;
    for (auto _ : state) {
        other = !other;
        f.Form->DeviceArea()->FillPortGrid(other ? f.Big2 : f.Big);
    }
}
BENCHMARK(BM_FillPortGrid96)->Unit(benchmark::kMillisecond);

// ShowNode of a 96-port device (after the other one), with the removal of the rows it replaces and
// the layout and painting of the window that follow it.
void BM_ShowNode96(benchmark::State& state)
{
    TWindowFixture f;
    bool other = false;
    for (auto _ : state) {
        other = !other;
        f.Form->ShowNode(other ? f.Big2 : f.Big);
        TWindowFixture::Settle();
    }
}
BENCHMARK(BM_ShowNode96)->Unit(benchmark::kMillisecond);

void BM_RackRepaint42(benchmark::State& state)
{
    TWindowFixture f;
    f.Form->ShowNode(f.Rack);
    TRackBox* box = f.Form->RackBox();
    box->resize(1000, 800);
    QImage target(1000, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        box->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_RackRepaint42)->Unit(benchmark::kMillisecond);

// The fixture's site grown past 5,000 ports by racks of 96-port panels in one of its rooms;
// the fixture's own rack, which stands outside any room, goes.
struct TBigSiteFixture : TWindowFixture {
    TPatchPanel* Edited = nullptr;

    TBigSiteFixture()
    {
        TDocNode* site = Form->Workspace().Root()->Child(0);
        Form->ShowNode(nullptr);
        site->DeleteChild(Rack);
        Rack = nullptr;
        Big = Big2 = nullptr;
        TDocNode* room = nullptr;
        ForEachNode(site, [&](TDocNode* n) {
            if (!room && n->NodeType() == ntRoom)
                room = n;
        });
        int ports = Ports();
        for (int r = 0; ports < 5000; ++r) {
            auto* rack = room->AddChild(std::make_unique<TRack>());
            rack->Name = u"R-Groß %1"_s.arg(r + 1);
            rack->HeightHE = 42;
            for (int i = 0; i < 20 && ports < 5000; ++i) {
                auto* p = rack->AddChild(std::make_unique<TPatchPanel>());
                p->Name = u"PP %1-%2"_s.arg(r + 1).arg(i + 1);
                p->PosHE = i * 2 + 1;
                p->SetPortCount(96);
                for (const auto& port : p->Ports()) {
                    port->Caption = u"E%1.%2-%3"_s.arg(r).arg(i).arg(port->Number);
                    port->Target = u"Büro %1 Dose %2"_s.arg(i).arg(port->Number);
                    port->CableType = u"Cat6A"_s;
                }
                if (!Edited)
                    Edited = p;
                ports += 96;
            }
        }
        // The history starts from the grown site, as after loading it.
        Form->History().Forget(site->Id);
        Form->RefreshTree(Edited);
        Settle();
    }
    int Ports() const
    {
        int ports = 0;
        ForEachNode(Form->Workspace().Root()->Child(0), [&](TDocNode* n) {
            if (n->NodeType() == ntPanel)
                ports += static_cast<TPatchPanel*>(n)->PortCount();
        });
        return ports;
    }
    QLineEdit* NameField() const
    {
        return qobject_cast<QLineEdit*>(Form->Editor()->FieldOf(u"Name"_s));
    }
    static void Key(QWidget* w, int key, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    }
};

// One keystroke in the shown device's name field, through the window's own path (tree text,
// title, front and history), alternately a letter and a backspace. Argument 1: the history as
// the window keeps it; 0: with a snapshot on every keystroke, for comparison.
void BM_WindowKeystroke5000(benchmark::State& state)
{
    TBigSiteFixture f;
    f.Form->History().DeferSnapshots(state.range(0) != 0);
    QLineEdit* edit = f.NameField();
    bool letter = false;
    for (auto _ : state) {
        letter = !letter;
        if (letter)
            TBigSiteFixture::Key(edit, Qt::Key_A, u"a"_s);
        else
            TBigSiteFixture::Key(edit, Qt::Key_Backspace, QString());
        TWindowFixture::Settle();
    }
    if (!f.Form->History().CanUndo())
        state.SkipWithError("the typing was not recorded");
    state.counters["ports"] = f.Ports();
}
BENCHMARK(BM_WindowKeystroke5000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// "Rückgängig" after a typed name, the field's step already ended: the site restored, tree,
// editor and device views rebuilt and painted.
void BM_WindowUndo5000(benchmark::State& state)
{
    TBigSiteFixture f;
    QAction* undo = f.Form->Actions().Find(u"undo"_s);
    for (auto _ : state) {
        state.PauseTiming();
        TBigSiteFixture::Key(f.NameField(), Qt::Key_A, u"a"_s);
        f.Form->History().EndMerge();
        state.ResumeTiming();
        undo->trigger();
        TWindowFixture::Settle();
    }
    if (f.Form->History().CanUndo() || f.Ports() < 5000)
        state.SkipWithError(f.Form->History().CanUndo() ? "undo left a step"
                                                        : "undo restored another site");
    state.counters["ports"] = f.Ports();
}
BENCHMARK(BM_WindowUndo5000)->Unit(benchmark::kMillisecond);

} // namespace
