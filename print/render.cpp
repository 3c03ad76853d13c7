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

using namespace Qt::StringLiterals;

void RenderPage(TCanvas& c, const QRectF& r, const TPageDef& page, int no, int count)
{
    const QString pageText = u"Seite %1 / %2"_s.arg(no).arg(count);
    switch (page.Kind) {
    case pgRack:
        DrawRackPage(c, r, static_cast<const TRack*>(page.Node), pageText);
        break;
    case pgPanel:
        DrawPanelPage(c, r, static_cast<const TPatchPanel*>(page.Node), page.SubPage, pageText);
        break;
    case pgFloor:
        DrawFloorPage(c, r, static_cast<TFloor*>(page.Node), pageText);
        break;
    }
}

QImage RenderPageBitmap(const TPageDef& page, int no, int count, int widthPx)
{
    const int heightPx = static_cast<int>(std::nearbyint(widthPx * 210.0 / 297.0));
    QImage img(widthPx, heightPx, QImage::Format_RGB32);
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

QByteArray RenderPagesPdf(const TPageList& pages,
                          const std::function<bool(int done)>& progress)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buf);
        writer.setTitle(u"Rangiro"_s);
        writer.setCreator(u"Rangiro"_s);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(0, 0, 0, 0)));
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
