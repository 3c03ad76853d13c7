// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/scaledplan.h"

#include "draw/fonts.h"
#include "draw/planview.h"
#include "draw/qtcanvas.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// Below this many pixels the whole image is scaled at once, so panning never rebuilds.
constexpr double kWholeImagePixels = 6.0e6;

} // namespace

// The watcher is also the context object of the connection, so Arrived runs on the thread that
// created this object and the members need no lock. The connection ends with the watcher, so no
// late result calls into a destroyed object.
TScaledPlan::TScaledPlan() : FWatcher(std::make_unique<QFutureWatcher<TResult>>())
{
    QObject::connect(FWatcher.get(), &QFutureWatcherBase::finished, FWatcher.get(),
                     [this] { Arrived(); });
}

// Does not wait for a running build: Build is static and works on its own copies of the request
// and the images.
TScaledPlan::~TScaledPlan() = default;

// FRunning stays as it is, because the worker cannot be called back; its result is recognised in
// Arrived by a key that no longer matches. Key 0 means that there is no image.
void TScaledPlan::Clear()
{
    FKey = 0;
    FLevels.clear();
    FScaled = QImage();
    FSource = QRect();
    FWantNeed = QRect();
    FHasPending = false;
    FSharp = false;
}

// Levels comes by value: QImage shares its pixels, so the copy is cheap, and the worker can append
// to its own list while the window thread goes on painting from FLevels. The list must hold at
// least the image itself.
TScaledPlan::TResult TScaledPlan::Build(const TRequest& request, std::vector<QImage> levels)
{
    while (static_cast<int>(levels.size()) <= request.Level) {
        const QImage& last = levels.back();
        levels.push_back(last.scaled(std::max(1, last.width() / 2), std::max(1, last.height() / 2),
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    const int step = 1 << request.Level;
    const QRect& src = request.Source;
    const QImage& lv = levels[static_cast<size_t>(request.Level)];
    // The source rectangle in pixels of the halved copy, with inclusive edges. At level 2 the step
    // is 4, and source columns 8 to 99 become 2 to (99 + 4) / 4 - 1 = 24. Halving rounds odd sizes
    // down, so an image 101 wide has only columns 0 to 24 there while its last column, 100, gives
    // 25; the intersection cuts that off.
    const QRect lr = QRect(QPoint(src.left() / step, src.top() / step),
                           QPoint(std::max(src.left() / step, (src.right() + step) / step - 1),
                                  std::max(src.top() / step, (src.bottom() + step) / step - 1)))
                         .intersected(lv.rect());
    TResult res;
    res.Request = request;
    res.Scaled = lv.copy(lr).scaled(request.Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    res.Levels = std::move(levels);
    return res;
}

// Chooses the halved copy, the part of the image and the result size for a zoom, without changing
// any state. Need must lie within the image.
TScaledPlan::TRequest TScaledPlan::Plan(const QImage& image, const QRect& need, double zx,
                                        double zy) const
{
    TRequest req;
    req.Key = FKey;
    req.Zx = zx;
    req.Zy = zy;
    // The smallest halved copy that is still at least as large as the result.
    int level = 0;
    // The larger zoom decides, so neither axis has to be enlarged from a copy that is too coarse.
    // At zoom 0.2 the copies of scale 0.5 and 0.25 pass and 0.125 does not, which gives level 2
    // and leaves a factor of 0.8 to scale.
    while (std::ldexp(1.0, -(level + 1)) >= std::max(zx, zy) &&
           (image.width() >> (level + 1)) >= 1 && (image.height() >> (level + 1)) >= 1)
        ++level;
    const int step = 1 << level;
    QRect src = image.rect();
    // An image of 6000 x 4000 at zoom 0.5 gives exactly 6 million pixels and is scaled whole; at
    // 0.6 it gives 8.64 million, and only the needed part is taken with half its width and height
    // added on each side. A pan of up to half a view then stays within the copy.
    if (image.width() * zx * image.height() * zy > kWholeImagePixels) {
        const int mx = need.width() / 2 + step;
        const int my = need.height() / 2 + step;
        src = need.adjusted(-mx, -my, mx, my).intersected(image.rect());
    }
    // Whole pixels of the halved copy: the source edges on multiples of its step.
    const int l = src.left() / step * step;
    const int t = src.top() / step * step;
    // R and B are exclusive ends, rounded up to the step and capped at the image, while QRect
    // counts its right and bottom edges as inside, hence the - 1 below.
    const int r = std::min(image.width(), (src.right() + step) / step * step);
    const int b = std::min(image.height(), (src.bottom() + step) / step * step);
    req.Source = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
    req.Level = level;
    req.Size = QSize(std::max(1, static_cast<int>(std::lround(req.Source.width() * zx))),
                     std::max(1, static_cast<int>(std::lround(req.Source.height() * zy))));
    return req;
}

void TScaledPlan::Draw(QPainter& painter, const QRectF& target, const QImage& image,
                       const QRect& clip)
{
    if (image.isNull() || target.width() <= 0 || target.height() <= 0)
        return;
    const QRectF visible = target.intersected(QRectF(clip));
    if (visible.isEmpty())
        return;
    // The cache key changes with the pixels, so an edited image counts as a new one. Putting the
    // image in as level 0 here is what lets DrawAtHand and Build rely on a list that is not empty.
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
    // Recorded before the check for a sharp copy, since Arrived measures a finished build against
    // the latest paint, not against the one that requested it.
    FWantZx = zx;
    FWantZy = zy;
    FWantNeed = need;

    // The zoom is compared exactly: the slightest change of the target size calls for a new copy.
    FSharp = !FScaled.isNull() && FZx == zx && FZy == zy && FSource.contains(need);
    if (FSharp) {
        // An unscaled copy at whole pixels: the painter's fast path.
        const QPoint at(static_cast<int>(std::lround(target.left() + FSource.left() * zx)),
                        static_cast<int>(std::lround(target.top() + FSource.top() * zy)));
        // The clip in the copy's own pixels, so that only the exposed part is copied.
        const QRect part = QRect(clip).translated(-at).intersected(FScaled.rect());
        if (!part.isEmpty())
            painter.drawImage(at + part.topLeft(), FScaled, part);
        return;
    }
    DrawAtHand(painter, target, visible.toAlignedRect().intersected(clip));
    const TRequest req = Plan(image, need, zx, zy);
    if (FRunning) {
        // The running build will do when it is for this zoom and covers what is shown.
        const bool covered = FRunningRequest.Zx == zx && FRunningRequest.Zy == zy &&
                             FRunningRequest.Source.contains(need);
        // Also clears an older waiting request when the view has come back to what the running
        // build covers.
        FHasPending = !covered;
        if (!covered)
            FPending = req;
        return;
    }
    Start(req);
}

// The copy at hand stretched to the new zoom, over the coarsest halved copy that is still at
// least as fine as the screen where the copy does not reach: fast, if not sharp.
void TScaledPlan::DrawAtHand(QPainter& painter, const QRectF& target, const QRect& visible)
{
    if (visible.isEmpty())
        return;
    const double zx = target.width() / FLevels[0].width();
    const double zy = target.height() / FLevels[0].height();
    // Each image has its own resolution, so the visible part is converted by the ratio of its
    // pixels to its place on the screen.
    const auto draw = [&](const QImage& img, const QRectF& imgTarget) {
        // Only the part of Img under the visible rectangle, so that the cost follows the screen.
        const QRectF part = imgTarget.intersected(QRectF(visible));
        if (part.isEmpty())
            return;
        const double sx = img.width() / imgTarget.width();
        const double sy = img.height() / imgTarget.height();
        const QRectF src((part.left() - imgTarget.left()) * sx, (part.top() - imgTarget.top()) * sy,
                         part.width() * sx, part.height() * sy);
        painter.drawImage(part, img, src);
    };
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF scaledAt(target.left() + FSource.left() * zx, target.top() + FSource.top() * zy,
                          FSource.width() * zx, FSource.height() * zy);
    // The underlay is painted only where the copy at hand leaves a gap. It uses just the halved
    // copies that exist already; making further ones is left to the worker.
    if (FScaled.isNull() || !scaledAt.contains(QRectF(visible).intersected(target))) {
        size_t level = 0;
        while (level + 1 < FLevels.size() && std::ldexp(1.0, -int(level + 1)) >= std::max(zx, zy))
            ++level;
        draw(FLevels[level], target);
    }
    if (!FScaled.isNull())
        draw(FScaled, scaledAt);
    painter.restore();
}

// Must not be called while a build runs: the one watcher follows one future, and a second would
// displace the first. Draw checks FRunning, and Arrived clears it beforehand.
void TScaledPlan::Start(const TRequest& request)
{
    FRunning = true;
    FRunningRequest = request;
    FHasPending = false;
    ++FBuilds;
    FWatcher->setFuture(QtConcurrent::run(&TScaledPlan::Build, request, FLevels));
}

void TScaledPlan::Arrived()
{
    FRunning = false;
    TResult res = FWatcher->result();
    bool taken = false;
    if (res.Request.Key == FKey && FKey != 0) {
        // Halved copies depend on the image alone, so they are kept even when the zoom they were
        // made for is no longer wanted.
        if (res.Levels.size() > FLevels.size())
            FLevels = std::move(res.Levels);
        if (res.Request.Zx == FWantZx && res.Request.Zy == FWantZy &&
            res.Request.Source.contains(FWantNeed)) {
            FScaled = std::move(res.Scaled);
            FSource = res.Request.Source;
            FZx = res.Request.Zx;
            FZy = res.Request.Zy;
            taken = true;
        }
    }
    if (!taken)
        ++FDropped;
    if (FHasPending) {
        FHasPending = false;
        // The waiting request is skipped when the copy just taken already serves it.
        const bool covered = taken && FZx == FPending.Zx && FZy == FPending.Zy &&
                             FSource.contains(FWantNeed);
        if (FPending.Key == FKey && FKey != 0 && !covered)
            Start(FPending);
    }
    // Comes last, when the copy and the running state are settled, so that the handler may paint
    // at once.
    if (taken && OnReady)
        OnReady();
}

// The caches hold entries for one font only; a change of size, weight or resolution empties them.
// The initial FSize of -1 makes the first call create the font.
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

// Plain text keeps a label with angle brackets from being read as markup. The reference is good
// only until the next call, which may insert an entry or empty the cache.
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

namespace {

// Room around a marker's centre for its halo and outline, in screen pixels per unit of radius.
constexpr double kSpriteReach = 1.9;

QImage NewSprite(const QSizeF& size, double dpr)
{
    // Rounded up so that no edge is cut off: 13 units at a ratio of 1.25 are 16.25, so 17 pixels.
    // The fill is needed because a new QImage has undefined content.
    QImage img(static_cast<int>(std::ceil(size.width() * dpr)),
               static_cast<int>(std::ceil(size.height() * dpr)),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Device pixels of a logical coordinate, on whole pixels.
int DevicePixel(double v, double dpr)
{
    return static_cast<int>(std::lround(v * dpr));
}

} // namespace

// The invalid size matches no real rectangle, so the next Paint lays out again. The sprites stay,
// as they do not depend on positions.
void TPlanMarkers::Clear()
{
    FItems.clear();
    FCentres.clear();
    FBoxes.clear();
    FSize = QSizeF();
}

// The key holds only colour and selection; radius, font size and pixel ratio are left to Paint,
// which empties the cache when one of them changes. The label is passed empty because it has a
// sprite of its own.
const QImage& TPlanMarkers::MarkerSprite(quint32 color, bool selected, double dpr)
{
    const quint64 key = (quint64{color} << 1) | (selected ? 1 : 0);
    auto it = FMarkerSprites.find(key);
    if (it != FMarkerSprites.end())
        return *it;
    const double m = std::ceil(kSpriteReach * FRadius) + 2;
    QImage img = NewSprite(QSizeF(2 * m, 2 * m), dpr);
    {
        QPainter p(&img);
        const double c = std::ceil(m * dpr); // the centre, on a whole device pixel
        p.translate(c, c);
        p.scale(dpr, dpr);
        TQtCanvas canvas(p);
        DrawPlanMarkerAt(canvas, QPointF(0, 0), color, QString(), QRectF(), selected, FRadius,
                         FFontSize);
    }
    // Set only after the painter has ended: set earlier, the painter would apply the ratio itself,
    // on top of the scale call.
    img.setDevicePixelRatio(dpr);
    return *FMarkerSprites.insert(key, img);
}

const QImage& TPlanMarkers::LabelSprite(const QString& text, const QSizeF& size, double dpr)
{
    auto it = FLabelSprites.find(text);
    if (it != FLabelSprites.end())
        return *it;
    // One unit of room on each side for the outline; Paint places the sprite one unit further left
    // and up to match.
    QImage img = NewSprite(size + QSizeF(2, 2), dpr);
    {
        QPainter p(&img);
        p.scale(dpr, dpr);
        TQtCanvas canvas(p);
        DrawPlanLabel(canvas, QRectF(QPointF(1, 1), size), text, FFontSize);
    }
    img.setDevicePixelRatio(dpr);
    // Emptied before the insert, so the returned reference stays valid.
    if (FLabelSprites.size() > 20000)
        FLabelSprites.clear();
    return *FLabelSprites.insert(text, img);
}

// Collects the markers anew on every paint and compares them with the last list, so that any
// change of place, colour, text or selection is noticed without a notification. Layout is repeated
// only then or when the size changes.
void TPlanMarkers::Paint(QPainter& painter, TCanvas& measure, const QRectF& r, TFloor* f,
                         const TPort* selected, float radius, float fontSize, const QRect& clip)
{
    std::vector<TItem> items;
    for (const TPortRef& ref : PortsOnFloor(f))
        items.push_back({ref.Port, ref.Port->PlanX, ref.Port->PlanY, PlanMarkerColor(ref.Port),
                         PortLabel(ref), ref.Port == selected});
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (dpr != FDpr || radius != FRadius || fontSize != FFontSize) {
        FMarkerSprites.clear();
        FLabelSprites.clear();
        FDpr = dpr;
        FRadius = radius;
        FFontSize = fontSize;
        // Label boxes depend on radius and font size too, so this forces a new layout below.
        FSize = QSizeF();
    }
    if (items != FItems || r.size() != FSize) {
        // Laid out where the plan is now; a pan only moves the result.
        FItems = std::move(items);
        FSize = r.size();
        FCentres.clear();
        QStringList texts;
        for (const TItem& it : FItems) {
            FCentres.emplace_back(it.X * r.width(), it.Y * r.height());
            texts.append(it.Text);
        }
        std::vector<QPointF> at;
        for (const QPointF& c : FCentres)
            at.push_back(c + r.topLeft());
        FBoxes = PlanLabelBoxes(measure, at, texts, radius, fontSize);
        // Back to coordinates relative to the plan, so that a later pan only needs a new FAt.
        for (QRectF& b : FBoxes)
            b.translate(-r.topLeft());
        ++FLayouts;
    }
    FAt = r.topLeft();

    // A painter that is more than moved (a print, a scaled preview) gets the markers drawn.
    if (painter.transform().type() > QTransform::TxTranslate) {
        for (size_t i = 0; i < FItems.size(); ++i)
            DrawPlanMarkerAt(measure, FCentres[i] + FAt, FItems[i].Color, FItems[i].Text,
                             FBoxes[i].translated(FAt), FItems[i].Selected, radius, fontSize);
        return;
    }
    // Has to be the same formula as in MarkerSprite, or the sprite's centre would miss the marker.
    const double m = std::ceil(kSpriteReach * radius) + 2;
    const QRectF area = QRectF(clip).adjusted(-1, -1, 1, 1);
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TItem& it = FItems[i];
        const QPointF c = FCentres[i] + FAt;
        if (area.intersects(QRectF(c.x() - m, c.y() - m, 2 * m, 2 * m))) {
            const QImage& sprite = MarkerSprite(it.Color, it.Selected, dpr);
            const int o = static_cast<int>(std::ceil(m * dpr));
            // The centre is rounded to a device pixel, then the sprite's own centre is subtracted.
            // With ratio 1.5, x 10.3 and m 12, 15.45 becomes 15, minus 18 is -3, and the sprite
            // starts at -2.
            painter.drawImage(QPointF((DevicePixel(c.x(), dpr) - o) / dpr,
                                      (DevicePixel(c.y(), dpr) - o) / dpr),
                              sprite);
        }
        // Tested apart from the marker, since a label can reach into the clip when its marker does
        // not.
        const QRectF box = FBoxes[i].translated(FAt);
        if (!it.Text.isEmpty() && fontSize >= 1 && !box.isEmpty() &&
            area.intersects(box.adjusted(-1, -1, 1, 1))) {
            const QImage& sprite = LabelSprite(it.Text, box.size(), dpr);
            painter.drawImage(QPointF(DevicePixel(box.left() - 1, dpr) / dpr,
                                      DevicePixel(box.top() - 1, dpr) / dpr),
                              sprite);
        }
    }
}

std::vector<QPointF> TPlanMarkers::Centres() const
{
    std::vector<QPointF> res;
    for (const QPointF& c : FCentres)
        res.push_back(c + FAt);
    return res;
}

std::vector<QRectF> TPlanMarkers::LabelBoxes() const
{
    std::vector<QRectF> res;
    // Empty boxes are kept, so that the index still matches Items.
    for (const QRectF& b : FBoxes)
        res.push_back(b.isEmpty() ? b : b.translated(FAt));
    return res;
}
