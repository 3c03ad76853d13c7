// SPDX-License-Identifier: GPL-3.0-or-later
#include "appearance/aboutheader.h"

#include "appearance/aboutdialog.h"
#include "appearance/apptheme.h"
#include "draw/primitives.h"
#include "model/node.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// ARGB values with full alpha, the same two greens that makepictures uses for the tile of the icon
// and the logo; a change here needs the same change there.
constexpr quint32 kTileTop = 0xFF3FB950;
constexpr quint32 kTileBottom = 0xFF238636;

// The symbol's tile: a rounded square with a vertical gradient. The canvas fills gradients
// with square corners only, so the tile is put together from three gradient bands over four
// corner dots in the gradient's colour at the dots' centres.
void FillGradientTile(TCanvas& c, const QRectF& l, double radius)
{
    // With a radius of 0.18 of the side, the dots take the gradient's colours at 18 % and 82 % of
    // the height. The side bands run between just these two colours, so at every height they match
    // the middle band, which covers the full gradient. The bands are drawn after the dots and
    // cover their inner parts, leaving only the rounded corners visible.
    const double s = l.height();
    const double f = radius / s;
    const quint32 upper = GradientAt(kTileTop, kTileBottom, f);
    const quint32 lower = GradientAt(kTileTop, kTileBottom, 1 - f);
    const double d = 2 * radius;
    FillDot(c, QRectF(l.left(), l.top(), d, d), upper);
    FillDot(c, QRectF(l.right() - d, l.top(), d, d), upper);
    FillDot(c, QRectF(l.left(), l.bottom() - d, d, d), lower);
    FillDot(c, QRectF(l.right() - d, l.bottom() - d, d, d), lower);
    c.FillGradient(LTRB(l.left() + radius, l.top(), l.right() - radius, l.bottom()), kTileTop,
                   kTileBottom);
    c.FillGradient(LTRB(l.left(), l.top() + radius, l.left() + radius, l.bottom() - radius), upper,
                   lower);
    c.FillGradient(LTRB(l.right() - radius, l.top() + radius, l.right(), l.bottom() - radius),
                   upper, lower);
}

} // namespace

// Blends each of the four 8-bit channels, alpha included, on its own. For the tile's colours at t
// = 0.18, red goes from 63 towards 35: 63 - 28 * 0.18 = 57.96, rounded to 58, and the whole result
// is 0xFF3AB04B. t must lie within 0 to 1, or a channel could leave its 8 bits and spill into its
// neighbours.
quint32 GradientAt(quint32 top, quint32 bottom, double t)
{
    quint32 result = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        const double a = (top >> shift) & 0xFF, b = (bottom >> shift) & 0xFF;
        result |= static_cast<quint32>(std::lround(a + (b - a) * t)) << shift;
    }
    return result;
}

void PaintAboutHeader(TCanvas& c, float w, float h, const QString& shortName)
{
    FillBox(c, LTRB(0, 0, w, h), PanelColor(), 0);
    FillBox(c, LTRB(0, h - 3, w, h), AccentColor(), 0);

    // The program symbol: two white patch panels with four ports each; the same in every skin.
    const QRectF l = LTRB(20, 11, 116, 107);
    // The rectangle is 96 by 96; the fractions below repeat those of DrawSymbol in makepictures,
    // so both pictures keep the same proportions.
    const double s = l.width();
    FillGradientTile(c, l, 0.18 * s);
    for (double t : {0.22, 0.56}) {
        const QRectF bar = LTRB(l.left() + 0.14 * s, l.top() + t * s, l.left() + 0.86 * s,
                                l.top() + (t + 0.22) * s);
        FillBox(c, bar, 0xFFFFFFFF, float(0.04 * s));
        for (double x : {0.29, 0.43, 0.57, 0.71}) {
            const double cx = l.left() + x * s, cy = bar.center().y();
            FillBox(c,
                    LTRB(cx - 0.095 * s / 2, cy - 0.085 * s / 2, cx + 0.095 * s / 2,
                         cy + 0.085 * s / 2),
                    0xFF1A6B2C, 0);
        }
    }

    DrawText(c, LTRB(132, 14, w - 20, 54), u"Rangiro"_s, TextColor(), TTextAlign::Leading,
             TTextAlign::Center, 26, true, false);
    DrawText(c, LTRB(134, 54, w - 20, 74), u"Dokumentation von Netzwerkschränken und Patchpanels"_s,
             SubtleTextColor(), TTextAlign::Leading, TTextAlign::Center, 13, false, false);
    DrawText(c, LTRB(0, 74, w - 20, 90), u"entwickelt von"_s, SubtleTextColor(),
             TTextAlign::Trailing, TTextAlign::Center, 12, false, false);
    const QString maker = UpperAZ(shortName);
    // Measured on the converted text with the size and weight used for drawing, because the box is
    // derived from this width. It ends 20 before the right edge, in line with the row above, and
    // has 4 to spare; a longer name grows to the left.
    const float tw = c.TextWidth(maker, 21, true);
    DrawText(c, LTRB(w - 20 - tw - 4, 86, w - 20, 112), maker, AccentColor(), TTextAlign::Trailing,
             TTextAlign::Center, 21, true, false);
}
