// SPDX-License-Identifier: GPL-3.0-or-later
#include "printwindow/pageview.h"

#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Shows one page bitmap on a grey panel, with zoom and scrolling. The geometry is computed afresh
// on each use from the viewport size, the image's proportion, FZoom and the scroll bars, so
// whatever changes one of the first three has to call UpdateScrollBars. The view never renders a
// page: ZoomChanged tells the owner that another bitmap width may be needed, and SetImage brings
// the new one. Until then the old bitmap is drawn stretched.
constexpr double kMargin = 16;
constexpr double kZoomStep = 1.25;
const QColor kPanelColor = QColor::fromRgba(0xFF808890);

} // namespace

TPageView::TPageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, kPanelColor);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TPageView::SetImage(const QImage& image)
{
    FImage = image;
    // A bitmap of another proportion changes the fitted size and so the scroll ranges.
    UpdateScrollBars();
    viewport()->update();
}

// The tighter direction decides the scale. A viewport of 1032 × 732 leaves 1000 × 700 inside the
// margins; at 297 : 210 the height limits, and the page becomes 990 × 700.
QSizeF TPageView::FitSize() const
{
    const double w = viewport()->width() - 2 * kMargin;
    const double h = viewport()->height() - 2 * kMargin;
    // The page's proportion, also before the first bitmap arrives.
    const double iw = FImage.isNull() ? 297.0 : FImage.width();
    const double ih = FImage.isNull() ? 210.0 : FImage.height();
    if (w <= 0 || h <= 0)
        return QSizeF(0, 0);
    const double s = std::min(w / iw, h / ih);
    return QSizeF(iw * s, ih * s);
}

QSizeF TPageView::PageSize() const
{
    return FitSize() * FZoom;
}

// Each direction is decided by itself: centred when page and margins fit, otherwise placed by the
// scroll bar. A page 1500 wide in a viewport of 1032 scrolls from 0 to 500, its left edge going
// from 16 to -484, which leaves the margin of 16 at the right end.
QRectF TPageView::PageRect() const
{
    const QSizeF s = PageSize();
    const double vw = viewport()->width();
    const double vh = viewport()->height();
    const double left = s.width() + 2 * kMargin <= vw ? (vw - s.width()) / 2
                                                      : kMargin - horizontalScrollBar()->value();
    const double top = s.height() + 2 * kMargin <= vh ? (vh - s.height()) / 2
                                                      : kMargin - verticalScrollBar()->value();
    return QRectF(QPointF(left, top), s);
}

int TPageView::NeededWidthPx() const
{
    return static_cast<int>(std::ceil(PageSize().width() * devicePixelRatioF()));
}

void TPageView::UpdateScrollBars()
{
    const QSizeF s = PageSize();
    const int extraW = static_cast<int>(std::ceil(s.width() + 2 * kMargin)) - viewport()->width();
    const int extraH = static_cast<int>(std::ceil(s.height() + 2 * kMargin)) - viewport()->height();
    horizontalScrollBar()->setRange(0, std::max(0, extraW));
    verticalScrollBar()->setRange(0, std::max(0, extraH));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setSingleStep(40);
}

void TPageView::SetZoom(double zoom, const QPointF& anchor)
{
    zoom = std::clamp(zoom, 1.0, kMaxZoom);
    // At either limit further steps end here, without a repaint or a signal.
    if (zoom == FZoom)
        return;
    // Taken before FZoom changes, because PageRect depends on it. The anchor is kept as a fraction
    // of the page, which may lie outside 0 … 1 when the pointer is beside the page.
    const QRectF before = PageRect();
    const double rx = before.width() > 0 ? (anchor.x() - before.left()) / before.width() : 0.5;
    const double ry = before.height() > 0 ? (anchor.y() - before.top()) / before.height() : 0.5;
    FZoom = zoom;
    // The new range must be in place first, as setValue clamps to it.
    UpdateScrollBars();
    // Scroll so that the same page point is under the anchor again.
    const QSizeF s = PageSize();
    // PageRect's left edge, kMargin - value, solved for value. A page 990 wide at 21 with the
    // anchor at 516 gives rx 0.5; at zoom 2 the value is 16 + 990 - 516 = 490, and the page's
    // middle is at 516 again.
    horizontalScrollBar()->setValue(
        static_cast<int>(std::lround(kMargin + rx * s.width() - anchor.x())));
    verticalScrollBar()->setValue(
        static_cast<int>(std::lround(kMargin + ry * s.height() - anchor.y())));
    viewport()->update();
    Q_EMIT ZoomChanged();
}

void TPageView::ZoomBy(double steps, const QPointF& anchor)
{
    SetZoom(FZoom * std::pow(kZoomStep, steps), anchor);
}

QPointF TPageView::KeyboardAnchor() const
{
    const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(p))
        return p;
    return QRectF(viewport()->rect()).center();
}

void TPageView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), kPanelColor);
    if (FImage.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(PageRect(), FImage, QRectF(FImage.rect()));
}

void TPageView::wheelEvent(QWheelEvent* e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        // A usual wheel notch is 120 units; finer wheels send less and give fractional steps,
        // which pow() in ZoomBy handles.
        const double steps = e->angleDelta().y() / 120.0;
        if (steps != 0)
            ZoomBy(steps, e->position());
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

void TPageView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
    // At zoom 1 the owner's bitmap width does not depend on the window size, so no new one is
    // asked for.
    if (FZoom > 1)
        Q_EMIT ZoomChanged();
}

void TPageView::scrollContentsBy(int, int)
{
    // The whole viewport is redrawn, since PageRect reads the scroll bars when painting.
    viewport()->update();
}
