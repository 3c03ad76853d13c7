// SPDX-License-Identifier: GPL-3.0-or-later
// Following others' saves on a slow share: a look over a data folder of 200 site files, each
// stat 5 ms late (through the look's file seam), ten of them changed elsewhere and reloaded. The
// window thread must stay free for input all along: the longest time it was busy at a stretch
// is the counter "longest_busy_ms" (at most 16 ms wanted), taken as the largest gap between two
// turns of its event loop.
#include "bench/benchapp.h"

#include "mainwindow/mainform.h"
#include "mainwindow/sharedfolder.h"
#include "prompts/silentprompts.h"
#include "storage/folderwatch.h"
#include "storage/paths.h"
#include "storage/workspace.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

class TSlowSeam : public TFileSeam {
public:
    std::optional<TFileIdentity> Stat(const QString& file) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return TFileSeam::Stat(file);
    }
};

void WriteSite(const QString& folder, int i, const QString& notes)
{
    TSite s;
    s.Id = u"bench-site-%1"_s.arg(i);
    s.Name = u"Standort %1"_s.arg(i, 3, 10, QChar(u'0'));
    s.Notes = notes;
    auto* b = s.AddChild(std::make_unique<TBuilding>());
    b->Name = u"Haus"_s;
    auto* rack = b->AddChild(std::make_unique<TRack>());
    rack->Name = u"R1"_s;
    for (int d = 0; d < 4; ++d) {
        auto* p = rack->AddChild(std::make_unique<TPatchPanel>());
        p->Name = u"PP%1"_s.arg(d + 1);
        p->PosHE = d + 1;
        p->SetPortCount(24);
    }
    TWorkspace::WriteSiteFile(&s, QDir(folder).filePath(s.Name + TWorkspace::kSiteExt));
}

void BM_FolderLook200Slow(benchmark::State& state)
{
    EnsureGui();
    QTemporaryDir home;
    const TPaths paths = TPaths::ForHome(home.path());
    const QString folder = QDir(home.path()).filePath(u"Documents/Rangiro/Standorte"_s);
    QDir().mkpath(folder);
    for (int i = 0; i < 200; ++i)
        WriteSite(folder, i, u"anfangs"_s);
    TSilentPrompts prompts;
    TMainForm form(paths, prompts);
    TSharedFolder& shared = form.SharedFolder();
    shared.SetWatcherEnabled(false);
    shared.SetPollInterval(3600 * 1000);
    shared.SetSeam(std::make_shared<TSlowSeam>());
    form.show();
    form.SelectNode(form.Workspace().Root()->Child(0));
    // The look the window's activation started ends first.
    while (shared.Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    bool applied = false;
    QObject::connect(&shared, &TSharedFolder::Applied, [&] { applied = true; });
    qint64 longest = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (int i = 0; i < 200; i += 20) // ten sites saved elsewhere
            WriteSite(folder, i, u"Runde %1"_s.arg(round));
        QCoreApplication::processEvents();
        state.ResumeTiming();

        applied = false;
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.restart();
        });
        tick.start();
        shared.LookNow();
        while (!applied || shared.Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        longest = std::max(longest, gap.nsecsElapsed());
    }
    const auto* first = static_cast<TSite*>(form.Workspace().Root()->Child(0));
    if (first->Notes != u"Runde %1"_s.arg(round))
        state.SkipWithError("the sites changed elsewhere were not reloaded");
    state.counters["longest_busy_ms"] = static_cast<double>(longest) / 1e6;
    state.counters["sites"] = form.Workspace().Root()->ChildCount();
}
BENCHMARK(BM_FolderLook200Slow)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
