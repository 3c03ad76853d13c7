// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/frontview.h"

#include "draw/images.h"
#include "draw/primitives.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// Slot height of the ears for a front of height H.
double SlotHeight(double earWidth, double frontHeight, int heightHE)
{
    // There are two slots per height unit, and a slot takes at most 45 % of its share of the
    // height, so neighbours never touch. With an ear 16 wide and one unit 44 high the limits are
    // 6.4 and 9.9, and 6.4 is used. The max keeps a height of 0 from dividing by zero.
    return std::min(0.4 * earWidth, frontHeight / (2.0 * std::max(heightHE, 1)) * 0.45);
}

void DrawImageFront(TCanvas& c, const QRectF& r, const TPatchPanel* p, const QImage& img)
{
    float w = 0;
    float h = 0;
    // The real size is needed only for its proportions: the front is fitted into r without
    // distortion.
    FrontSizeMM(p->Width, p->HeightHE, w, h);
    QRectF f = FitRect(r, w, h);
    // The fitted front starts at the left edge of r, so spare width stays on the right.
    f.moveLeft(r.left());
    const TDeviceType* t = p->DeviceType();
    // A picture that includes the ears covers the whole front. Otherwise, and also without a
    // device type, the ears are drawn and the picture fills the space between them.
    if (t && t->ImageWithEars) {
        c.Image(f, img);
    } else {
        const double e = f.width() * EarShare(p->Width);
        const double s = SlotHeight(e, f.height(), p->HeightHE);
        DrawEar(c, LTRB(f.left(), f.top(), f.left() + e, f.bottom()), p, static_cast<float>(s));
        DrawEar(c, LTRB(f.right() - e, f.top(), f.right(), f.bottom()), p, static_cast<float>(s));
        c.Image(LTRB(f.left() + e, f.top(), f.right() - e, f.bottom()), img);
    }
    FrameBox(c, f, 0xFF101010, static_cast<float>(std::max(0.5, 0.01 * f.height())), 0);
}

void DrawCableBar(TCanvas& c, const QRectF& b, const TPatchPanel* p, double pad)
{
    const double m = b.width();
    const double hb = b.height();
    // The bar takes the middle 40 % of the height, which leaves the upper 30 % for the name.
    FillBox(c, LTRB(b.left() + pad, b.top() + 0.3 * hb, b.right() - pad, b.bottom() - 0.3 * hb),
            0xFF151515, static_cast<float>(0.1 * hb));
    const double rw = 0.03 * m;
    for (int k = 0; k < 5; ++k) {
        // Each upright stands in the middle of one fifth of the padded width: for a width of 100
        // and a pad of 5 the centres are at 14, 32, 50, 68 and 86.
        const double cx = b.left() + pad + (m - 2 * pad) * (k + 0.5) / 5;
        FillBox(c, QRectF(cx - rw / 2, b.top() + 0.15 * hb, rw, 0.7 * hb), 0xFF707070,
                static_cast<float>(0.3 * rw));
    }
    DrawText(c, LTRB(b.left() + pad, b.top(), b.right() - pad, b.top() + 0.3 * hb), p->Name,
             0xFFFFFFFF, TTextAlign::Leading, TTextAlign::Center, static_cast<float>(0.2 * hb),
             false, false);
}

quint32 DefaultJackColor(TPanelKind k)
{
    return k == pkFiber ? 0xFF2F6FD6 : 0xFF9A9EA4;
}

