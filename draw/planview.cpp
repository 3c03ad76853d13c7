// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/planview.h"

#include "draw/images.h"
#include "draw/primitives.h"

#include <algorithm>

namespace {

QRectF Circle(const QPointF& c, double k)
{
    return LTRB(c.x() - k, c.y() - k, c.x() + k, c.y() + k);
}

} // namespace

quint32 PlanMarkerColor(const TPort* port)
{
    const quint32 c = ColorValue(port->Color);
    if ((c >> 24) == 0 || c == 0xFFF5F5F5)
        return 0xFF1E63D6;
    return c;
}

QPointF PlanMarkerCentre(const QRectF& r, const TPort* port)
{
    return QPointF(r.left() + port->PlanX * r.width(), r.top() + port->PlanY * r.height());
}

void DrawFloorPlan(TCanvas& c, const QRectF& r, TFloor* f, const TPort* selected, bool labels,
                   float radius, float fontSize, bool labelsInside)
{
    if (!f)
        return;
    if (const QImage* img = PlanBitmap(f)) {
        FillBox(c, r, 0xFFFFFFFF, 0);
        c.Image(r, *img);
    }
    for (const TPortRef& ref : PortsOnFloor(f)) {
        const QString text = labels ? PortLabel(ref) : QString();
        DrawPlanMarker(c, PlanMarkerCentre(r, ref.Port), PlanMarkerColor(ref.Port), text,
                       ref.Port == selected, radius, fontSize, labelsInside ? &r : nullptr);
    }
}

void DrawPlanMarker(TCanvas& c, const QPointF& centre, quint32 color, const QString& text,
                    bool selected, float radius, float fontSize, const QRectF* bounds)
{
    const double r = radius;
    const double fs = fontSize;
    if (selected)
        FillDot(c, Circle(centre, 1.9 * r), 0x70FF9800);
    FillDot(c, Circle(centre, r), color);
    c.StrokeEllipse(Inset(Circle(centre, r), 0.12 * r), 0xFFFFFFFF,
                    static_cast<float>(std::max(0.5, 0.25 * r)));
    c.StrokeEllipse(Circle(centre, r), 0xFF202020, static_cast<float>(std::max(0.3, 0.1 * r)));
    if (text.isEmpty() || fs < 1)
        return;
    const double tw = c.TextWidth(text, fontSize, true);
    QRectF box = LTRB(centre.x() + 1.3 * r, centre.y() - 0.75 * fs,
                      centre.x() + 1.3 * r + tw + 0.6 * fs, centre.y() + 0.75 * fs);
    if (bounds) {
        if (box.right() > bounds->right())
            box.moveRight(centre.x() - 1.3 * r);
        if (box.left() < bounds->left())
            box.moveLeft(bounds->left());
        if (box.bottom() > bounds->bottom())
            box.moveBottom(bounds->bottom());
        if (box.top() < bounds->top())
            box.moveTop(bounds->top());
    }
    const float rad = static_cast<float>(0.2 * fs);
    FillBox(c, box, 0xE6FFFFFF, rad);
    FrameBox(c, box, 0xFF808080, static_cast<float>(std::max(0.3, 0.05 * fs)), rad);
    DrawText(c, box, text, 0xFF000000, TTextAlign::Center, TTextAlign::Center, fontSize, true,
             false);
}

TPortRef PlanMarkerAt(const QRectF& r, TFloor* f, const QPointF& pt, float radius)
{
    TPortRef result;
    if (!f)
        return result;
    double best = (static_cast<double>(radius) + 4) * (radius + 4);
    for (const TPortRef& ref : PortsOnFloor(f)) {
        const QPointF ctr = PlanMarkerCentre(r, ref.Port);
        const double dx = pt.x() - ctr.x();
        const double dy = pt.y() - ctr.y();
        const double d = dx * dx + dy * dy;
        if (d <= best) {
            best = d;
            result = ref;
        }
    }
    return result;
}
