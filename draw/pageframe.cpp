// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/pageframe.h"

#include "draw/primitives.h"

#include <QDateTime>

#include <algorithm>

using namespace Qt::StringLiterals;

// Places a page laid out in millimetres into a target rectangle and draws the bands that pages
// share: header, info row and footer. PageMap derives one scale and offset from the rectangle, and
// the Map functions apply them. The Page helpers convert their millimetre arguments that way
// before calling the drawing primitives, so callers work in page millimetres throughout. Nothing
// is kept between calls; the same TPageMap has to be passed along for everything on one page.
TPageMap PageMap(const QRectF& r)
{
    TPageMap m;
    const float w = static_cast<float>(r.width());
    const float h = static_cast<float>(r.height());
    // The smaller ratio lets the whole page fit undistorted; the offsets below split the space
    // left over in the other direction equally.
    m.Scale = std::min(w / kPageWidthMM, h / kPageHeightMM);
    m.OffsetX = static_cast<float>(r.left()) + (w - kPageWidthMM * m.Scale) / 2;
    m.OffsetY = static_cast<float>(r.top()) + (h - kPageHeightMM * m.Scale) / 2;
    return m;
}

QRectF MapRect(const TPageMap& m, double x1, double y1, double x2, double y2)
{
    return LTRB(x1 * m.Scale + m.OffsetX, y1 * m.Scale + m.OffsetY, x2 * m.Scale + m.OffsetX,
                y2 * m.Scale + m.OffsetY);
}

QPointF MapPoint(const TPageMap& m, double x, double y)
{
    return QPointF(x * m.Scale + m.OffsetX, y * m.Scale + m.OffsetY);
}

// Lengths take the scale only, since an offset would shift them as if they were positions.
float MapLen(const TPageMap& m, double mm)
{
    return static_cast<float>(mm * m.Scale);
}

float MapFont(const TPageMap& m, double pt)
{
    // Points become millimetres first, then canvas units: 14 pt is about 4.94 mm, which at a scale
    // of 2 gives about 9.88.
    return static_cast<float>(pt * 25.4 / 72.0 * m.Scale);
}

void PageText(TCanvas& c, const TPageMap& m, double x1, double y1, double x2, double y2,
              const QString& text, quint32 color, TTextAlign hAlign, double pt, bool bold,
              TTextAlign vAlign, bool wrap)
{
    DrawText(c, MapRect(m, x1, y1, x2, y2), text, color, hAlign, vAlign, MapFont(m, pt), bold,
             wrap);
}

void PageFill(TCanvas& c, const TPageMap& m, double x1, double y1, double x2, double y2,
              quint32 color, double radiusMM)
{
    FillBox(c, MapRect(m, x1, y1, x2, y2), color, MapLen(m, radiusMM));
}

void PageFrame(TCanvas& c, const TPageMap& m, double x1, double y1, double x2, double y2,
               quint32 color, double thicknessMM, double radiusMM)
{
    FrameBox(c, MapRect(m, x1, y1, x2, y2), color, MapLen(m, thicknessMM), MapLen(m, radiusMM));
}

void PageLine(TCanvas& c, const TPageMap& m, double x1, double y1, double x2, double y2,
              quint32 color, double thicknessMM)
{
    const QPointF a = MapPoint(m, x1, y1);
    const QPointF b = MapPoint(m, x2, y2);
    DrawLine(c, color, static_cast<float>(a.x()), static_cast<float>(a.y()),
             static_cast<float>(b.x()), static_cast<float>(b.y()), MapLen(m, thicknessMM));
}

void DrawPageHeader(TCanvas& c, const TPageMap& m, const QString& title, const QString& rightText)
{
    // The bar has to be painted first, as the white texts lie on top of it.
    PageFill(c, m, 10, 10, 287, 21, 0xFF1F3B5C);
    PageText(c, m, 13, 10, 200, 21, title, 0xFFFFFFFF, TTextAlign::Leading, 14, true);
    PageText(c, m, 150, 10, 284, 21, rightText, 0xFFFFFFFF, TTextAlign::Trailing, 9, false);
}

void DrawInfoRow(TCanvas& c, const TPageMap& m, const QStringList& labels,
                 const QStringList& values, double y)
{
    PageFill(c, m, 10, y, 287, y + 11, 0xFFF3F6FA);
    PageFrame(c, m, 10, y, 287, y + 11, 0xFFB0B8C4, 0.25);
    const qsizetype n = labels.size();
    // Without labels the empty framed band remains, and the division below is never reached with
    // zero.
    if (n == 0)
        return;
    // The band runs from 10 to 287 mm; four labels give columns of 69.25 mm, the second starting
    // at 79.25.
    const double cw = 277.0 / static_cast<double>(n);
    for (qsizetype i = 0; i < n; ++i) {
        const double x = 10 + static_cast<double>(i) * cw;
        if (i > 0)
            PageLine(c, m, x, y, x, y + 11, 0xFFB0B8C4, 0.25);
        PageText(c, m, x + 1.5, y + 0.6, x + cw - 1, y + 4.5, labels[i], 0xFF606060,
                 TTextAlign::Leading, 6, false);
        // A label without a value keeps an empty cell; values beyond the last label are not drawn.
        if (i < values.size())
            PageText(c, m, x + 1.5, y + 4.2, x + cw - 1, y + 10.6, values[i], 0xFF000000,
                     TTextAlign::Leading, 8.5, true);
    }
}

void DrawPageFooter(TCanvas& c, const TPageMap& m, const QString& leftText, const QString& pageText)
{
    PageLine(c, m, 10, 201, 287, 201, 0xFF909090, 0.25);
    PageText(c, m, 10, 201.5, 220, 206, leftText, 0xFF606060, TTextAlign::Leading, 7, false);
    // Read anew for each footer, so it shows when this page was drawn.
    const QString printed = QDateTime::currentDateTime().toString(u"dd.MM.yyyy hh:mm"_s);
    PageText(c, m, 200, 201.5, 287, 206, pageText + u"   Gedruckt: "_s + printed, 0xFF606060,
             TTextAlign::Trailing, 7, false);
}

QString NodeNameOrDash(const TDocNode* n)
{
    return n ? n->Name : u"-"_s;
}

QString PageFooterText(const TDocNode* n)
{
    return u"Rangiro – "_s + NodePath(n, u" / "_s);
}

QString PageDateText()
{
    return u"Stand: "_s + QDate::currentDate().toString(u"dd.MM.yyyy"_s);
}

// R is in canvas units, not page millimetres, so the strips beside a centred page are filled too.
void PageBackground(TCanvas& c, const QRectF& r)
{
    FillBox(c, r, 0xFFFFFFFF, 0);
}
