// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "draw/canvas.h"

class QPainter;

// The canvas on a QPainter: widgets, page bitmaps (QImage), the printer and the PDF writer.
// Switches on anti-aliasing and smooth image scaling; the painter stays owned by the caller.
class TQtCanvas : public TCanvas {
public:
    explicit TQtCanvas(QPainter& painter);

    void FillRect(const QRectF& r, quint32 color, float radius) override;
    void StrokeRect(const QRectF& r, quint32 color, float thickness, float radius) override;
    void Line(const QPointF& a, const QPointF& b, quint32 color, float thickness) override;
    void FillEllipse(const QRectF& r, quint32 color) override;
    void StrokeEllipse(const QRectF& r, quint32 color, float thickness) override;
    void Text(const QRectF& r, const QString& text, quint32 color, TTextAlign hAlign,
              TTextAlign vAlign, float size, bool bold, bool wrap) override;
    float TextWidth(const QString& text, float size, bool bold) override;
    void Image(const QRectF& r, const QImage& image) override;
    void FillGradient(const QRectF& r, quint32 top, quint32 bottom) override;

private:
    QPainter& FPainter;
};
