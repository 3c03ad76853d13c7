// SPDX-License-Identifier: GPL-3.0-or-later
// The connection check over a site of 100,000 ports (goal: 200 ms) and painting the utilisation
// window of a site with 2,000 devices at 1440 × 880 (goal: 16 ms).
#include "bench/benchapp.h"

#include "mainwindow/mainform.h"
#include "mainwindow/utilisationwindow.h"
#include "model/connectioncheck.h"
#include "prompts/silentprompts.h"
#include "storage/paths.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

template <class T> T* Add(TDocNode* parent, const QString& name)
{
    auto n = std::make_unique<T>();
    n->Name = name;
    return parent->AddChild(std::move(n));
}

// Racks of 20 devices in rooms of 10 racks: every third device a 48-port switch with interface
// names, the two devices after it panels of half its ports (unless told otherwise) patched to
// its first and second half, written on both sides; every 50th panel port names a device that
// is not there, and every 100th switch port contradicts its panel.
std::unique_ptr<TSite> MakeSite(int ports, int perPanel = 24)
{
    auto site = std::make_unique<TSite>();
    site->Name = u"Groß"_s;
    TDocNode* floor = Add<TFloor>(Add<TBuilding>(site.get(), u"Haus"_s), u"EG"_s);
    TRoom* room = nullptr;
    TRack* rack = nullptr;
    TPatchPanel* sw = nullptr;
    int made = 0;
    for (int device = 0; made < ports; ++device) {
        if (device % 20 == 0) {
            if (device % 200 == 0)
                room = Add<TRoom>(floor, u"Technik %1"_s.arg(device / 200));
            rack = Add<TRack>(room, u"Rack %1"_s.arg(device / 20));
        }
        const bool isSwitch = device % 3 == 0;
        auto* d = Add<TPatchPanel>(rack, (isSwitch ? u"SW-%1"_s : u"PP-%1"_s).arg(device));
        d->Kind = isSwitch ? pkSwitch : pkCopper;
        d->PosHE = 42 - device % 20 * 2;
        d->SetPortCount(std::min(isSwitch ? 2 * perPanel : perPanel, ports - made));
        made += d->PortCount();
        if (isSwitch) {
            sw = d;
            for (const auto& p : d->Ports())
                p->Caption = u"Gi1/0/%1"_s.arg(p->Number);
            continue;
        }
        const int offset = device % 3 == 2 ? perPanel : 0;
        for (const auto& p : d->Ports()) {
            p->Target = u"Dose %1"_s.arg(p->Number);
            const int other = offset + p->Number;
            if (other > sw->PortCount())
                continue;
            p->Remote = p->Number % 50 == 7 ? u"SW-X/%1"_s.arg(p->Number)
                                            : u"%1 Gi1/0/%2"_s.arg(sw->Name).arg(other);
            sw->Port(other - 1)->Remote = u"%1/%2"_s.arg(d->Name).arg(
                other % 100 == 42 ? p->Number % perPanel + 1 : p->Number);
        }
    }
    return site;
}

void BM_CheckConnections100k(benchmark::State& state)
{
    const std::unique_ptr<TSite> site = MakeSite(100000);
    size_t findings = 0;
    for (auto _ : state) {
        const TConnectionCheck check = CheckConnections(site.get());
        findings = check.Findings.size();
        benchmark::DoNotOptimize(check.Findings.data());
    }
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_CheckConnections100k)->Unit(benchmark::kMillisecond);

// The whole window rendered, as a repaint after it was covered.
void BM_UtilisationPaint2000(benchmark::State& state)
{
    EnsureGui();
    QTemporaryDir home;
    TSilentPrompts prompts;
    TMainForm form(TPaths::ForHome(home.path()), prompts);
    const std::unique_ptr<TSite> site = MakeSite(667 * 64, 16); // 2,001 devices
    int devices = 0;
    ForEachNode(site.get(), [&](TDocNode* d) { devices += d->NodeType() == ntPanel; });
    TUtilisationWindow window(form, site.get(), nullptr);
    window.resize(1440, 880);
    window.show();
    QImage target(1440, 880, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        window.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["devices"] = devices;
}
BENCHMARK(BM_UtilisationPaint2000)->Unit(benchmark::kMillisecond);

} // namespace
