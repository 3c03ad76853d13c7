// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering the print pages of a generated site into preview bitmaps, turning pages in the preview
// window, the PNG export of a page at 3508 pixels against the floor of encoding a white image of
// that size, the PNG writer's settings, and a 20-page export on one thread and on all cores.
#include "bench/benchapp.h"
#include "draw/images.h"
#include "model/rack.h"
#include "print/pngwriter.h"
#include "print/render.h"
#include "printwindow/exporting.h"
#include "printwindow/pageview.h"
#include "printwindow/previewform.h"
#include "printwindow/printing.h"
#include "prompts/prompts.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <random>

using namespace Qt::StringLiterals;

namespace {

// A 4000 × 3000 floor plan with walls and a grid, as PNG.
QByteArray PlanPng()
{
    QImage img(4000, 3000, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(QColor(0xEE, 0xF2, 0xF6), 2));
    // Both ends are included, which gives 41 vertical and 31 horizontal lines. The last ones lie
    // just past the final pixel column and row, where the 2-pixel pen still reaches into the
    // image.
    for (int x = 0; x <= 4000; x += 100)
        p.drawLine(x, 0, x, 3000);
    for (int y = 0; y <= 3000; y += 100)
        p.drawLine(0, y, 4000, y);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 16));
    p.drawRect(100, 100, 3800, 2800);
    // Seven walls at x = 600 to 3600 split the upper strip into eight rooms; the next loop's five
    // walls make six rooms below. The lines at y = 1300 and 1700 close both strips and leave a
    // corridor between them.
    for (int x = 600; x < 3900; x += 500)
        p.drawLine(x, 100, x, 1300);
    for (int x = 800; x < 3900; x += 700)
        p.drawLine(x, 1700, x, 2900);
    p.drawLine(100, 1300, 3900, 1300);
    p.drawLine(100, 1700, 3900, 1700);
    // The painter has to let go of the image before it is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Site → building → floor (plan, 200 outlets) → room → rack of 48 HE with 40 devices: 39 patch
// panels of 24 ports and one 96-port panel of 4 HE.
struct TBenchSite {
    // Owns the whole tree. The three pointers below only refer to nodes in it and are valid as
    // long as Root keeps those nodes.
    TProject Root;
    TFloor* Floor = nullptr;
    TRack* Rack = nullptr;
    TPatchPanel* Big = nullptr;

