// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving a data folder of 20 sites with 5,000 ports each, against the floor of only
// inflating the same ZIP entries without parsing them.
#include "model/devicetype.h"
#include "model/undohistory.h"
#include "model/workspace.h"
#include "model/zipfile.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <random>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSites = 20;
constexpr int kPortsPerSite = 5000;

// Incompressible bytes of the size of a real picture; the container stores them as they are.
QByteArray PictureBytes(std::mt19937& rnd, int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (char& c : b)
        c = static_cast<char>(rnd());
    return b;
}

std::unique_ptr<TSite> MakeSite(int index, std::mt19937& rnd)
{
    auto site = std::make_unique<TSite>();
    site->Name = u"Standort %1"_s.arg(index, 2, 10, QChar(u'0'));
    site->ShortName = u"S%1"_s.arg(index);
    site->Address = u"Musterstraße %1, 12345 Musterstadt"_s.arg(index);
    std::vector<TFloor*> floors;
    for (int b = 0; b < 2; ++b) {
        auto* building = site->AddChild(std::make_unique<TBuilding>());
        building->Name = u"Gebäude %1"_s.arg(b + 1);
        for (int f = 0; f < 2; ++f) {
            auto* floor = building->AddChild(std::make_unique<TFloor>());
            floor->Name = u"Etage %1"_s.arg(f);
            floor->SetPlan(PictureBytes(rnd, 1'500'000), u".png"_s);
            floors.push_back(floor);
        }
    }
    int ports = 0, device = 0;
    const auto& types = TypeLibrary().Items();
    while (ports < kPortsPerSite) {
        TFloor* floor = floors[static_cast<size_t>(device / 30) % floors.size()];
        auto* room = floor->ChildCount() ? static_cast<TRoom*>(floor->Child(0))
                                         : floor->AddChild(std::make_unique<TRoom>());
        room->Name = u"Technik"_s;
        TRack* rack = nullptr;
        if (room->ChildCount() == 0 || room->Child(room->ChildCount() - 1)->ChildCount() >= 20)
            rack = room->AddChild(std::make_unique<TRack>());
        else
            rack = static_cast<TRack*>(room->Child(room->ChildCount() - 1));
        auto* p = rack->AddChild(std::make_unique<TPatchPanel>());
        p->ApplyType(types[static_cast<size_t>(device) % types.size()].get());
        p->SetPortCount(std::min(48, kPortsPerSite - ports));
        p->Name = u"PP-%1"_s.arg(device);
        p->PosHE = rack->NextFreeHE(1);
        for (const auto& port : p->Ports()) {
            port->Caption = u"E.%1-%2"_s.arg(device).arg(port->Number);
            port->Target = u"Büro %1 Dose %2"_s.arg(device % 40).arg(port->Number % 4 + 1);
            port->Remote = u"SW-%1/%2"_s.arg(device % 3).arg(port->Number);
            port->CableType = u"Cat6A"_s;
            port->Color = u"Blau"_s;
            port->VLAN = u"%1"_s.arg(10 + device % 5);
            if (port->Number % 2) {
                port->PlanFloor = floor->Id;
                port->PlanX = static_cast<float>(rnd() % 100000) / 100000.f;
                port->PlanY = static_cast<float>(rnd() % 100000) / 100000.f;
            }
        }
        ports += p->PortCount();
        ++device;
    }
    return site;
}

// The generated data folder, made once per run.
struct TBenchFolder {
    QTemporaryDir Dir;
    QString Folder;
    TBenchFolder()
    {
        Folder = QDir(Dir.path()).filePath(u"Daten"_s);
        std::mt19937 rnd(42);
        TypeLibrary().Clear();
        for (int t = 0; t < 10; ++t) {
            auto type = std::make_unique<TDeviceType>();
            type->Name = u"Typ %1"_s.arg(t);
            type->Kind = t % 3 == 0 ? pkSwitch : pkCopper;
            type->PortCount = 48;
            type->SetImage(PictureBytes(rnd, 200'000), u".png"_s);
            TypeLibrary().Add(std::move(type));
        }
        TWorkspace ws;
        ws.SetFolder(Folder);
        for (int i = 0; i < kSites; ++i)
            ws.AddSite(MakeSite(i, rnd));
        ws.SaveAll();
        ws.SaveTypes();
        TypeLibrary().Clear();
    }
};

TBenchFolder& Data()
{
    static TBenchFolder data;
    return data;
}

void BM_LoadFolder(benchmark::State& state)
{
    const QString folder = Data().Folder;
    TWorkspace ws;
    for (auto _ : state) {
        QStringList errors;
        ws.LoadFolder(folder, &errors, false);
        if (!errors.isEmpty() || ws.Root()->ChildCount() != kSites)
            state.SkipWithError("folder did not load");
    }
    state.counters["ports"] = kSites * kPortsPerSite;
}
BENCHMARK(BM_LoadFolder)->Unit(benchmark::kMillisecond);

// The floor: open every container and inflate the entries a load reads, without parsing.
void BM_InflateOnly(benchmark::State& state)
{
    const QDir dir(Data().Folder);
    const QStringList files = dir.entryList({u"*.lvsite"_s, u"*.lvtypes"_s}, QDir::Files);
    for (auto _ : state) {
        qint64 bytes = 0;
        for (const QString& name : files) {
            TZipReader zip(dir.filePath(name));
            for (const QString& entry : zip.EntryNames())
                bytes += zip.ReadEntry(entry).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond);

void BM_SaveSite(benchmark::State& state)
{
    TWorkspace ws;
    ws.LoadFolder(Data().Folder, nullptr, false);
    auto* site = static_cast<TSite*>(ws.Root()->Child(0));
    for (auto _ : state) {
        site->Modified = true;
        ws.SaveSite(site);
    }
}
BENCHMARK(BM_SaveSite)->Unit(benchmark::kMillisecond);

// What the history adds to one edit of a 5,000-port site: the snapshot after the change.
void BM_EditWithHistory(benchmark::State& state)
{
    std::mt19937 rnd(7);
    TProject root;
    auto* site = root.AddChild(MakeSite(0, rnd));
    TPatchPanel* panel = nullptr;
    ForEachNode(site, [&](TDocNode* n) {
        if (!panel && n->NodeType() == ntPanel)
            panel = static_cast<TPatchPanel*>(n);
    });
    TUndoHistory history;
    history.Baseline(*site);
    int i = 0;
    for (auto _ : state) {
        panel->Port(0)->Caption = QString::number(++i);
        if (state.range(0))
            history.Record(*site, u"Port bearbeiten"_s, panel->Id);
        benchmark::DoNotOptimize(panel->Port(0)->Caption);
    }
}
BENCHMARK(BM_EditWithHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Taking back one step of a 5,000-port site.
void BM_UndoStep(benchmark::State& state)
{
    std::mt19937 rnd(7);
    TProject root;
    auto* site = root.AddChild(MakeSite(0, rnd));
    TUndoHistory history;
    history.Baseline(*site);
    site->Name = u"geändert"_s;
    history.Record(*site, u"Name ändern"_s, site->Id);
    for (auto _ : state) {
        history.Undo(&root);
        state.PauseTiming();
        history.Redo(&root);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoStep)->Unit(benchmark::kMillisecond);

} // namespace
