// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/scaledplan.h"

#include "draw/fonts.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// Below this many pixels the whole image is scaled at once, so panning never rebuilds.
constexpr double kWholeImagePixels = 6.0e6;

} // namespace

void TScaledPlan::Clear()
{
    FKey = 0;
    FLevels.clear();
    FScaled = QImage();
    FSource = QRect();
}

const QImage& TScaledPlan::Level(int index)
{
    while (static_cast<int>(FLevels.size()) <= index) {
        const QImage& last = FLevels.back();
        FLevels.push_back(last.scaled(std::max(1, last.width() / 2), std::max(1, last.height() / 2),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return FLevels[static_cast<size_t>(index)];
}

void TScaledPlan::Draw(QPainter& painter, const QRectF& target, const QImage& image,
                       const QRect& clip)
{
    if (image.isNull() || target.width() <= 0 || target.height() <= 0)
        return;
    const QRectF visible = target.intersected(QRectF(clip));
    if (visible.isEmpty())
        return;
    if (image.cacheKey() != FKey) {
        Clear();
        FKey = image.cacheKey();
        FLevels.push_back(image);
    }
    const double zx = target.width() / image.width();
    const double zy = target.height() / image.height();

    // The image pixels under the visible part.
    const QRect need =
        QRect(QPoint(static_cast<int>(std::floor((visible.left() - target.left()) / zx)),
                     static_cast<int>(std::floor((visible.top() - target.top()) / zy))),
              QPoint(static_cast<int>(std::ceil((visible.right() - target.left()) / zx)) - 1,
                     static_cast<int>(std::ceil((visible.bottom() - target.top()) / zy)) - 1))
            .intersected(image.rect());
    if (need.isEmpty())
        return;

    if (FScaled.isNull() || FZoom != QSizeF(zx, zy) || !FSource.contains(need)) {
        // The smallest halved copy that is still at least as large as the result.
        int level = 0;
        while (std::ldexp(1.0, -(level + 1)) >= std::max(zx, zy) &&
               (image.width() >> (level + 1)) >= 1 && (image.height() >> (level + 1)) >= 1)
            ++level;
        const int step = 1 << level;
        QRect src = image.rect();
        if (image.width() * zx * image.height() * zy > kWholeImagePixels) {
            const int mx = need.width() / 2 + step;
            const int my = need.height() / 2 + step;
            src = need.adjusted(-mx, -my, mx, my).intersected(image.rect());
        }
        // Whole pixels of the halved copy: the source edges on multiples of its step.
        const int l = src.left() / step * step;
        const int t = src.top() / step * step;
        const int r = std::min(image.width(), (src.right() + step) / step * step);
        const int b = std::min(image.height(), (src.bottom() + step) / step * step);
        src = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
        const QImage& lv = Level(level);
        const QRect lr =
            QRect(QPoint(l / step, t / step), QPoint(std::max(l / step, (r + step - 1) / step - 1),
                                                     std::max(t / step, (b + step - 1) / step - 1)))
                .intersected(lv.rect());
        const int w = std::max(1, static_cast<int>(std::lround(src.width() * zx)));
        const int h = std::max(1, static_cast<int>(std::lround(src.height() * zy)));
        FScaled = lv.copy(lr).scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        FSource = src;
        FZoom = QSizeF(zx, zy);
        ++FBuilds;
    }
    // An unscaled copy at whole pixels: the painter's fast path.
    const QPoint at(static_cast<int>(std::lround(target.left() + FSource.left() * zx)),
                    static_cast<int>(std::lround(target.top() + FSource.top() * zy)));
    const QRect part = QRect(clip).translated(-at).intersected(FScaled.rect());
    if (!part.isEmpty())
        painter.drawImage(at + part.topLeft(), FScaled, part);
}

void TLabelCache::Use(float size, bool bold, const QPaintDevice* device)
{
    const int dpi = device ? device->logicalDpiY() : 0;
    if (size == FSize && bold == FBold && dpi == FDpi)
        return;
    FSize = size;
    FBold = bold;
    FDpi = dpi;
    FFont = DrawFont(size, bold, device);
    FWidths.clear();
    FLayouts.clear();
}

const QFont& TLabelCache::Font(float size, bool bold, const QPaintDevice* device)
{
    Use(size, bold, device);
    return FFont;
}

float TLabelCache::Width(const QString& text, float size, bool bold, const QPaintDevice* device)
{
    Use(size, bold, device);
    auto it = FWidths.constFind(text);
    if (it != FWidths.constEnd())
        return *it;
    const float w = static_cast<float>(
        QFontMetricsF(FFont, const_cast<QPaintDevice*>(device)).horizontalAdvance(text));
    FWidths.insert(text, w);
    return w;
}

const QStaticText& TLabelCache::Layout(const QString& text, float size, bool bold,
                                       const QPaintDevice* device)
{
    Use(size, bold, device);
    auto it = FLayouts.find(text);
    if (it == FLayouts.end()) {
        QStaticText st(text);
        st.setTextFormat(Qt::PlainText);
        st.setPerformanceHint(QStaticText::AggressiveCaching);
        st.prepare(QTransform(), FFont);
        it = FLayouts.insert(text, st);
    }
    return *it;
}
