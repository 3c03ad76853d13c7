// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/recordcanvas.h"

#include <QImage>
#include <QStringList>

// Appends one TDrawOp to Ops for each drawing call, in call order, which is also the painting
// order from back to front. An op starts from the defaults of TDrawOp, so a member its call does
// not take keeps its default and carries no meaning. Select, OfKind, FindText and Texts then
// search Ops from the front.
void TRecordCanvas::FillRect(const QRectF& r, quint32 color, float radius)
{
    TDrawOp op;
    op.Kind = TDrawOp::FillRect;
    op.Rect = r;
    op.Color = color;
    op.Radius = radius;
    Ops.push_back(op);
}

void TRecordCanvas::StrokeRect(const QRectF& r, quint32 color, float thickness, float radius)
{
    TDrawOp op;
    op.Kind = TDrawOp::StrokeRect;
    op.Rect = r;
    op.Color = color;
    op.Thickness = thickness;
    op.Radius = radius;
    Ops.push_back(op);
}

void TRecordCanvas::Line(const QPointF& a, const QPointF& b, quint32 color, float thickness)
{
    // The end points go into P1 and P2 while Rect stays empty, so a search by Rect does not find
    // lines.
    TDrawOp op;
    op.Kind = TDrawOp::Line;
    op.P1 = a;
    op.P2 = b;
    op.Color = color;
    op.Thickness = thickness;
    Ops.push_back(op);
}

void TRecordCanvas::FillEllipse(const QRectF& r, quint32 color)
{
    TDrawOp op;
    op.Kind = TDrawOp::FillEllipse;
    op.Rect = r;
    op.Color = color;
    Ops.push_back(op);
}

void TRecordCanvas::StrokeEllipse(const QRectF& r, quint32 color, float thickness)
{
    TDrawOp op;
    op.Kind = TDrawOp::StrokeEllipse;
    op.Rect = r;
    op.Color = color;
    op.Thickness = thickness;
    Ops.push_back(op);
}

void TRecordCanvas::Text(const QRectF& r, const QString& text, quint32 color, TTextAlign hAlign,
                         TTextAlign vAlign, float size, bool bold, bool wrap)
{
    TDrawOp op;
    op.Kind = TDrawOp::Text;
    op.Rect = r;
    // The text is kept whole even with Wrap set; no line breaking is worked out here.
    op.Str = text;
    op.Color = color;
    op.HAlign = hAlign;
    op.VAlign = vAlign;
    op.Size = size;
    op.Bold = bold;
    op.Wrap = wrap;
    Ops.push_back(op);
}

float TRecordCanvas::TextWidth(const QString& text, float size, bool bold)
{
    // Ten characters at size 8 measure 40, or 48 in bold. size() counts UTF-16 units, so a
    // character outside the basic plane counts twice.
    return static_cast<float>(text.size()) * size * (bold ? 0.6f : 0.5f);
}

void TRecordCanvas::Image(const QRectF& r, const QImage& image)
{
    TDrawOp op;
    op.Kind = TDrawOp::Image;
    op.Rect = r;
    // Only the pixel size is kept, not the picture. A null image is recorded too, with size 0 × 0,
    // whereas TQtCanvas skips it.
    op.ImageSize = image.size();
    Ops.push_back(op);
}

void TRecordCanvas::FillGradient(const QRectF& r, quint32 top, quint32 bottom)
{
    TDrawOp op;
    op.Kind = TDrawOp::Gradient;
    op.Rect = r;
    op.Color = top;
    op.Color2 = bottom;
    Ops.push_back(op);
}

std::vector<TDrawOp> TRecordCanvas::Select(const std::function<bool(const TDrawOp&)>& pred) const
{
    // The result holds copies, which stay valid after Clear or further drawing.
    std::vector<TDrawOp> list;
    for (const TDrawOp& op : Ops)
        if (pred(op))
            list.push_back(op);
    return list;
}

std::vector<TDrawOp> TRecordCanvas::OfKind(TDrawOp::TKind kind) const
{
    return Select([kind](const TDrawOp& op) { return op.Kind == kind; });
}

const TDrawOp* TRecordCanvas::FindText(const QString& text) const
{
    for (const TDrawOp& op : Ops)
        if (op.Kind == TDrawOp::Text && op.Str == text)
            return &op;
    return nullptr;
}

QStringList TRecordCanvas::Texts() const
{
    QStringList list;
    for (const TDrawOp& op : Ops)
        if (op.Kind == TDrawOp::Text)
            list << op.Str;
    return list;
}
