// SPDX-License-Identifier: GPL-3.0-or-later
// The floor plan editor on a 9600 × 6784 plan (stored at 6000 px) with 500 placed outlets:
// repainting the 1400 × 900 plan box fitted and at zoom 4, one marker drag step, loading the plan
// with "Grundriss laden…", and refilling the outlet list of a building with 5,000 outlets on one
// keystroke in the search field.
#include "bench/benchapp.h"
#include "draw/images.h"
#include "mainwindow/actions.h"
#include "mainwindow/floorview.h"
#include "mainwindow/mainform.h"
#include "mainwindow/outletlist.h"
#include "prompts/prompts.h"
#include "storage/paths.h"
#include "storage/workspace.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QPainter>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <map>

#include <memory>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Answers the file dialog with the prepared file; everything else with its default.
class TBenchPrompts : public TPrompts {
public:
    QString File;
    void ShowMessage(const QString&) override {}
    bool Confirm(const QString&) override { return false; }
    TAnswer AskYesNoCancel(const QString&, TAnswer d) override { return d; }
    bool OpenFile(const QString&, const QString&, QString& fileName) override
    {
        fileName = File;
        return !File.isEmpty();
    }
    bool SaveFile(const QString&, const QString&, const QString&, const QString&, QString&) override
    {
        return false;
    }
    bool ChooseFolder(const QString&, const QString&, QString&) override { return false; }
    bool InputValues(const QString&, const QStringList&, QStringList&) override { return false; }
    void OpenExternal(const QString&) override {}
};

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A W × H architectural-looking plan: walls, doors, a grid, room labels; as PNG.
QByteArray SyntheticPlan(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(QColor(0xDD, 0xE4, 0xEA), 3));
    for (int x = 0; x < w; x += 120)
        p.drawLine(x, 0, x, h);
    for (int y = 0; y < h; y += 120)
        p.drawLine(0, y, w, y);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 24));
    for (int x = 200; x < w - 600; x += 1100)
        for (int y = 200; y < h - 600; y += 900)
            p.drawRect(x, y, 1000, 800);
    QFont f(u"DejaVu Sans"_s);
    f.setPixelSize(60);
    p.setFont(f);
    for (int x = 300, n = 1; x < w - 600; x += 1100)
        for (int y = 500; y < h - 600; y += 900, ++n)
            p.drawText(x, y, u"Büro %1"_s.arg(n));
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// A main window on a fresh home with one more site: building "Bench" whose floor "Plan" holds
// the racks with Outlets copper ports (48 per panel); the first Placed of them lie on the plan.
class TFloorBench {
public:
    TFloorBench(int outlets, int placed, bool withPlan)
    {
        EnsureGui();
        FForm = std::make_unique<TMainForm>(TPaths::ForHome(FHome.path()), FPrompts);
        auto site = std::make_unique<TSite>();
        site->Name = u"Bench"_s;
        auto* b = site->AddChild(std::make_unique<TBuilding>());
        b->Name = u"Haus"_s;
        FFloor = static_cast<TFloor*>(b->AddChild(std::make_unique<TFloor>()));
        FFloor->Name = u"Plan"_s;
        if (withPlan) {
            WritePlan();
            QByteArray data;
            QString ext;
            LoadImageFile(PlanFile(), kPlanDecodeMax, data, ext);
            FFloor->SetPlan(data, ext);
        }
        std::mt19937 rnd(7);
        std::uniform_real_distribution<float> frac(0.02f, 0.98f);
        TDocNode* room = FFloor->AddChild(std::make_unique<TRoom>());
        TDocNode* rack = nullptr;
        int made = 0;
        for (int i = 0; made < outlets; ++i) {
            if (i % 40 == 0) {
                rack = room->AddChild(std::make_unique<TRack>());
                rack->Name = u"R%1"_s.arg(i / 40 + 1);
            }
            auto p = std::make_unique<TPatchPanel>();
            p->Name = u"PP-%1"_s.arg(i + 1, 3, 10, QChar(u'0'));
            p->PosHE = 42 - i % 40;
            p->SetPortCount(std::min(48, outlets - made));
            for (const auto& port : p->Ports()) {
                port->Caption = u"D%1"_s.arg(made + 1);
                port->Target = u"Raum %1"_s.arg(made / 12 + 1);
                if (made < placed) {
                    port->PlanFloor = FFloor->Id;
                    port->PlanX = frac(rnd);
                    port->PlanY = frac(rnd);
                }
                ++made;
            }
            rack->AddChild(std::move(p));
        }
        FForm->Workspace().Root()->AddChild(std::move(site));
        FForm->RefreshTree(FFloor);
        FForm->show();
        SizePlanBox(1400, 900);
    }

