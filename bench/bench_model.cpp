// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving a data folder of 20 sites with 5,000 ports each, against the floor of only
// inflating the same ZIP entries without parsing them; loading on one thread and on all; the
// time per port for folders of 25,000 to 200,000 ports; saving one site against the floor of
// only building and writing its container; the resident memory a loaded folder costs.
#include "model/devicetype.h"
#include "storage/jsonio.h"
#include "storage/jsonwrite.h"
#include "storage/safefile.h"
#include "storage/sitemerge.h"
#include "storage/undohistory.h"
#include "storage/workspace.h"
#include "storage/zipfile.h"

#include "tests/common/memorymark.h"

#include "benchchild.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <map>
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

std::unique_ptr<TSite> MakeSite(int index, std::mt19937& rnd, bool pictures = true)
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
            if (pictures)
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

// Ten device types of 48 ports in the program's library, which MakeSite draws from.
void FillTypes(std::mt19937& rnd, bool pictures)
{
    TypeLibrary().Clear();
    for (int t = 0; t < 10; ++t) {
        auto type = std::make_unique<TDeviceType>();
        type->Name = u"Typ %1"_s.arg(t);
        type->Kind = t % 3 == 0 ? pkSwitch : pkCopper;
        type->PortCount = 48;
        if (pictures)
            type->SetImage(PictureBytes(rnd, 200'000), u".png"_s);
        TypeLibrary().Add(std::move(type));
    }
}

// The generated data folder, made once per run.
struct TBenchFolder {
    QTemporaryDir Dir;
    QString Folder;
    // Sites of 5,000 ports each; without pictures for the scaling and memory figures.
    explicit TBenchFolder(int sites = kSites, bool pictures = true, const QString& folder = {})
    {
        Folder = folder.isEmpty() ? QDir(Dir.path()).filePath(u"Daten"_s) : folder;
        std::mt19937 rnd(42);
        FillTypes(rnd, pictures);
        TWorkspace ws;
        ws.SetFolder(Folder);
        for (int i = 0; i < sites; ++i)
            ws.AddSite(MakeSite(i, rnd, pictures));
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

// For profiling outside the benchmarks: `rangiro-bench --bench-child make-folder <new folder>`.
const bool kMakeFolderChild =
    RegisterBenchChild("make-folder", [](const std::vector<std::string>& args) {
        if (args.size() != 1 || QDir(QString::fromStdString(args[0])).exists())
            return std::vector<double>();
        TBenchFolder data(kSites, true, QString::fromStdString(args[0]));
        return std::vector<double>{static_cast<double>(kSites * kPortsPerSite)};
    });

// Without pictures, kPortsPerSite ports per site.
TBenchFolder& PlainData(int sites)
{
    static std::map<int, std::unique_ptr<TBenchFolder>> folders;
    auto& f = folders[sites];
    if (!f)
        f = std::make_unique<TBenchFolder>(sites, false);
    return *f;
}

// Argument: the number of threads (0: as many as the machine has).
void BM_LoadFolder(benchmark::State& state)
{
    const QString folder = Data().Folder;
    TWorkspace ws;
    if (state.range(0) > 0)
        ws.SetLoadThreads(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        QStringList errors;
        ws.LoadFolder(folder, &errors, false);
        if (!errors.isEmpty() || ws.Root()->ChildCount() != kSites)
            state.SkipWithError("folder did not load");
    }
    state.counters["ports"] = kSites * kPortsPerSite;
    state.counters["threads"] = ws.LoadThreads();
}
// The CPU column counts every thread of the process: on a loaded machine the wall time of the
// parallel load says little, the CPU time beside it shows what the threads cost together.
BENCHMARK(BM_LoadFolder)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

double Seconds(clockid_t clock)
{
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// In a new process: loads the folder on the given number of threads (0: all) and gives the
// wall and CPU seconds of the load alone.
const bool kLoadChild = RegisterBenchChild("load-folder", [](const std::vector<std::string>& args) {
    if (args.size() != 2)
        return std::vector<double>();
    TWorkspace ws;
    if (const int threads = std::stoi(args[1]); threads > 0)
        ws.SetLoadThreads(static_cast<unsigned>(threads));
    QStringList errors;
    const double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    ws.LoadFolder(QString::fromStdString(args[0]), &errors, false);
    const double wallEnd = Seconds(CLOCK_MONOTONIC), cpuEnd = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    if (!errors.isEmpty() || ws.Root()->ChildCount() != kSites)
        return std::vector<double>();
    return std::vector<double>{wallEnd - wall, cpuEnd - cpu, static_cast<double>(ws.LoadThreads())};
});

// What the user waits for at start-up: the load in a program that has just begun, where all the
// memory the sites take is touched for the first time. In the loop above the process keeps the
// previous round's memory and one thread reuses it, while the other threads' memory is given
// back to the system when their sites are freed and must be touched anew. The time column is
// the child's wall time of the load; cpu_ms is the CPU time of all its threads.
void BM_LoadFolderAtStart(benchmark::State& state)
{
    const std::string folder = Data().Folder.toStdString();
    double cpu = 0, threads = 0;
    for (auto _ : state) {
        const std::vector<double> f =
            RunInBenchChild("load-folder", {folder, std::to_string(state.range(0))});
        if (f.size() != 3) {
            state.SkipWithError("the child process did not load the folder");
            break;
        }
        state.SetIterationTime(f[0]);
        cpu += f[1];
        threads = f[2];
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["threads"] = threads;
}
BENCHMARK(BM_LoadFolderAtStart)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();

// Argument: ports in the folder. Reports the time per port, which must not grow with the size.
void BM_LoadFolderScaling(benchmark::State& state)
{
    const int sites = static_cast<int>(state.range(0) / kPortsPerSite);
    const QString folder = PlainData(sites).Folder;
    TWorkspace ws;
    ws.SetLoadThreads(1);
    for (auto _ : state) {
        QStringList errors;
        ws.LoadFolder(folder, &errors, false);
        if (!errors.isEmpty() || ws.Root()->ChildCount() != sites)
            state.SkipWithError("folder did not load");
    }
    state.counters["ns_per_port"] = benchmark::Counter(
        static_cast<double>(state.range(0)) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadFolderScaling)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Resident memory (VmRSS from /proc, freed heap returned with malloc_trim before each reading)
// that a workspace holding 100,000 loaded ports without pictures adds to the process, and the
// peak (VmHWM) while loading.
void BM_MemoryAfterLoading100kPorts(benchmark::State& state)
{
    const QString folder = PlainData(20).Folder;
    double held = 0, peak = 0;
    for (auto _ : state) {
        {
            TWorkspace warm; // the library and Qt's own first-use allocations
            warm.LoadFolder(folder, nullptr, false);
        }
        const TMemoryMark mark;
        TWorkspace ws;
        ws.LoadFolder(folder, nullptr, false);
        held = mark.HeldMB();
        peak = mark.PeakMB();
        benchmark::DoNotOptimize(ws.Root()->ChildCount());
    }
    state.counters["held_MB"] = held;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_MemoryAfterLoading100kPorts)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// One site of 5,000 ports with 6 MB of plans and the pictures of its device types.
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
BENCHMARK(BM_SaveSite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of saving that site: the same entries (pictures stored, the finished JSON text
// deflated) put into a container and written with one fsync, without building the text.
void BM_SaveFloor(benchmark::State& state)
{
    TWorkspace ws;
    ws.LoadFolder(Data().Folder, nullptr, false);
    auto* site = static_cast<TSite*>(ws.Root()->Child(0));
    const QByteArray text = TWorkspace::SiteDocument(site);
    std::vector<std::pair<QString, QByteArray>> pictures;
    for (TDeviceType* t : CollectUsedTypes(site))
        if (t->HasImage())
            pictures.emplace_back(t->ImageFileName(), t->ImageData);
    ForEachNode(site, [&](TDocNode* n) {
        if (n->NodeType() == ntFloor && static_cast<TFloor*>(n)->HasPlan())
            pictures.emplace_back(static_cast<TFloor*>(n)->PlanEntryName(),
                                  static_cast<TFloor*>(n)->PlanData);
    });
    const QString file = QDir(Data().Folder).filePath(u"floor.bin"_s);
    qint64 bytes = 0;
    for (auto _ : state) {
        TZipWriter zip;
        for (const auto& [name, data] : pictures)
            zip.AddStored(name, data);
        zip.AddDeflated(u"site.json"_s, text);
        const QByteArray all = zip.Finish();
        bytes = all.size();
        WriteFileAtomically(file, all);
    }
    QFile::remove(file);
    state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_SaveFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A site of kPortsPerSite ports with its plans, alone under a project, and its first device.
struct TEditSite {
    TProject Root;
    TSite* Site = nullptr;
    TPatchPanel* Panel = nullptr;
    TEditSite()
    {
        std::mt19937 rnd(7);
        FillTypes(rnd, false);
        Site = Root.AddChild(MakeSite(0, rnd));
        ForEachNode(Site, [&](TDocNode* n) {
            if (!Panel && n->NodeType() == ntPanel)
                Panel = static_cast<TPatchPanel*>(n);
        });
    }
    ~TEditSite() { TypeLibrary().Clear(); }
};

// What the history adds to one keystroke in the device's name field, recorded as the window
// records it: the field's step, extended while the user types on. Argument 0: without the
// history; 1: with it as the window keeps it (snapshot when the step ends); 2: with a snapshot
// on every keystroke.
void BM_EditWithHistory(benchmark::State& state)
{
    TEditSite data;
    TUndoHistory history;
    history.DeferSnapshots(state.range(0) == 1);
    history.Baseline(*data.Site);
    const QString key = data.Panel->Id + u"/Name"_s;
    int i = 0;
    for (auto _ : state) {
        if (++i % 20 == 0)
            data.Panel->Name = u"PP"_s;
        data.Panel->Name += QChar(u'a' + i % 26);
        if (state.range(0))
            history.Record(*data.Site, u"Name ändern"_s, data.Panel->Id, key);
        benchmark::DoNotOptimize(data.Panel->Name);
    }
}
BENCHMARK(BM_EditWithHistory)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The focus leaving the field after a few letters: the step ends.
void BM_FieldStepEnd(benchmark::State& state)
{
    TEditSite data;
    TUndoHistory history;
    history.DeferSnapshots(true);
    history.Baseline(*data.Site);
    const QString key = data.Panel->Id + u"/Name"_s;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < 3; ++k) {
            data.Panel->Name += QChar(u'a' + ++i % 26);
            history.Record(*data.Site, u"Name ändern"_s, data.Panel->Id, key);
        }
        state.ResumeTiming();
        history.EndMerge();
    }
}
BENCHMARK(BM_FieldStepEnd)->Unit(benchmark::kMillisecond);

// A command that is a step of its own (a port's caption entered in the table). Argument 0:
// without the history; 1: with it.
void BM_CommandWithHistory(benchmark::State& state)
{
    TEditSite data;
    TUndoHistory history;
    history.Baseline(*data.Site);
    int i = 0;
    for (auto _ : state) {
        data.Panel->Port(0)->Caption = QString::number(++i);
        if (state.range(0))
            history.Record(*data.Site, u"Port bearbeiten"_s, data.Panel->Id);
        benchmark::DoNotOptimize(data.Panel->Port(0)->Caption);
    }
}
BENCHMARK(BM_CommandWithHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Taking back one step of a 5,000-port site.
void BM_UndoStep(benchmark::State& state)
{
    TEditSite data;
    TUndoHistory history;
    history.Baseline(*data.Site);
    data.Site->Name = u"geändert"_s;
    history.Record(*data.Site, u"Name ändern"_s, data.Site->Id);
    for (auto _ : state) {
        history.Undo(&data.Root);
        state.PauseTiming();
        history.Redo(&data.Root);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoStep)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The parts of one undo snapshot of a 5,000-port site. Argument 0: writing its JSON text;
// 1: deflating that text as the history does; 2: the whole snapshot.
void BM_SnapshotParts(benchmark::State& state)
{
    TEditSite data;
    TJsonText first;
    data.Site->WriteJson(first);
    const QByteArray text = first.Take();
    qsizetype packed = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            TJsonText out;
            data.Site->WriteJson(out);
            benchmark::DoNotOptimize(out.Take());
        } else if (state.range(0) == 1) {
            packed = qCompress(text, 1).size();
        } else {
            packed = TakeSnapshot(*data.Site)->Packed.size();
        }
    }
    state.counters["textKB"] = static_cast<double>(text.size()) / 1024;
    if (packed)
        state.counters["packedKB"] = static_cast<double>(packed) / 1024;
}
BENCHMARK(BM_SnapshotParts)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The "site.json" text saving writes for a 5,000-port site, without the container.
void BM_SiteDocument(benchmark::State& state)
{
    TEditSite data;
    qsizetype size = 0;
    for (auto _ : state)
        size = TWorkspace::SiteDocument(data.Site).size();
    state.counters["textKB"] = static_cast<double>(size) / 1024;
}
BENCHMARK(BM_SiteDocument)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The site as the same file read twice gives it: the same ids, the plans shared.
std::unique_ptr<TSite> SameSite(const TSite& s)
{
    auto c = std::make_unique<TSite>();
    FromJSON(*c, ToJSON(s));
    ForEachNode(c.get(), [&](TDocNode* n) {
        if (n->NodeType() != ntFloor)
            return;
        const auto* from = static_cast<const TFloor*>(FindById(const_cast<TSite*>(&s), n->Id));
        if (from && from->HasPlan())
            static_cast<TFloor*>(n)->SetPlan(from->PlanData, from->PlanExt);
    });
    return c;
}

// Saving over a colleague's save: one edit on each side of a 5,000-port site merged three
// ways, the conflicts listed and the merged site built (argument 1: with 6 MB of plans).
void BM_MergeSite(benchmark::State& state)
{
    std::mt19937 rnd(11);
    FillTypes(rnd, false);
    const std::unique_ptr<TSite> base = MakeSite(0, rnd, state.range(0) != 0);
    std::unique_ptr<TSite> mine = SameSite(*base), theirs = SameSite(*base);
    std::vector<TPatchPanel*> mp, tp;
    ForEachNode(mine.get(), [&](TDocNode* n) {
        if (n->NodeType() == ntPanel)
            mp.push_back(static_cast<TPatchPanel*>(n));
    });
    ForEachNode(theirs.get(), [&](TDocNode* n) {
        if (n->NodeType() == ntPanel)
            tp.push_back(static_cast<TPatchPanel*>(n));
    });
    mp.front()->Name = u"umbenannt"_s;
    tp.back()->Port(0)->Caption = u"geändert"_s;
    for (auto _ : state) {
        const TSiteMerge merge(*base, *mine, *theirs);
        benchmark::DoNotOptimize(merge.Result());
    }
    TypeLibrary().Clear();
}
BENCHMARK(BM_MergeSite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
