// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/planview.h"

#include "draw/images.h"
#include "draw/primitives.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Draws a floor plan with its outlet markers and labels, and finds the marker under a point.
// DrawFloorPlan collects the ports, turns each position into a centre, lets PlanLabelBoxes choose
// all label places, and only then draws marker by marker; ports, centres, texts and boxes share
// one index throughout. Label placement is greedy: an earlier label is never moved for a later
// one, so the order of the ports affects the result. TCellGrid limits the overlap tests to nearby
// markers and labels. PlanMarkerAt uses the same centres as the drawing, so hits match what is
// seen.
QRectF Circle(const QPointF& c, double k)
{
    return LTRB(c.x() - k, c.y() - k, c.x() + k, c.y() + k);
}

// The label's place right of its marker; inside Bounds it flips left resp. moves into them.
QRectF DefaultLabelBox(const QPointF& centre, double textWidth, double r, double fs,
                       const QRectF* bounds)
{
    // With r = 4, fs = 10, a text 40 wide and the centre at (100, 50), the box spans 105.2 to
    // 151.2 across and 42.5 to 57.5 down.
    QRectF box = LTRB(centre.x() + 1.3 * r, centre.y() - 0.75 * fs,
                      centre.x() + 1.3 * r + textWidth + 0.6 * fs, centre.y() + 0.75 * fs);
    if (bounds) {
        // With a right bound of 150 that box would flip to 48.8 to 94.8. Left and top are
        // corrected last, so a label larger than the bounds keeps its beginning inside.
        if (box.right() > bounds->right())
            box.moveRight(centre.x() - 1.3 * r);
        if (box.left() < bounds->left())
            box.moveLeft(bounds->left());
        if (box.bottom() > bounds->bottom())
            box.moveBottom(bounds->bottom());
        if (box.top() < bounds->top())
            box.moveTop(bounds->top());
    }
    return box;
}

bool Inside(const QRectF& box, const QRectF* bounds)
{
    return !bounds || bounds->contains(box);
}

bool DiscOverlaps(const QPointF& c, double r, const QRectF& box)
{
    // The clamp yields the point of the box nearest to the centre, so dx and dy are 0 when the
    // centre is inside. Mere touching is no overlap: a nearest corner 3 and 4 away from a disc of
    // radius 5 gives 25 < 25, false.
    const double dx = c.x() - std::clamp(c.x(), box.left(), box.right());
    const double dy = c.y() - std::clamp(c.y(), box.top(), box.bottom());
    return dx * dx + dy * dy < r * r;
}

// The other places around a marker for a label of size W × H, in the order they are tried: the
// other sides, then small shifts along them.
std::vector<QRectF> OtherLabelPlaces(const QPointF& c, double w, double h, double r)
{
    const double gap = 1.3 * r;
    const QRectF right(c.x() + gap, c.y() - h / 2, w, h);
    const QRectF left(c.x() - gap - w, c.y() - h / 2, w, h);
    const QRectF above(c.x() - w / 2, c.y() - gap - h, w, h);
    const QRectF below(c.x() - w / 2, c.y() + gap, w, h);
    // The unshifted right place is left out: the caller has either tried it already or found it
    // outside the bounds.
    std::vector<QRectF> places{left, above, below};
    // Shifts grow by half a label height beside the marker and by a quarter of its width above and
    // below, which makes 27 places in all. The smallest shifts come first, so a label stays as
    // near as possible.
    for (int k = 1; k <= 3; ++k) {
        for (const int sign : {-1, 1}) {
            const double dy = sign * k * 0.5 * h;
            const double dx = sign * k * 0.25 * w;
            places.push_back(right.translated(0, dy));
            places.push_back(left.translated(0, dy));
            places.push_back(above.translated(dx, 0));
            places.push_back(below.translated(dx, 0));
        }
    }
    return places;
}