    // Resizes the window until the plan box is W × H.
    void SizePlanBox(int w, int h)
    {
        QSize win(1440 + 800, 880 + 200);
        for (int i = 0; i < 3; ++i) {
            FForm->resize(win);
            QApplication::processEvents();
            const QSize box = View().PlanBox()->size();
            win += QSize(w - box.width(), h - box.height());
        }
    }

    static QString PlanFile()
    {
        static QTemporaryDir dir;
        return QDir(dir.path()).filePath(u"plan9600.png"_s);
    }
    static void WritePlan()
    {
        if (QFile::exists(PlanFile()))
            return;
        QFile f(PlanFile());
        f.open(QIODevice::WriteOnly);
        f.write(SyntheticPlan(9600, 6784));
    }

    TFloorView& View() const { return *FForm->FloorView(); }
    TMainForm& Form() const { return *FForm; }
    TFloor* Floor() const { return FFloor; }
    TBenchPrompts& Prompts() { return FPrompts; }

    // One paint of the whole plan box into an image of its size.
    void Paint(QImage& target)
    {
        QPainter p(&target);
        View().PaintPlan(p, target.rect());
    }

private:
    QTemporaryDir FHome;
    TBenchPrompts FPrompts;
    std::unique_ptr<TMainForm> FForm;
    TFloor* FFloor = nullptr;
};

