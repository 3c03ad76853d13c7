// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/render.h"

#include "draw/floorpage.h"
#include "draw/panelpage.h"
#include "draw/qtcanvas.h"
#include "draw/rackpage.h"
#include "model/errors.h"
#include "print/pngwriter.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

using namespace Qt::StringLiterals;

namespace {

#if defined(__linux__)
struct TMapping {
    void* Start;
    size_t Length;
};

void Unmap(void* info)
{
    auto* m = static_cast<TMapping*>(info);
    ::munmap(m->Start, m->Length);
    delete m;
}

// Page bitmaps at export size are larger than the C library keeps for reuse, so each one is
// fresh memory that the system hands over in 4-KB pages on first touch. On virtual machines that
// took longer than drawing and encoding the page together (110 of 230 ms CPU); in 2-MB pages it
// is a few milliseconds. Null when the memory cannot be mapped.
QImage NewLargeBitmap(int w, int h)
{
    constexpr size_t kHuge = size_t{2} << 20;
    const size_t bytes = static_cast<size_t>(w) * 4 * static_cast<size_t>(h);
    const size_t length = (bytes + kHuge - 1) / kHuge * kHuge;
    // One huge page more than needed, so that the start can be moved onto a huge-page boundary.
    void* raw =
        ::mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return QImage();
    const auto base = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (base + kHuge - 1) & ~(kHuge - 1);
    const size_t head = start - base;
    if (head > 0)
        ::munmap(raw, head);
    if (kHuge - head > 0)
        ::munmap(reinterpret_cast<void*>(start + length), kHuge - head);
    auto* data = reinterpret_cast<uchar*>(start);
    ::madvise(data, length, MADV_HUGEPAGE); // only a hint: without huge pages all still works
    QImage img(data, w, h, static_cast<qsizetype>(w) * 4, QImage::Format_RGB32, Unmap,
               new TMapping{data, length});
    return img;
}
#endif

// A new RGB32 bitmap of W × H pixels, null when there is no memory for it.
QImage NewBitmap(int w, int h)
{
#if defined(__linux__)
    // Below this size the C library's own reuse of freed memory already avoids the cost.
    constexpr qint64 kLargeBytes = qint64{16} << 20;
    if (w > 0 && h > 0 && qint64{w} * 4 * h >= kLargeBytes && w <= (1 << 20) && h <= (1 << 20)) {
        QImage img = NewLargeBitmap(w, h);
        if (!img.isNull())
            return img;
    }
#endif
    return QImage(w, h, QImage::Format_RGB32);
}

} // namespace

void RenderPage(TCanvas& c, const QRectF& r, const TPageDef& page, int no, int count)
{
    const QString pageText = u"Seite %1 / %2"_s.arg(no).arg(count);
    switch (page.Kind) {
    case pgRack: DrawRackPage(c, r, static_cast<const TRack*>(page.Node), pageText); break;
    case pgPanel:
        DrawPanelPage(c, r, static_cast<const TPatchPanel*>(page.Node), page.SubPage, pageText);
        break;
    case pgFloor: DrawFloorPage(c, r, static_cast<TFloor*>(page.Node), pageText); break;
    }
}

QImage RenderPageBitmap(const TPageDef& page, int no, int count, int widthPx)
{
    const int heightPx = static_cast<int>(std::nearbyint(widthPx * 210.0 / 297.0));
    QImage img = NewBitmap(widthPx, heightPx);
    if (img.isNull())
        return img;
    img.fill(Qt::white);
    QPainter painter;
    if (!painter.begin(&img))
        return img;
    TQtCanvas canvas(painter);
    RenderPage(canvas, QRectF(0, 0, widthPx, heightPx), page, no, count);
    painter.end();
    return img;
}

QString PngPageFileName(const QString& base, int no, int count)
{
    if (count == 1)
        return base + u".png"_s;
    return u"%1_%2.png"_s.arg(base).arg(no, 2, 10, QLatin1Char('0'));
}

QByteArray EncodePng(const QImage& image)
{
    if (image.format() == QImage::Format_RGB32) {
        const QByteArray fast = EncodeRgb32Png(image, PagePngSettings());
        if (!fast.isEmpty())
            return fast;
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!image.save(&buf, "PNG"))
        return QByteArray();
    return bytes;
}

QByteArray RenderPagesPdf(const TPageList& pages, const std::function<bool(int done)>& progress)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buf);
        writer.setTitle(u"Rangiro"_s);
        writer.setCreator(u"Rangiro"_s);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer))
            throw TError(u"Das PDF-Dokument konnte nicht angelegt werden."_s);
        const int count = static_cast<int>(pages.size());
        for (int i = 0; i < count; ++i) {
            if (progress && !progress(i))
                return QByteArray();
            if (i > 0 && !writer.newPage())
                throw TError(u"Das PDF-Dokument konnte nicht fortgesetzt werden."_s);
            TQtCanvas canvas(painter);
            RenderPage(canvas, QRectF(0, 0, writer.width(), writer.height()),
                       pages[static_cast<size_t>(i)], i + 1, count);
        }
        painter.end();
    }
    if (progress)
        progress(static_cast<int>(pages.size()));
    return bytes;
}
