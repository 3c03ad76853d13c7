// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>
#include <QImage>

// The grey panel of the preview with the page on it: scaled to fit with a margin of 16 at zoom
// 1, larger and scrollable when zoomed. Ctrl+wheel zooms about the pointer. The owner renders
// the page; NeededWidthPx says how wide a bitmap the current zoom can show sharply.
class TPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TPageView(QWidget* parent = nullptr);

    void SetImage(const QImage& image);
    const QImage& Image() const { return FImage; }

    double Zoom() const { return FZoom; }
    // Zoom (clamped to 1 … kMaxZoom) keeping the page point under Anchor (viewport
    // coordinates) in place.
    void SetZoom(double zoom, const QPointF& anchor);
    // One step in (Steps > 0) or out about Anchor.
    void ZoomBy(double steps, const QPointF& anchor);
    // The anchor for keyboard zoom: the pointer when it is over the page view, else its centre.
    QPointF KeyboardAnchor() const;

    // Where the page is drawn, in viewport coordinates.
    QRectF PageRect() const;
    // Device pixels the page occupies on screen.
    int NeededWidthPx() const;

    static constexpr double kMaxZoom = 8.0;

Q_SIGNALS:
    void ZoomChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF FitSize() const;
    QSizeF PageSize() const;
    void UpdateScrollBars();

    QImage FImage;
    double FZoom = 1.0;
};
