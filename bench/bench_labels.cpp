// SPDX-License-Identifier: GPL-3.0-or-later
// 5,000 patch cable labels with QR codes on 12-mm tape: from the tree to the PDF document, as
// the label window's "PDF…" and rangiro-cli labels do it.
#include "bench/benchapp.h"
#include "draw/fonts.h"
#include "print/labeloutput.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// 100 patch panels of 50 ports, each port patched to a port of one of 100 switches.
struct TCableSite {
    TProject Root;
    TSite* Site = nullptr;

    TCableSite()
    {
        Site = Root.AddChild(std::make_unique<TSite>());
        Site->Name = u"Werk Nord"_s;
        auto* rack = Site->AddChild(std::make_unique<TRack>());
        rack->Name = u"R1"_s;
        for (int i = 1; i <= 100; ++i) {
            auto* sw = rack->AddChild(std::make_unique<TPatchPanel>());
            sw->Name = u"SW-%1"_s.arg(i, 3, 10, QLatin1Char('0'));
            sw->Kind = pkSwitch;
            sw->SetPortCount(50);
        }
        for (int i = 1; i <= 100; ++i) {
            auto* pp = rack->AddChild(std::make_unique<TPatchPanel>());
            pp->Name = u"PP-%1"_s.arg(i, 3, 10, QLatin1Char('0'));
            pp->SetPortCount(50);
            for (const auto& port : pp->Ports()) {
                port->Caption = u"E.%1-%2"_s.arg(i).arg(port->Number);
                port->Remote = u"SW-%1/%2"_s.arg(i, 3, 10, QLatin1Char('0')).arg(port->Number);
            }
        }
    }
};

void BM_CableLabelsQrPdf(benchmark::State& state)
{
    EnsureGui();
    RegisterFontSubstitutes();
    TCableSite s;
    TLabelOptions o;
    o.Kind = lkCable;
    o.Tape.TapeMm = 12;
    o.Qr = true;
    qint64 bytes = 0;
    for (auto _ : state) {
        const TLabelSet set = BuildLabelSet(LabelPorts(s.Site, lkCable, false), lkCable);
        const TLabelRun run = LayoutLabels(set, o);
        if (run.Printed != 5000)
            state.SkipWithError("not 5,000 labels");
        const QByteArray pdf = RenderLabelsPdf(set, run, o);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["PDF_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_CableLabelsQrPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