    TBenchSite()
    {
        // The fixed seed puts the outlets at the same places in every run, so the times of the
        // floor page stay comparable.
        std::mt19937 rnd(7);
        auto* site = Root.AddChild(std::make_unique<TSite>());
        site->Name = u"Werk Nord"_s;
        auto* building = site->AddChild(std::make_unique<TBuilding>());
        building->Name = u"Halle 3"_s;
        Floor = building->AddChild(std::make_unique<TFloor>());
        Floor->Name = u"Erdgeschoss"_s;
        Floor->SetPlan(PlanPng(), u".png"_s);
        auto* room = Floor->AddChild(std::make_unique<TRoom>());
        room->Name = u"Technik"_s;
        Rack = room->AddChild(std::make_unique<TRack>());
        Rack->Name = u"Rack 1"_s;
        Rack->HeightHE = 48;
        int placed = 0;
        for (int i = 0; i < 39; ++i) {
            auto* p = Rack->AddChild(std::make_unique<TPatchPanel>());
            p->Name = u"PP-%1"_s.arg(i + 1, 2, 10, QLatin1Char('0'));
            p->PosHE = i + 1;
            p->Notes = i % 5 == 0 ? u"Reserve"_s : QString();
            for (const auto& port : p->Ports()) {
                // Leaves every third port empty, shifted by one from panel to panel: port 3 on the
                // first, port 2 on the second. Of 24 ports 16 are filled, so the 200 outlets are
                // used up at the eighth filled port of the thirteenth panel.
                if ((port->Number + i) % 3 == 0)
                    continue;
                port->Caption = u"D%1.%2"_s.arg(i + 1).arg(port->Number);
                port->Target = u"Büro %1 Dose %2"_s.arg(i % 20).arg(port->Number % 4 + 1);
                port->CableType = u"Cat6A"_s;
                port->Color = ColorNames()[static_cast<qsizetype>(1 + (port->Number % 11))];
                if (placed < 200) {
                    port->PlanFloor = Floor->Id;
                    // Gives a fraction from 0 to 0.9999 in each direction, so no outlet reaches 1.
                    // X and Y are drawn in separate statements, which fixes the order in which the
                    // generator's numbers are used.
                    port->PlanX = static_cast<float>(rnd() % 10000) / 10000.f;
                    port->PlanY = static_cast<float>(rnd() % 10000) / 10000.f;
                    ++placed;
                }
            }
        }
        Big = Rack->AddChild(std::make_unique<TPatchPanel>());
        Big->Name = u"PP-96"_s;
        // The small panels take positions 1 to 39, so 40 is the first one not given to any of
        // them.
        Big->PosHE = 40;
        Big->HeightHE = 4;
        Big->SetPortCount(96);
        for (const auto& port : Big->Ports()) {
            port->Caption = u"K.%1"_s.arg(port->Number);
            // Integer division groups the ports by four: ports 4 to 7 share "Raum 1", while ports
            // 1 to 3 fall into "Raum 0".
            port->Target = u"Raum %1"_s.arg(port->Number / 4);
            port->Remote = u"SW-1/%1"_s.arg(port->Number);
            port->CableType = u"Cat6A"_s;
            port->Color = u"Gelb"_s;
            port->VLAN = u"20"_s;
        }
        PlanBitmap(Floor); // decoded once, as the program's cache does
    }
};

// Returns the one site that the page benchmarks share. It is built on the first call and lives
// until the program ends, so node pointers in a TPageDef stay valid. EnsureGui comes first because
// the constructor already paints and decodes images.
TBenchSite& Site()
{
    EnsureGui();
    static TBenchSite site;
    return site;
}

// Maps a benchmark argument to a page: 0 the rack, 1 the 96-port panel, any other value the floor.
// PageName must keep the same order, or results get the wrong label. The first call also builds
// the site, which is why the benchmarks call it ahead of their timed loop.
TPageDef PageOf(int which)
{
    TBenchSite& s = Site();
    switch (which) {
    case 0: return {pgRack, s.Rack, 0};
    case 1: return {pgPanel, s.Big, 0};
    default: return {pgFloor, s.Floor, 0};
    }
}

const char* PageName(int which)
{
    switch (which) {
    case 0: return "rack 40 devices";
    case 1: return "96-port device";
    default: return "floor 200 outlets";
    }
}

