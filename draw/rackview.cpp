// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/rackview.h"

#include "draw/frontview.h"
#include "draw/images.h"
#include "draw/primitives.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Width of a device front in HE heights: 482.6 / 44.45 resp. 254 / 44.45.
float FrontWidthInHE(TRackWidth w)
{
    return w == rw10 ? 40.0f / 7.0f : 76.0f / 7.0f;
}

// Steps after the unit and rails are chosen: total width, frame and its place in Area.
TRackLayout FinishLayout(const QRectF& area, int heightHE, float u, float rail, float tw,
                         bool print)
{
    const float aw = static_cast<float>(area.width());
    const float ah = static_cast<float>(area.height());
    if (!print)
        tw = std::max(tw, 260.0f);
    tw = std::min(aw, tw);

    const float fw = tw - 2 * rail;
    const float fh = static_cast<float>(heightHE) * u;
    TRackLayout l;
    const double left = area.left() + (aw - fw) / 2.0;
    const double top = area.top() + std::max(0.6f * u, (ah - fh) / 2.0f);
    l.Frame = QRectF(left, top, fw, fh);
    l.U = u;
    l.Rail = rail;
    return l;
}

// A layout shows a rack when its frame has a positive width at least as wide as both rails
// together, and the cabinet (half a unit around the frame) stays inside the area.
bool IsSound(const TRackLayout& l, const QRectF& area)
{
    constexpr double tolerance = 1e-3;
    return l.U > 0 && l.Frame.width() > 0 && l.Frame.width() >= 2 * l.Rail &&
           l.Frame.bottom() + 0.5 * l.U <= area.bottom() + tolerance * area.height();
}

} // namespace

TRackLayout RackLayout(const QRectF& area, const TRack* rack, bool print)
{
    const int heightHE = rack ? rack->HeightHE : 0;
    const float n = static_cast<float>(std::max(heightHE, 1));
    const float aw = static_cast<float>(area.width());
    const float ah = static_cast<float>(area.height());
    const float d = FrontWidthInHE(rack ? rack->Width : rw19);

    float u = 0.94f * ah / n;
    float rail;
    if (print) {
        rail = std::max(0.06f * aw, 0.9f * u);
    } else {
        u = std::min(u, 40.0f);
        rail = std::max(18.0f, 0.9f * u);
    }
    float tw = 2 * rail + u * d;
    if (tw > aw) {
        tw = aw;
        u = std::min(u, (aw - 2 * rail) / d);
    }
    TRackLayout l = FinishLayout(area, heightHE, u, rail, tw, print);
    if (IsSound(l, area))
        return l;

    // Short racks: the rail rule above made the rails wider than the mounting area (or the
    // area negative), and racks of few units let the cabinet run out of the area at the
    // bottom. Here the unit is the largest with which rails, frame and cabinet all fit.
    const float railMin = print || aw < 72 ? 0.06f * aw : 18.0f;
    u = std::min(0.94f * ah / n, ah / (n + 1.2f));
    if (!print)
        u = std::min(u, 40.0f);
    // The cabinet reaches 0.15 U beyond each rail.
    u = std::min({u, (aw - 2 * railMin) / (d + 0.3f), aw / (2.1f + d)});
    u = std::max(u, 0.0f);
    rail = std::max(railMin, 0.9f * u);
    return FinishLayout(area, heightHE, u, rail, 2 * rail + u * d, print);
}

void RackLayout(const QRectF& area, const TRack* rack, bool print, QRectF& frame, float& u,
                float& rail)
{
    const TRackLayout l = RackLayout(area, rack, print);
    frame = l.Frame;
    u = l.U;
    rail = l.Rail;
}

QString RackDeviceLabel(const TPatchPanel* p)
{
    if (p->HasPorts())
        return u"%1  (%2/%3)"_s.arg(p->Name, QString::number(p->UsedPorts()),
                                    QString::number(p->PortCount()));
    return p->Name;
}

