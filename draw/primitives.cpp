// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/primitives.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// Draws text, boxes, lines and dots on a canvas and supplies the colours and sizes the views
// share. DrawText passes one-line text through ElideText, which measures with the same size and
// weight that are then drawn; the rest is independent and keeps no state.
void DrawText(TCanvas& c, const QRectF& r, const QString& text, quint32 color, TTextAlign hAlign,
              TTextAlign vAlign, float size, bool bold, bool wordWrap)
{
    if (text.isEmpty() || size < 0.5f || !(r.width() > 0) || !(r.height() > 0))
        return;
    c.Text(r, wordWrap ? text : ElideText(c, text, size, bold, r.width()), color, hAlign, vAlign,
           size, bold, wordWrap);
}

QString ElideText(TCanvas& c, const QString& text, float size, bool bold, double width,
                  const QString& keep)
{
    // A hair of tolerance: the painter's own rounding must not cut a text that fits.
    const double limit = width + 0.01 * size;
    if (c.TextWidth(text + keep, size, bold) <= limit)
        return text + keep;
    const QString tail = u"…"_s + keep;
    // The longest prefix that fits with the ellipsis; widths grow with the prefix.
    qsizetype lo = 0;
    // Binary search: lo is the longest prefix known to fit. When not even the tail fits, lo stays
    // 0 and the tail is returned alone.
    qsizetype hi = text.size();
    while (lo < hi) {
        // Rounding up is what ends the loop: with lo = 4 and hi = 5, rounding down would try 4
        // forever.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (c.TextWidth(text.left(mid) + tail, size, bold) <= limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Never split a surrogate pair.
    if (lo > 0 && lo < text.size() && text[lo - 1].isHighSurrogate())
        --lo;
    QString head = text.left(lo);
    // Drops spaces before the "…"; this only shortens the text, so it needs no new measuring.
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    return head + tail;
}

void FillBox(TCanvas& c, const QRectF& r, quint32 color, float radius)
{
    c.FillRect(r, color, radius);
}

void FrameBox(TCanvas& c, const QRectF& r, quint32 color, float thickness, float radius)
{
    c.StrokeRect(r, color, thickness, radius);
}

void DrawLine(TCanvas& c, quint32 color, float x1, float y1, float x2, float y2, float thickness)
{
    c.Line(QPointF(x1, y1), QPointF(x2, y2), color, thickness);
}

void FillDot(TCanvas& c, const QRectF& r, quint32 color)
{
    c.FillEllipse(r, color);
}

quint32 KindColor(TPanelKind kind)
{
    switch (kind) {
    case pkCopper: return 0xFF3A3D42;
    case pkFiber: return 0xFF5A5F66;
    case pkSwitch: return 0xFF24527A;
    case pkCableMgmt: return 0xFF2B2B2B;
    case pkBlank: return 0xFF454545;
    case pkOther: break;
    }
    // Reached by pkOther and by values outside the enumeration.
    return 0xFF6B6B6B;
}

quint32 KindColor(const TPatchPanel* p)
{
    return KindColor(p->Kind);
}

void FrontSizeMM(TRackWidth width, int heightHE, float& w, float& h)
{
    w = width == rw10 ? 254.0f : 482.6f;
    // 1 HE gives 43.65 mm, 2 HE give 88.1 mm.
    h = static_cast<float>(std::max(heightHE, 1)) * 44.45f - 0.8f;
}

QRectF FitRect(const QRectF& area, float w, float h)
{
    if (w <= 0 || h <= 0)
        return area;
    // The tighter axis sets the scale: a square of 50 in an area of 200 × 100 gets factor 2 and a
    // margin of 50 on the left and right.
    const double s = std::min(area.width() / w, area.height() / h);
    const double fw = w * s;
    const double fh = h * s;
    const double left = area.left() + (area.width() - fw) / 2;
    const double top = area.top() + (area.height() - fh) / 2;
    return QRectF(left, top, fw, fh);
}

QRectF Inset(const QRectF& r, double d)
{
    return LTRB(r.left() + d, r.top() + d, r.right() - d, r.bottom() - d);
}
