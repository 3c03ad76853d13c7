// SPDX-License-Identifier: GPL-3.0-or-later
// The search window's work per keystroke over a data folder of 100,000 ports (goal: 50 ms), the
// index it builds once, and resolving every Remote text of a site as rangiro-cli trace does.
#include "model/connection.h"
#include "model/search.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSites = 20;
constexpr int kPortsPerSite = 5000;

template <class T> T* Add(TDocNode* parent, const QString& name)
{
    auto n = std::make_unique<T>();
    n->Name = name;
    return parent->AddChild(std::move(n));
}

// Two buildings of two floors, racks of 20 devices: 48-port panels and, every third device, a
// switch; every panel port documented and patched to a switch port.
void AddSite(TProject& root, int index)
{
    auto* site = Add<TSite>(&root, u"Standort %1"_s.arg(index, 2, 10, QChar(u'0')));
    site->ShortName = u"S%1"_s.arg(index);
    std::vector<TRoom*> rooms;
    for (int b = 0; b < 2; ++b) {
        auto* building = Add<TBuilding>(site, u"Gebäude %1"_s.arg(b + 1));
        for (int f = 0; f < 2; ++f)
            rooms.push_back(Add<TRoom>(Add<TFloor>(building, u"Etage %1"_s.arg(f)), u"Technik"_s));
    }
    int ports = 0;
    for (int device = 0; ports < kPortsPerSite; ++device) {
        TRoom* room = rooms[static_cast<size_t>(device / 30) % rooms.size()];
        TRack* rack = room->ChildCount() && room->Child(room->ChildCount() - 1)->ChildCount() < 20
                          ? static_cast<TRack*>(room->Child(room->ChildCount() - 1))
                          : Add<TRack>(room, u"Rack %1"_s.arg(room->ChildCount() + 1));
        const bool isSwitch = device % 3 == 0;
        auto* p = Add<TPatchPanel>(rack, (isSwitch ? u"SW-%1"_s : u"PP-%1"_s).arg(device));
        p->Kind = isSwitch ? pkSwitch : pkCopper;
        p->PosHE = 42 - rack->ChildCount();
        p->SetPortCount(std::min(48, kPortsPerSite - ports));
        for (const auto& port : p->Ports()) {
            if (isSwitch) {
                port->Caption = u"Gi1/0/%1"_s.arg(port->Number);
                port->VLAN = u"%1"_s.arg(10 + device % 5);
                continue;
            }
            port->Caption = u"E.%1-%2"_s.arg(device).arg(port->Number);
            port->Target = u"Büro %1.%2 Dose %3"_s.arg(device % 4)
                               .arg(device % 40, 2, 10, QChar(u'0'))
                               .arg(port->Number % 4 + 1);
            port->Remote = u"SW-%1 Gi1/0/%2"_s.arg(device - device % 3).arg(port->Number);
            port->CableType = u"Cat6A"_s;
            port->Color = u"Blau"_s;
        }
        ports += p->PortCount();
    }
}

struct TBenchTree {
    TProject Root;
    TBenchTree()
    {
        for (int i = 0; i < kSites; ++i)
            AddSite(Root, i);
    }
};

TBenchTree& Tree()
{
    static TBenchTree tree;
    return tree;
}

const TSearchIndex& Index()
{
    static const TSearchIndex index(&Tree().Root);
    return index;
}

void BM_SearchIndexBuild(benchmark::State& state)
{
    Index(); // the tree is generated outside the measurement
    for (auto _ : state) {
        TSearchIndex index(&Tree().Root);
        benchmark::DoNotOptimize(index.EntryCount());
    }
    state.counters["entries"] = Index().EntryCount();
}
BENCHMARK(BM_SearchIndexBuild)->Unit(benchmark::kMillisecond);

// One keystroke: the search and the paths of the (at most 500) hits.
void BM_SearchKeystroke(benchmark::State& state, const char16_t* text)
{
    const QString q = QString::fromUtf16(text);
    const TSearchIndex& index = Index();
    size_t hits = 0;
    for (auto _ : state) {
        const TSearchResult r = index.Find(q);
        hits = r.Hits.size();
        benchmark::DoNotOptimize(r.Hits.data());
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK_CAPTURE(BM_SearchKeystroke, many_hits, u"bü")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, some_hits, u"büro 1.17 dose 2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, few_hits, u"e.100-17")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, no_hit, u"xyz")->Unit(benchmark::kMillisecond);

// Typing "büro 1.17 dose 2" from the second character on: 15 keystrokes per iteration.
void BM_SearchTyping(benchmark::State& state)
{
    const QString word = u"büro 1.17 dose 2"_s;
    const TSearchIndex& index = Index();
    for (auto _ : state)
        for (qsizetype n = 2; n <= word.size(); ++n)
            benchmark::DoNotOptimize(index.Find(word.left(n)).Hits.size());
    state.counters["keys"] = static_cast<double>(word.size() - 1);
}
BENCHMARK(BM_SearchTyping)->Unit(benchmark::kMillisecond);

// Every outlet of one site of 5,000 ports traced, as rangiro-cli trace does.
void BM_TraceSite(benchmark::State& state)
{
    auto* site = static_cast<TSite*>(Tree().Root.Child(0));
    const std::vector<TPortRef> outlets = OutletPorts(site);
    for (auto _ : state) {
        const TConnectionIndex index(site);
        int resolved = 0;
        for (const TPortRef& r : outlets)
            resolved += TracePort(r.Panel, r.Port, index).Remote.Resolved();
        if (resolved != static_cast<int>(outlets.size()))
            state.SkipWithError("not every generated remote text resolved");
    }
    state.counters["ports"] = static_cast<double>(outlets.size());
}
BENCHMARK(BM_TraceSite)->Unit(benchmark::kMillisecond);

} // namespace