void DrawRack(TCanvas& c, const QRectF& area, const TRack* rack, bool print)
{
    if (!rack)
        return;
    const TRackLayout l = RackLayout(area, rack, print);
    const QRectF& f = l.Frame;
    const double u = l.U;
    const double rail = l.Rail;
    const double hu = 0.5 * u;

    FillBox(c,
            LTRB(f.left() - rail - 0.3 * hu, f.top() - hu, f.right() + rail + 0.3 * hu,
                 f.bottom() + hu),
            0xFF2A2C30, static_cast<float>(0.3 * hu));
    FillBox(c, LTRB(f.left() - rail, f.top(), f.left(), f.bottom()), 0xFF4A4D52, 0);
    FillBox(c, LTRB(f.right(), f.top(), f.right() + rail, f.bottom()), 0xFF4A4D52, 0);
    FillBox(c, f, 0xFF17181A, 0);

    const float ns = static_cast<float>(std::min(0.55 * u, 0.5 * rail));
    for (int i = 1; i <= rack->HeightHE; ++i) {
        const double y = f.bottom() - i * u;
        DrawLine(c, 0xFF2C2E31, static_cast<float>(f.left()), static_cast<float>(y),
                 static_cast<float>(f.right()), static_cast<float>(y), 0.5f);
        const QString num = QString::number(i);
        DrawText(c, LTRB(f.left() - rail, y, f.left() - 2, y + u), num, 0xFFD0D0D0,
                 TTextAlign::Trailing, TTextAlign::Center, ns, false, false);
        DrawText(c, LTRB(f.right() + 2, y, f.right() + rail, y + u), num, 0xFFD0D0D0,
                 TTextAlign::Leading, TTextAlign::Center, ns, false, false);
    }

    // Drawn last, so that a device hidden under another still shows that it conflicts.
    std::vector<QRectF> conflicts;
    for (TPatchPanel* p : rack->SortedPanels()) {
        // Clipped to the frame by whole units, so that a device just above the rack is
        // skipped exactly and not kept as a sliver of rounding error.
        if (std::min<qint64>(p->TopHE(), rack->HeightHE) < std::max(p->PosHE, 1))
            continue;
        const double top = p->TopHE() >= rack->HeightHE
                               ? f.top()
                               : f.bottom() - static_cast<double>(p->TopHE()) * u;
        const double bottom = p->PosHE <= 1 ? f.bottom() : f.bottom() - (p->PosHE - 1) * u;
        QRectF g = LTRB(f.left(), top, f.right(), bottom);
        if (p->Width == rw10 && rack->Width == rw19) {
            const double w = g.width() * 254.0 / 482.6;
            const double cx = g.center().x();
            g = LTRB(cx - w / 2, g.top(), cx + w / 2, g.bottom());
        }
        if (g.height() <= 0)
            continue;
        const QRectF lr = Inset(g, 0.5);
        const bool detail = PanelBitmap(p) || (!print && p->HeightHE * u >= 26);
        const QString label = RackDeviceLabel(p);
        if (detail) {
            DrawPanelFront(c, lr, p, false, -1);
            double th = 0.45 * u;
            if (!print)
                th = std::min(th, 16.0);
            const QRectF tag = LTRB(lr.left() + 0.04 * lr.width(), lr.bottom() - th,
                                    lr.left() + 0.5 * lr.width(), lr.bottom());
            FillBox(c, tag, 0xC0000000, 0);
            DrawText(c, tag, u" "_s + label, 0xFFFFFFFF, TTextAlign::Leading, TTextAlign::Center,
                     static_cast<float>(0.7 * th), false, false);
        } else {
            FillBox(c, lr, KindColor(p), 0);
            FrameBox(c, lr, 0xFF0A0A0A, 0.5f, 0);
            DrawText(c,
                     LTRB(lr.left() + 0.05 * lr.width(), lr.top(), lr.right() - 0.05 * lr.width(),
                          lr.bottom()),
                     label, 0xFFFFFFFF, TTextAlign::Center, TTextAlign::Center,
                     static_cast<float>(std::min(0.6 * u, 0.6 * lr.height())), false, false);
        }
        if (rack->HasConflict(p))
            conflicts.push_back(g);
    }
    for (const QRectF& g : conflicts)
        FrameBox(c, g, 0xFFFF2020, static_cast<float>(std::max(1.5, 0.08 * u)), 0);
}

int RackHEAt(const QRectF& area, const TRack* rack, const QPointF& pt)
{
    if (!rack)
        return 0;
    const TRackLayout l = RackLayout(area, rack, false);
    const QRectF& f = l.Frame;
    const bool inside =
        f.left() <= pt.x() && pt.x() < f.right() && f.top() <= pt.y() && pt.y() < f.bottom();
    if (!inside || l.U <= 0)
        return 0;
    const int he = static_cast<int>(std::trunc((f.bottom() - pt.y()) / l.U)) + 1;
    return std::clamp(he, 1, std::max(rack->HeightHE, 1));
}
