// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

class QImage;

// Horizontal or vertical placement of a text in its rectangle (Leading = left resp. top).
enum class TTextAlign { Center, Leading, Trailing };

// The rectangle (Left, Top, Right, Bottom); QRectF itself is built from an origin and a size.
inline QRectF LTRB(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// The few operations every picture of the program is painted with. The drawing code (views and
// print pages) only sees this interface; TQtCanvas paints on a QPainter, TRecordCanvas records
// the calls for tests. Colours are ARGB (0xAARRGGBB), painted with full opacity otherwise.
class TCanvas {
public:
    virtual ~TCanvas() = default;

    // Fills R; all four corners rounded with Radius (0: square).
    virtual void FillRect(const QRectF& r, quint32 color, float radius) = 0;
    // Strokes the outline of R with a solid line centred on it.
    virtual void StrokeRect(const QRectF& r, quint32 color, float thickness, float radius) = 0;
    virtual void Line(const QPointF& a, const QPointF& b, quint32 color, float thickness) = 0;
    // The ellipse inscribed in R.
    virtual void FillEllipse(const QRectF& r, quint32 color) = 0;
    virtual void StrokeEllipse(const QRectF& r, quint32 color, float thickness) = 0;
    // Font "Helvetica Neue" at Size canvas units; one line unless Wrap.
    virtual void Text(const QRectF& r, const QString& text, quint32 color, TTextAlign hAlign,
                      TTextAlign vAlign, float size, bool bold, bool wrap) = 0;
    // Advance width of Text on one line in the font Text() would use.
    virtual float TextWidth(const QString& text, float size, bool bold) = 0;
    // The whole image stretched into R.
    virtual void Image(const QRectF& r, const QImage& image) = 0;
    // Fills R with a vertical gradient from Top (upper edge) to Bottom (lower edge).
    virtual void FillGradient(const QRectF& r, quint32 top, quint32 bottom) = 0;
};