// Indices of rectangles filed under the square cells they touch.
struct TCellGrid {
    explicit TCellGrid(double cell) : Cell(cell) {}
    double Cell;
    std::unordered_map<qint64, std::vector<size_t>> Cells;

    // The range of cells under R, clamped so that far-off coordinates stay countable.
    void Range(const QRectF& r, qint64& x0, qint64& y0, qint64& x1, qint64& y1) const
    {
        // Add and None share this rounding and clamping, so two overlapping rectangles always have
        // a cell in common, even far out. With cells of 40, a span from 30 to 90 covers cells 0 to
        // 2.
        const auto cell = [this](double v) {
            return static_cast<qint64>(std::clamp(std::floor(v / Cell), -1e6, 1e6));
        };
        x0 = cell(r.left());
        y0 = cell(r.top());
        x1 = cell(r.right());
        y1 = cell(r.bottom());
    }
    // Unique for the clamped range: y stays within a million either way, so the low 24 bits
    // identify it and the rest gives x.
    static qint64 Key(qint64 x, qint64 y) { return (x << 24) ^ y; }
    void Add(const QRectF& r, size_t index)
    {
        qint64 x0, y0, x1, y1;
        Range(r, x0, y0, x1, y1);
        for (qint64 y = y0; y <= y1; ++y)
            for (qint64 x = x0; x <= x1; ++x)
                Cells[Key(x, y)].push_back(index);
    }
    // Whether Hit is false for every rectangle sharing a cell with R.
    template <typename F> bool None(const QRectF& r, F hit) const
    {
        // A rectangle filed under several cells can be tested more than once, so hit must not have
        // side effects.
        qint64 x0, y0, x1, y1;
        Range(r, x0, y0, x1, y1);
        for (qint64 y = y0; y <= y1; ++y)
            for (qint64 x = x0; x <= x1; ++x) {
                const auto it = Cells.find(Key(x, y));
                if (it != Cells.end())
                    for (const size_t i : it->second)
                        if (hit(i))
                            return false;
            }
        return true;
    }
};

} // namespace

std::vector<QRectF> PlanLabelBoxes(TCanvas& c, const std::vector<QPointF>& centres,
                                   const QStringList& texts, float radius, float fontSize,
                                   const QRectF* bounds)
{
    const double r = radius;
    const double fs = fontSize;
    std::vector<QRectF> boxes(centres.size());
    // DrawPlanMarkerAt skips the label below the same size, so the empty boxes are never drawn.
    if (fs < 1)
        return boxes;
    std::vector<QRectF> placed;
    placed.reserve(centres.size());
    // Only the markers and labels in the cells a place touches can overlap it: hundreds of
    // outlets would otherwise compare every label place with every marker.
    TCellGrid discs(std::max({4 * r, 8 * fs, 1.0}));
    TCellGrid labels(discs.Cell);
    for (size_t i = 0; i < centres.size(); ++i)
        discs.Add(Circle(centres[i], r), i);
    // The default box may have been pushed over its own marker by the bounds; ownMarker = false
    // accepts that.
    const auto free = [&](const QRectF& box, size_t self, bool ownMarker) {
        const bool discFree = discs.None(box, [&](size_t i) {
            return (i != self || ownMarker) && DiscOverlaps(centres[i], r, box);
        });
        return discFree && labels.None(box, [&](size_t i) { return box.intersects(placed[i]); });
    };
    for (size_t i = 0; i < centres.size() && i < size_t(texts.size()); ++i) {
        if (texts[int(i)].isEmpty())
            continue;
        // Measured in bold because DrawPlanLabel draws in bold; a narrower measure could get the
        // text cut there.
        const double tw = c.TextWidth(texts[int(i)], fontSize, true);
        QRectF box = DefaultLabelBox(centres[i], tw, r, fs, bounds);
        if (!free(box, i, false)) {
            for (const QRectF& other : OtherLabelPlaces(centres[i], box.width(), box.height(), r))
                if (Inside(other, bounds) && free(other, i, true)) {
                    box = other;
                    break;
                }
        }
        // Without a free place box is still the default one. It is filed all the same, so later
        // labels avoid it.
        boxes[i] = box;
        // The grid stores positions in placed, not in boxes, as empty texts are skipped. The index
        // must be taken before push_back.
        labels.Add(box, placed.size());
        placed.push_back(box);
    }
    return boxes;
}

