// SPDX-License-Identifier: GPL-3.0-or-later
// Port lists of 100,000 ports: written as a workbook and as CSV, and a workbook with a tenth of
// its rows changed compared with the site (the preview's change list built).
#include "model/rack.h"
#include "storage/portimport.h"
#include "storage/portlistfile.h"
#include "storage/xlsxreader.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Times writing, comparing and plainly reading the port list of one generated site. Each benchmark
// builds its own tree with MakeSite before its loop, so neither that nor the temporary folder is
// timed. The exports write the project's first child, the site, to the same path in each
// iteration. The comparison and the row count read a workbook written beforehand, so the row count
// shows how much of the comparison's time goes into reading. kPorts sets the size of the site, and
// the expected number of changes follows from it.
constexpr int kPorts = 100'000;

std::unique_ptr<TProject> MakeSite()
{
    auto root = std::make_unique<TProject>();
    auto* site = root->AddChild(std::make_unique<TSite>());
    site->Name = u"Rechenzentrum"_s;
    auto* building = site->AddChild(std::make_unique<TBuilding>());
    building->Name = u"Gebäude A"_s;
    auto* floor = building->AddChild(std::make_unique<TFloor>());
    floor->Name = u"EG"_s;
    auto* room = floor->AddChild(std::make_unique<TRoom>());
    room->Name = u"Technik"_s;
    int ports = 0, device = 0;
    TRack* rack = nullptr;
    while (ports < kPorts) {
        // Also true for device 0, so rack is set before its first use. Device 40 opens the third
        // rack, R3.
        if (device % 20 == 0) {
            rack = room->AddChild(std::make_unique<TRack>());
            rack->Name = u"R%1"_s.arg(device / 20 + 1);
        }
        auto* d = rack->AddChild(std::make_unique<TPatchPanel>());
        d->Name = u"PP-%1"_s.arg(device);
        d->PosHE = 1 + (device % 20) * 2;
        // The last device takes the remainder: 2083 devices of 48 ports make 99,984, so the next
        // one gets 16 and the loop ends at exactly kPorts.
        d->SetPortCount(std::min(48, kPorts - ports));
        for (const auto& p : d->Ports()) {
            p->Caption = u"E.%1-%2"_s.arg(device).arg(p->Number);
            p->Target = u"Büro %1.%2"_s.arg(device % 7).arg(p->Number);
            p->Remote = u"SW-%1 Gi1/0/%2"_s.arg(device / 2).arg(p->Number);
            // The index runs from 1 to 10 here and from 1 to 11 for the colors, so entry 0 is
            // passed over and the lists need at least 11 and 12 entries.
            p->CableType = CableTypes()[1 + p->Number % 10];
            p->Color = ColorNames()[1 + p->Number % 11];
            p->VLAN = QString::number(10 + p->Number % 5);
        }
        ports += d->PortCount();
        ++device;
    }
    return root;
}

void BM_PortListExportXlsx(benchmark::State& state)
{
    const std::unique_ptr<TProject> root = MakeSite();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Ports.xlsx"_s);
    for (auto _ : state)
        WritePortListXlsx(root->Child(0), file);
    state.counters["ports"] = kPorts;
}
BENCHMARK(BM_PortListExportXlsx)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PortListExportCsv(benchmark::State& state)
{
    const std::unique_ptr<TProject> root = MakeSite();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Ports.csv"_s);
    for (auto _ : state)
        WritePortListCsv(root->Child(0), file);
    state.counters["ports"] = kPorts;
}
BENCHMARK(BM_PortListExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PortListImportXlsxTenthChanged(benchmark::State& state)
{
    const std::unique_ptr<TProject> root = MakeSite();
    TDocNode* site = root->Child(0);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Ports.xlsx"_s);
    // The list holds a changed caption in every tenth port; the site keeps the old ones.
    std::vector<TPortRef> ports;
    CollectPorts(site, ports, QString(), false);
    std::vector<QString> old;
    for (size_t i = 0; i < ports.size(); i += 10) {
        old.push_back(ports[i].Port->Caption);
        ports[i].Port->Caption += u" neu"_s;
    }
    WritePortListXlsx(site, file);
    // k counts the changed ports, so i = 20 takes back old[2]. This must follow the writing of the
    // workbook: done earlier, file and site would hold the same captions.
    for (size_t i = 0, k = 0; i < ports.size(); i += 10, ++k)
        ports[i].Port->Caption = old[k];
    size_t changes = 0;
    for (auto _ : state)
        changes = ComparePortList(site, file, false).Changes.size();
    // 100,000 ports must give 10,000 changes. Any other count marks the run as failed, because its
    // time would stand for different work.
    if (changes != static_cast<size_t>(kPorts / 10))
        state.SkipWithError("the list did not show a tenth of its rows changed");
    state.counters["changes"] = static_cast<double>(changes);
}
BENCHMARK(BM_PortListImportXlsxTenthChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of the import: only reading the workbook's rows, nothing matched.
void BM_PortListReadXlsxRows(benchmark::State& state)
{
    const std::unique_ptr<TProject> root = MakeSite();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Ports.xlsx"_s);
    WritePortListXlsx(root->Child(0), file);
    qint64 rows = 0;
    for (auto _ : state) {
        // Reset for each pass, so the counter shows the rows of one reading and not their sum. The
        // reader is created inside the loop, which puts its construction into the time.
        rows = 0;
        TXlsxReader reader(file);
        reader.ReadRows([&](qint64, const TSheetRow&) { ++rows; });
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_PortListReadXlsxRows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