// Paints until the plan is drawn from its sharp copy, which is built on a worker.
void PaintSharp(TFloorBench& b, QImage& target)
{
    for (;;) {
        b.Paint(target);
        if (b.View().ScaledPlan().Sharp())
            return;
        while (b.View().ScaledPlan().Building())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void BM_PlanRepaint(benchmark::State& state, float zoom)
{
    TFloorBench b(504, 500, true);
    TFloorView& v = b.View();
    const QSize box = v.PlanBox()->size();
    if (zoom > 0) {
        // Zoomed about the middle of the plan.
        const QImage* img = PlanBitmap(b.Floor());
        v.SetZoomPan(zoom, static_cast<float>(box.width() / 2.0 - img->width() / 2.0 * zoom),
                     static_cast<float>(box.height() / 2.0 - img->height() / 2.0 * zoom));
    }
    QImage target(box, QImage::Format_ARGB32_Premultiplied);
    PaintSharp(b, target); // the first paints decode the plan and scale the copy
    for (auto _ : state)
        b.Paint(target);
    state.counters["box_w"] = box.width();
    state.counters["box_h"] = box.height();
    state.counters["plan_w"] = PlanBitmap(b.Floor())->width();
    state.counters["outlets"] = static_cast<double>(PortsOnFloor(b.Floor()).size());
    state.counters["zoom"] = v.Zoom();
    state.counters["sharp"] = v.ScaledPlan().Sharp();
}
BENCHMARK_CAPTURE(BM_PlanRepaint, fitted, 0.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlanRepaint, zoom4, 4.0f)->Unit(benchmark::kMillisecond);

// A wheel notch up to the next frame, which shows the copy at hand transformed. Between notches
// (untimed) the sharp copy for the new zoom arrives, as it does while the user turns the wheel.
void BM_PlanWheelNotch(benchmark::State& state)
{
    TFloorBench b(504, 500, true);
    TFloorView& v = b.View();
    QImage target(v.PlanBox()->size(), QImage::Format_ARGB32_Premultiplied);
    PaintSharp(b, target);
    const QPointF m(700, 450);
    int i = 0;
    for (auto _ : state) {
        v.PlanWheel(i++ % 2 ? -120 : 120, m);
        b.Paint(target);
        state.PauseTiming();
        PaintSharp(b, target);
        state.ResumeTiming();
    }
    state.counters["outlets"] = static_cast<double>(PortsOnFloor(b.Floor()).size());
}
BENCHMARK(BM_PlanWheelNotch)->Unit(benchmark::kMillisecond);

// One pointer move while dragging a marker, and the repaint it causes.
void BM_MarkerDrag(benchmark::State& state)
{
    TFloorBench b(504, 500, true);
    TFloorView& v = b.View();
    QImage target(v.PlanBox()->size(), QImage::Format_ARGB32_Premultiplied);
    b.Paint(target);
    const TPort* port = nullptr;
    for (const TPortRef& r : PortsOnFloor(b.Floor()))
        port = r.Port;
    const QRectF rect = v.PlanImageRect();
    const QPointF start(rect.left() + port->PlanX * rect.width(),
                        rect.top() + port->PlanY * rect.height());
    v.PlanPress(Qt::LeftButton, false, start);
    int i = 0;
    for (auto _ : state) {
        ++i;
        v.PlanMove(start + QPointF(i % 50, (i / 50) % 50));
        b.Paint(target);
    }
    v.PlanRelease();
}
BENCHMARK(BM_MarkerDrag)->Unit(benchmark::kMillisecond);

// One keystroke in the search field: the list of 5,000 outlets is refilled.
void BM_FillOutletList(benchmark::State& state)
{
    TFloorBench b(5000, 1000, false);
    QLineEdit* search = b.View().OutletList()->Search();
    const QString texts[] = {u"port 1"_s, u"port 12"_s, u"pp-0"_s, QString()};
    int i = 0;
    for (auto _ : state)
        search->setText(texts[i++ % 4]);
}
BENCHMARK(BM_FillOutletList)->Unit(benchmark::kMillisecond);

// "Grundriss laden…" with a 9600 × 6784 file up to the first paint: the CPU of all threads, and
// the longest stretch the window thread was busy (the longest gap between two events handled
// on it, seen by a 5-ms timer, which costs less CPU than a faster one and still resolves the
// 50-ms goal) from the command to the first paint.
void BM_LoadPlan(benchmark::State& state)
{
    TFloorBench b(48, 0, false);
    TFloorBench::WritePlan();
    // RANGIRO_PLAN_FILE loads a picture of one's own instead of the synthetic plan.
    const QString own = qEnvironmentVariable("RANGIRO_PLAN_FILE");
    b.Prompts().File = own.isEmpty() ? TFloorBench::PlanFile() : own;
    QAction* load = b.Form().Actions().Find(u"loadPlan"_s);
    QImage target(b.View().PlanBox()->size(), QImage::Format_ARGB32_Premultiplied);
    double maxGap = 0;
    double maxGapCpu = 0;
    double windowCpu = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 gap = 0;
        double lastCpu = ThreadCpuMs();
        double gapCpu = 0; // of the window thread within one gap: tells work from waiting for a core
        const auto seen = [&] {
            const qint64 now = clock.nsecsElapsed();
            const double cpu = ThreadCpuMs();
            gap = std::max(gap, now - last);
            gapCpu = std::max(gapCpu, cpu - lastCpu);
            last = now;
            lastCpu = cpu;
        };
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, seen);
        const double cpu0 = ThreadCpuMs();
        clock.start();
        tick.start();
        load->trigger();
        seen();
        // The picture is read on a worker; the window thread only waits for events here.
        while (b.View().PlanLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        b.Paint(target);
        seen();
        tick.stop();
        windowCpu = std::max(windowCpu, ThreadCpuMs() - cpu0);
        maxGap = std::max(maxGap, gap / 1e6);
        maxGapCpu = std::max(maxGapCpu, gapCpu);
        // The sharp copy the first paint asked for is no part of the next load.
        state.PauseTiming();
        while (b.View().ScaledPlan().Building())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.ResumeTiming();
    }
    state.counters["max_gap_ms"] = maxGap;
    state.counters["max_gap_cpu_ms"] = maxGapCpu;
    state.counters["window_cpu_ms"] = windowCpu;
}
BENCHMARK(BM_LoadPlan)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The steps of a plan load one by one, on this thread, for each PNG of the folder in
// RANGIRO_PLAN_DIR (the synthetic plan without it): the scaled read the loader used before, the
// whole read, the area average to 6000 px, Qt's smooth scale for comparison and the PNG encode.
// Prints one line per file to stderr; the counters are the sums in ms of process CPU.
void BM_PlanSteps(benchmark::State& state)
{
    EnsureGui();
    SetDecodeLimitMB(DecodeLimitMB()); // the program's allocation limit, not Qt's default
    QStringList files;
    const QString dir = qEnvironmentVariable("RANGIRO_PLAN_DIR");
    if (dir.isEmpty()) {
        TFloorBench::WritePlan();
        files << TFloorBench::PlanFile();
    } else {
        for (const QString& n : QDir(dir).entryList({u"*.png"_s}, QDir::Files, QDir::Name))
            files << QDir(dir).filePath(n);
    }
    std::map<std::string, double> total;
    for (auto _ : state) {
        total.clear();
        for (const QString& fn : files) {
            QFile f(fn);
            f.open(QIODevice::ReadOnly);
            const QByteArray bytes = f.readAll();
            std::map<std::string, double> t;
            // Process CPU: Qt's smooth scale works on a thread pool.
            const auto timed = [&t](const char* step, const auto& work) {
                const double c0 = ProcessCpuMs();
                work();
                t[step] = ProcessCpuMs() - c0;
            };
            QImage scaledRead, whole, area;
            QSize size;
            timed("scaled_read", [&] {
                QBuffer b;
                b.setData(bytes);
                b.open(QIODevice::ReadOnly);
                QImageReader r(&b, "png");
                const QSize s = r.size();
                const double k = double(kPlanDecodeMax) / std::max(s.width(), s.height());
                size = QSize(qRound(s.width() * k), qRound(s.height() * k));
                r.setScaledSize(size);
                scaledRead = r.read();
            });
            QImage loaded;
            timed("decode_image", [&] { loaded = DecodeImage(bytes, kPlanDecodeMax).Image; });
            timed("read", [&] { whole.loadFromData(bytes, "PNG"); });
            timed("area", [&] { area = AreaScaled(whole, size); });
            timed("smooth", [&] {
                benchmark::DoNotOptimize(
                    whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            });
            QByteArray png;
            timed("encode", [&] {
                QBuffer b(&png);
                b.open(QIODevice::WriteOnly);
                QImageWriter w(&b, "png");
                w.setQuality(45);
                w.write(area);
            });
            QByteArray stored;
            QString ext;
            timed("load_file", [&] { LoadImageFile(fn, kPlanDecodeMax, stored, ext); });
            std::fprintf(
                stderr,
                "%s %dx%d fmt %d: scaled read %.0f | read %.0f area %.0f (smooth %.0f) "
                "| DecodeImage %.0f | Qt encode %.0f ms, %lld bytes | LoadImageFile %.0f ms, "
                "%lld bytes\n",
                qPrintable(QFileInfo(fn).fileName().left(12)), whole.width(), whole.height(),
                int(whole.format()), t["scaled_read"], t["read"], t["area"], t["smooth"],
                t["decode_image"], t["encode"], static_cast<long long>(png.size()), t["load_file"],
                static_cast<long long>(stored.size()));
            for (const auto& [k, v] : t)
                total[k] += v;
        }
    }
    for (const auto& [k, v] : total)
        state.counters[k + "_ms"] = v;
}
BENCHMARK(BM_PlanSteps)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