void DrawPortGrid(TCanvas& c, const QRectF& b, const TPatchPanel* p, double pad, bool labels,
                  int selected)
{
    const double m = b.width();
    const double hb = b.height();
    // Both counts are divisors below, so a panel without a grid is left without ports.
    const int ppr = p->PortsPerRow();
    const int rows = p->PortRows();
    if (ppr <= 0 || rows <= 0)
        return;
    // Rounds up to groups of six: 24 ports give 4 groups, 25 give 5.
    const int groups = (ppr + 5) / 6;
    const double gap = 0.012 * m;
    // The gaps lie only between groups. With a width of 1000, a pad of 20 and 24 ports, 960 less
    // three gaps of 12 leaves 924, or 38.5 per cell.
    const double cw = (m - 2 * pad - (groups - 1) * gap) / ppr;
    const double rh = (hb - pad) / rows;
    const double left0 = b.left() + pad;
    const double top0 = b.top() + 0.5 * pad;
    const double lh = labels ? 0.18 * rh : 0.22 * rh;
    const double th = labels ? 0.30 * rh : 0.0;
    // The jack gets the height that number, label and a 6 % margin leave: 46 % of the row with
    // labels, 72 % without. The cell width limits it too, so that few rows do not give jacks
    // taller than their column is wide.
    const double jh = std::min(rh - lh - th - 0.06 * rh, 0.95 * cw);
    const double jw = std::min(0.82 * cw, 1.15 * jh);
    // Both font sizes are bound to the strip height and to the cell width, so narrow cells get
    // smaller text.
    const float ns = static_cast<float>(std::min(0.9 * lh, 0.42 * cw));
    const float cs = static_cast<float>(std::min(0.42 * th, 0.22 * cw));

    for (int i = 0; i < p->PortCount(); ++i) {
        const TPort* port = p->Port(i);
        int row = 0;
        int col = 0;
        p->PortCell(i, row, col);
        // The integer division adds one gap per full group to the left: none for column 5, one for
        // column 6, two for column 13.
        const QRectF cell(left0 + col * cw + (col / 6) * gap, top0 + row * rh, cw, rh);
        DrawText(c, LTRB(cell.left(), cell.top(), cell.right(), cell.top() + lh),
                 QString::number(port->Number), 0xFFE0E0E0, TTextAlign::Center, TTextAlign::Center,
                 ns, false, false);

        const QRectF j(cell.center().x() - jw / 2, cell.top() + lh + 0.02 * rh, jw, jh);
        const double jcx = j.center().x();
        quint32 jackColor = ColorValue(port->Color);
        // A colour with zero alpha would be invisible, so it counts as not set and the colour of
        // the panel kind is used.
        if ((jackColor >> 24) == 0)
            jackColor = DefaultJackColor(p->Kind);
        // A fibre port shows two openings with equal distance from the centre, other kinds one
        // wide opening with a notch below it.
        if (p->Kind == pkFiber) {
            FillBox(c, j, jackColor, static_cast<float>(0.08 * jw));
            const float rr = static_cast<float>(0.05 * jw);
            FillBox(c,
                    LTRB(j.left() + 0.14 * jw, j.top() + 0.2 * jh, jcx - 0.06 * jw,
                         j.bottom() - 0.2 * jh),
                    0xFF101010, rr);
            FillBox(c,
                    LTRB(jcx + 0.06 * jw, j.top() + 0.2 * jh, j.right() - 0.14 * jw,
                         j.bottom() - 0.2 * jh),
                    0xFF101010, rr);
        } else {
            FillBox(c, j, jackColor, static_cast<float>(0.06 * jw));
            FillBox(c,
                    LTRB(j.left() + 0.12 * jw, j.top() + 0.14 * jh, j.right() - 0.12 * jw,
                         j.bottom() - 0.26 * jh),
                    0xFF0C0C0C, 0);
            // The notch begins 2 % of the jack height above the lower edge of the opening, so no
            // line of jack colour shows between them.
            FillBox(c,
                    LTRB(jcx - 0.18 * jw, j.bottom() - 0.28 * jh, jcx + 0.18 * jw,
                         j.bottom() - 0.1 * jh),
                    0xFF0C0C0C, 0);
        }
        // Height and width of the dot both derive from the jack width, which keeps it round
        // whatever the jack height is.
        if (port->IsUsed())
            FillDot(c,
                    LTRB(j.right() - 0.22 * jw, j.top() + 0.02 * jh, j.right() - 0.02 * jw,
                         j.top() + 0.02 * jh + 0.2 * jw),
                    0xFF3CD070);
        // Compared with the index, not the printed port number; a value outside the index range,
        // such as -1, marks no port.
        if (i == selected)
            FrameBox(c, Inset(cell, 1), 0xFFFF9800, static_cast<float>(std::max(1.5, 0.06 * cw)),
                     0);
        if (labels) {
            const QRectF lab(QPointF(cell.left() + 0.04 * cw, j.bottom() + 0.03 * rh),
                             QPointF(cell.right() - 0.04 * cw, j.bottom() + 0.03 * rh + th));
            FillBox(c, lab, 0xFFF8F8F0, 0);
            // The caption goes first; the target stands in only when there is none.
            const QString text = port->Caption.isEmpty() ? port->Target : port->Caption;
            DrawText(c, lab, text, 0xFF000000, TTextAlign::Center, TTextAlign::Center, cs, false,
                     true);
        }
    }
}

} // namespace