void BM_RenderPreview(benchmark::State& state)
{
    const TPageDef page = PageOf(static_cast<int>(state.range(0)));
    state.SetLabel(PageName(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        QImage img = RenderPageBitmap(page, 1, 3, kPreviewWidthPx);
        // constBits reads the pixels without detaching the image, so no copy slips into the time.
        // DoNotOptimize keeps the compiler from dropping the result as unused.
        benchmark::DoNotOptimize(img.constBits());
    }
}
// Both bounds are included, so this registers arguments 0, 1 and 2, one for each page PageOf
// knows.
BENCHMARK(BM_RenderPreview)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Times drawing and encoding together. BM_RenderExportBitmap takes the drawing alone, so the
// difference between the two is roughly the cost of EncodePng on real content.
void BM_PngExportPage(benchmark::State& state)
{
    const TPageDef page = PageOf(static_cast<int>(state.range(0)));
    state.SetLabel(PageName(static_cast<int>(state.range(0))));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray png = EncodePng(RenderPageBitmap(page, 1, 3, kPngExportWidthPx));
        // Overwritten, not added up: the counter shows the size of one file, however many
        // iterations ran.
        bytes = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PngExportPage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Only the drawing of the page at 3508 px into a new bitmap.
void BM_RenderExportBitmap(benchmark::State& state)
{
    const TPageDef page = PageOf(static_cast<int>(state.range(0)));
    state.SetLabel(PageName(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        QImage img = RenderPageBitmap(page, 1, 3, kPngExportWidthPx);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_RenderExportBitmap)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same with Qt's PNG writer at its defaults, as the export was before.
void BM_PngExportPageQtWriter(benchmark::State& state)
{
    const TPageDef page = PageOf(static_cast<int>(state.range(0)));
    state.SetLabel(PageName(static_cast<int>(state.range(0))));
    qint64 bytes = 0;
    for (auto _ : state) {
        // A new array in each iteration, so bytes is the size of one image. It is declared before
        // the buffer that points to it and therefore outlives it.
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        RenderPageBitmap(page, 1, 3, kPngExportWidthPx).save(&buf, "PNG");
        bytes = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PngExportPageQtWriter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The floor: a white 3508 × 2480 page encoded as PNG, nothing drawn.
void BM_PngWhitePage(benchmark::State& state)
{
    EnsureGui();
    // Height of an A4 page in landscape: 3508 * 210 / 297 = 2480.4, rounded to 2480.
    const int h = static_cast<int>(std::nearbyint(kPngExportWidthPx * 210.0 / 297.0));
    qint64 bytes = 0;
    for (auto _ : state) {
        // Allocating and filling the image is timed too, as a page export also needs a new bitmap
        // each time.
        QImage img(kPngExportWidthPx, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        const QByteArray png = EncodePng(img);
        bytes = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PngWhitePage)->Unit(benchmark::kMillisecond);

// Turning between two pages of one kind in the preview: render at 1754 px and paint the view.
class TNoPrompts : public TPrompts {
public:
    // The prompts answer at once instead of opening a dialog, which would halt the benchmark until
    // someone clicked. Questions are declined or get their default answer, and the out parameters
    // stay as the caller set them.
    void ShowMessage(const QString&) override {}
    bool Confirm(const QString&) override { return false; }
    TAnswer AskYesNoCancel(const QString&, TAnswer d) override { return d; }
    bool OpenFile(const QString&, const QString&, QString&) override { return false; }
    bool SaveFile(const QString&, const QString&, const QString&, const QString&, QString&) override
    {
        return false;
    }
    bool ChooseFolder(const QString&, const QString&, QString&) override { return false; }
    bool InputValues(const QString&, const QStringList&, QStringList&) override { return false; }
    void OpenExternal(const QString&) override {}
};

void BM_PreviewPageTurn(benchmark::State& state)
{
    const TPageDef page = PageOf(static_cast<int>(state.range(0)));
    state.SetLabel(PageName(static_cast<int>(state.range(0))));
    // Declared before the form, so it is destroyed after it.
    TNoPrompts prompts;
    // The same page twice: turning forward and backward then asks for equal work, and the average
    // does not mix two different pages.
    TPreviewForm form({page, page}, prompts, SystemPrinterAccess());
    form.show();
    // Handles the events that showing the window has queued, so that they do not fall into the
    // first timed turn.
    QCoreApplication::processEvents();
    bool forward = true;
    for (auto _ : state) {
        // Alternates the direction, so two pages are enough for any number of iterations and each
        // step has a page to go to.
        if (forward)
            form.GoNext();
        else
            form.GoPrev();
        forward = !forward;
        // repaint paints before it returns. With update the painting would only be queued and
        // would be missing from the time.
        form.View()->viewport()->repaint();
    }
}
BENCHMARK(BM_PreviewPageTurn)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// PNG writer settings on the 3508-px page of the 96-port device (encoding only).
struct TPngCase {
    const char* Name;
    int QtQuality; // >= -1: Qt's writer with this quality; otherwise libpng with Settings
    // Compression level, filters and zlib strategy, in that order. Left empty in the rows for Qt's
    // writer, where it is not read.
    TPngSettings Settings;
};

// The benchmark's argument is the index into this table, and its range follows the table's size,
// so a new row is measured without further changes. A filter value of 0 is not the same as
// PNG_FILTER_NONE, which is a mask bit of its own. Z_RLE lets zlib look only for runs of the same
// byte, which suits flat areas that Sub or Up has turned into zeros.
const TPngCase kPngCases[] = {
    {"Qt default (before)", -1, {}},
    {"Qt quality 50", 50, {}},
    {"Qt quality 90 (level 1)", 90, {}},
    {"libpng level 6, all filters", -2, {6, 0, Z_DEFAULT_STRATEGY}},
    {"libpng level 1, all filters", -2, {1, 0, Z_DEFAULT_STRATEGY}},
    {"libpng level 1, no filter", -2, {1, PNG_FILTER_NONE, Z_DEFAULT_STRATEGY}},
    {"libpng level 1, Sub", -2, {1, PNG_FILTER_SUB, Z_DEFAULT_STRATEGY}},
    {"libpng level 1, Up", -2, {1, PNG_FILTER_UP, Z_DEFAULT_STRATEGY}},
    {"libpng level 1, Up, RLE", -2, {1, PNG_FILTER_UP, Z_RLE}},
    {"libpng level 1, Sub, RLE", -2, {1, PNG_FILTER_SUB, Z_RLE}},
    {"libpng level 1, no filter, RLE", -2, {1, PNG_FILTER_NONE, Z_RLE}},
    {"libpng level 3, Up", -2, {3, PNG_FILTER_UP, Z_DEFAULT_STRATEGY}},
    {"libpng level 2, no filter", -2, {2, PNG_FILTER_NONE, Z_DEFAULT_STRATEGY}},
    {"libpng level 3, no filter", -2, {3, PNG_FILTER_NONE, Z_DEFAULT_STRATEGY}},
    {"libpng level 6, Up, RLE", -2, {6, PNG_FILTER_UP, Z_RLE}},
};

// Encodes with Qt's writer into memory, so no disk access is timed. A quality of -1 means Qt's
// default.
QByteArray QtPng(const QImage& img, int quality)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG", quality);
    return bytes;
}

void BM_PngSettings(benchmark::State& state)
{
    // Rendered once, on the first call, and shared by all cases: each setting gets the same
    // pixels, and the drawing stays outside the loop.
    static const QImage page = RenderPageBitmap(PageOf(1), 1, 3, kPngExportWidthPx);
    const TPngCase& k = kPngCases[state.range(0)];
    state.SetLabel(k.Name);
    qint64 bytes = 0;
    for (auto _ : state) {
        // -1 is still a Qt case, its default quality; only the rows with -2 go to libpng.
        const QByteArray png =
            k.QtQuality >= -1 ? QtPng(page, k.QtQuality) : EncodeRgb32Png(page, k.Settings);
        bytes = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PngSettings)
    ->DenseRange(0, static_cast<int>(std::size(kPngCases)) - 1)
    ->Unit(benchmark::kMillisecond);

// 20 device pages written as PNG files: one thread (1) against one per core (0).
void BM_Export20Pages(benchmark::State& state)
{
    TBenchSite& s = Site();
    TPageList pages;
    for (TPatchPanel* p : s.Rack->SortedPanels()) {
        // The rack holds 40 panels, so the list reaches 20 and the check on r.Written below can
        // ask for exactly that number.
        if (pages.size() == 20)
            break;
        pages.push_back({pgPanel, p, 0});
    }
    const int workers = static_cast<int>(state.range(0));
    state.SetLabel(workers == 1 ? "sequential" : "all cores");
    QTemporaryDir dir;
    for (auto _ : state) {
        // Each iteration uses the same folder and base name. The folder is created and removed
        // outside the loop, so only the export itself is timed.
        const TExportResult r = WritePngPages(pages, dir.filePath(u"seite"_s), workers);
        // A page that was not written would make the export look faster, so the run is marked as
        // failed.
        if (r.Written != 20)
            state.SkipWithError("export failed");
    }
}
// Process CPU time: on a busy machine the wall time says little, the CPU time shows that the
// work is split and not duplicated.
BENCHMARK(BM_Export20Pages)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
