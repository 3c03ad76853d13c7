// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/qtcanvas.h"

#include "draw/fonts.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

// Turns canvas calls into QPainter calls, converting 32-bit ARGB colours, alignments and font
// requests on the way. The drawing methods set the pen, brush or font they rely on before they
// paint, so none depends on the call before it, and the painter keeps the last values afterwards.
// Text and TextWidth ask DrawFont for a font on the same device, so a measured width fits the text
// drawn with the same size and weight.
QColor Argb(quint32 c)
{
    // fromRgba keeps the alpha byte; the QColor constructor taking a QRgb drops it, and 0xC0000000
    // would become solid black.
    return QColor::fromRgba(c);
}

QPen SolidPen(quint32 color, float thickness)
{
    QPen pen(Argb(color));
    pen.setWidthF(thickness);
    pen.setStyle(Qt::SolidLine);
    // Flat caps end a line exactly at its end points, and miter joins keep rectangle corners
    // square.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

Qt::Alignment Align(TTextAlign h, TTextAlign v)
{
    Qt::Alignment a;
    switch (h) {
    case TTextAlign::Center: a |= Qt::AlignHCenter; break;
    case TTextAlign::Leading: a |= Qt::AlignLeft; break;
    case TTextAlign::Trailing: a |= Qt::AlignRight; break;
    }
    switch (v) {
    case TTextAlign::Center: a |= Qt::AlignVCenter; break;
    case TTextAlign::Leading: a |= Qt::AlignTop; break;
    case TTextAlign::Trailing: a |= Qt::AlignBottom; break;
    }
    return a;
}

} // namespace

TQtCanvas::TQtCanvas(QPainter& painter) : FPainter(painter)
{
    FPainter.setRenderHint(QPainter::Antialiasing, true);
    FPainter.setRenderHint(QPainter::TextAntialiasing, true);
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void TQtCanvas::FillRect(const QRectF& r, quint32 color, float radius)
{
    // Without this the pen of an earlier call would outline the filled shape.
    FPainter.setPen(Qt::NoPen);
    FPainter.setBrush(Argb(color));
    if (radius > 0)
        FPainter.drawRoundedRect(r, radius, radius);
    else
        FPainter.drawRect(r);
}

void TQtCanvas::StrokeRect(const QRectF& r, quint32 color, float thickness, float radius)
{
    // The pen is centred on the edge of the rectangle: a thickness of 2 reaches 1 outside it and 1
    // inside.
    FPainter.setPen(SolidPen(color, thickness));
    FPainter.setBrush(Qt::NoBrush);
    if (radius > 0)
        FPainter.drawRoundedRect(r, radius, radius);
    else
        FPainter.drawRect(r);
}

void TQtCanvas::Line(const QPointF& a, const QPointF& b, quint32 color, float thickness)
{
    FPainter.setPen(SolidPen(color, thickness));
    FPainter.drawLine(a, b);
}

void TQtCanvas::FillEllipse(const QRectF& r, quint32 color)
{
    FPainter.setPen(Qt::NoPen);
    FPainter.setBrush(Argb(color));
    FPainter.drawEllipse(r);
}

void TQtCanvas::StrokeEllipse(const QRectF& r, quint32 color, float thickness)
{
    FPainter.setPen(SolidPen(color, thickness));
    FPainter.setBrush(Qt::NoBrush);
    FPainter.drawEllipse(r);
}

void TQtCanvas::Text(const QRectF& r, const QString& text, quint32 color, TTextAlign hAlign,
                     TTextAlign vAlign, float size, bool bold, bool wrap)
{
    FPainter.setFont(DrawFont(size, bold, FPainter.device()));
    FPainter.setPen(Argb(color));
    // TextSingleLine turns line breaks into spaces, so only wrapped text can take several lines.
    const int flags =
        static_cast<int>(Align(hAlign, vAlign)) | (wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    FPainter.drawText(r, flags, text);
}

float TQtCanvas::TextWidth(const QString& text, float size, bool bold)
{
    const QFontMetricsF fm(DrawFont(size, bold, FPainter.device()), FPainter.device());
    return static_cast<float>(fm.horizontalAdvance(text));
}

void TQtCanvas::Image(const QRectF& r, const QImage& image)
{
    if (image.isNull())
        return;
    // The whole image is stretched to the target; the caller must choose a rectangle with the
    // right proportions.
    FPainter.drawImage(r, image, QRectF(image.rect()));
}

void TQtCanvas::FillGradient(const QRectF& r, quint32 top, quint32 bottom)
{
    // The gradient runs down the left edge in painter coordinates, so the colour changes with y
    // only.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, Argb(top));
    g.setColorAt(1, Argb(bottom));
    FPainter.setPen(Qt::NoPen);
    FPainter.setBrush(g);
    FPainter.drawRect(r);
}