double EarShare(TRackWidth w)
{
    // The share of one ear in the front width: about 59 of 1000 for rw10 and 33 of 1000 for other
    // widths.
    return w == rw10 ? 15.0 / 254.0 : 16.0 / 482.6;
}

void DrawEar(TCanvas& c, const QRectF& e, const TPatchPanel* p, float s)
{
    const float radius = static_cast<float>(0.08 * e.width());
    FillBox(c, e, 0xFF8C9096, radius);
    FrameBox(c, e, 0xFF5A5D62, static_cast<float>(std::max(0.5, 0.03 * e.width())), radius);
    // Two slots per height unit, the same count SlotHeight reckons with; at least one unit is
    // assumed.
    const int n = 2 * std::max(p->HeightHE, 1);
    const double step = e.height() / n;
    const double sw = 1.6 * s;
    for (int k = 0; k < n; ++k) {
        // Centres each slot in its step: a height of 88 with 2 units gives steps of 22, and slots
        // 6 high start at 8, 30, 52 and 74.
        const double top = e.top() + step * k + step / 2 - s / 2.0;
        FillBox(c, QRectF(e.center().x() - sw / 2, top, sw, s), 0xFF202020, s / 2);
    }
}

void DrawPanelFront(TCanvas& c, const QRectF& r, const TPatchPanel* p, bool labels, int selected)
{
    // A missing panel or a rectangle too small for any detail leaves the canvas untouched.
    if (!p || r.width() < 10 || r.height() < 6)
        return;
    // A picture takes precedence over the drawn front of any kind; labels and selection are not
    // painted on it.
    if (const QImage* img = PanelBitmap(p)) {
        DrawImageFront(c, r, p, *img);
        return;
    }
    // Unlike the picture front, the drawn one fills r completely and does not keep real
    // proportions.
    const double e = r.width() * EarShare(p->Width);
    const double s = SlotHeight(e, r.height(), p->HeightHE);
    DrawEar(c, LTRB(r.left(), r.top(), r.left() + e, r.bottom()), p, static_cast<float>(s));
    DrawEar(c, LTRB(r.right() - e, r.top(), r.right(), r.bottom()), p, static_cast<float>(s));
    const QRectF b = LTRB(r.left() + e, r.top(), r.right() - e, r.bottom());
    FillBox(c, b, KindColor(p), 0);
    FrameBox(c, b, 0xFF101010, static_cast<float>(std::max(0.5, 0.01 * r.height())), 0);

    const double pad = std::min(0.02 * b.width(), 0.08 * r.height());
    // The kind decides first, so a cable panel gets its bar whatever its port count. Blank and
    // other panels, and those without ports, show only their name; the rest get the grid.
    if (p->Kind == pkCableMgmt) {
        DrawCableBar(c, b, p, pad);
    } else if (p->Kind == pkBlank || p->Kind == pkOther || p->PortCount() == 0) {
        DrawText(c, b, p->Name, 0xFFFFFFFF, TTextAlign::Center, TTextAlign::Center,
                 static_cast<float>(std::min(0.35 * b.height(), 0.04 * b.width())), true, false);
    } else {
        DrawPortGrid(c, b, p, pad, labels, selected);
    }
}