quint32 PlanMarkerColor(const TPort* port)
{
    const quint32 c = ColorValue(port->Color);
    if ((c >> 24) == 0 || c == 0xFFF5F5F5)
        return 0xFF1E63D6;
    return c;
}

QPointF PlanMarkerCentre(const QRectF& r, const TPort* port)
{
    // PlanX and PlanY are fractions of the plan: 0.25 in a rectangle starting at 100 and 800 wide
    // gives 300. They hold at any zoom.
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
    const std::vector<TPortRef> ports = PortsOnFloor(f);
    std::vector<QPointF> centres;
    QStringList texts;
    centres.reserve(ports.size());
    for (const TPortRef& ref : ports) {
        centres.push_back(PlanMarkerCentre(r, ref.Port));
        // Without labels an empty text is still added, to keep the indices in step.
        texts.append(labels ? PortLabel(ref) : QString());
    }
    const std::vector<QRectF> boxes =
        PlanLabelBoxes(c, centres, texts, radius, fontSize, labelsInside ? &r : nullptr);
    for (size_t i = 0; i < ports.size(); ++i)
        DrawPlanMarkerAt(c, centres[i], PlanMarkerColor(ports[i].Port), texts[int(i)], boxes[i],
                         ports[i].Port == selected, radius, fontSize);
}

void DrawPlanMarker(TCanvas& c, const QPointF& centre, quint32 color, const QString& text,
                    bool selected, float radius, float fontSize, const QRectF* bounds)
{
    // With a single marker nothing else is in the way, so the label keeps its default place.
    const std::vector<QRectF> box = PlanLabelBoxes(c, {centre}, {text}, radius, fontSize, bounds);
    DrawPlanMarkerAt(c, centre, color, text, box[0], selected, radius, fontSize);
}

void DrawPlanMarkerAt(TCanvas& c, const QPointF& centre, quint32 color, const QString& text,
                      const QRectF& box, bool selected, float radius, float fontSize)
{
    const double r = radius;
    const double fs = fontSize;
    // The halo goes first so that the marker covers its middle; the dark outline goes last, over
    // the white ring. The minimum widths keep both rings visible on small markers.
    if (selected)
        FillDot(c, Circle(centre, 1.9 * r), 0x70FF9800);
    FillDot(c, Circle(centre, r), color);
    c.StrokeEllipse(Inset(Circle(centre, r), 0.12 * r), 0xFFFFFFFF,
                    static_cast<float>(std::max(0.5, 0.25 * r)));
    c.StrokeEllipse(Circle(centre, r), 0xFF202020, static_cast<float>(std::max(0.3, 0.1 * r)));
    if (text.isEmpty() || fs < 1)
        return;
    DrawPlanLabel(c, box, text, fontSize);
}

void DrawPlanLabel(TCanvas& c, const QRectF& box, const QString& text, float fontSize)
{
    const double fs = fontSize;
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
    // Squared distances are compared throughout: a radius of 6 gives 100, so a point 6 across and
    // 8 down from the centre still hits.
    double best = (static_cast<double>(radius) + 4) * (radius + 4);
    for (const TPortRef& ref : PortsOnFloor(f)) {
        const QPointF ctr = PlanMarkerCentre(r, ref.Port);
        const double dx = pt.x() - ctr.x();
        const double dy = pt.y() - ctr.y();
        const double d = dx * dx + dy * dy;
        // With <= the later of two equally near markers wins, which is also the one drawn on top.
        if (d <= best) {
            best = d;
            result = ref;
        }
    }
    return result;
}
