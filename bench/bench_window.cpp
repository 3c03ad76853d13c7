// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's device and rack views: filling the port table of a 96-port device, showing
// that device (editor rows, front, table) and repainting a full 42-unit rack at 1000 × 800.
#include "bench/benchapp.h"

#include "mainwindow/devicearea.h"
#include "mainwindow/mainform.h"
#include "mainwindow/rackbox.h"
#include "model/paths.h"
#include "model/workspace.h"
#include "prompts/silentprompts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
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

// ShowNode of a 96-port device (after the other one), with the removal of the rows it replaces and the layout and
// painting of the window that follow it.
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

} // namespace
