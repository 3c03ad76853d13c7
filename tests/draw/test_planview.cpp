// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/planview.h"
#include "draw/recordcanvas.h"
#include "../common/sitebuilder.h"
#include "../common/expectrect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// The position is a fraction of the plan's size, 0 to 1 from its top-left corner, so it does not
// depend on the size drawn; the floor is linked by its id.
void Place(TPort* port, const TFloor* f, float x, float y)
{
    port->PlanFloor = f->Id;
    port->PlanX = x;
    port->PlanY = y;
}

} // namespace

TEST(PlanMarkerColor, CableColourOrBlue)
{
    // The name may start with a small or a capital letter. White, an empty name and an unknown one
    // all give the same blue.
    const std::pair<const char16_t*, quint32> cases[] = {
        {u"Rot", 0xFFD62828}, {u"grün", 0xFF2E9E3E}, {u"Weiß", 0xFF1E63D6},
        {u"", 0xFF1E63D6},    {u"Lila", 0xFF1E63D6}, {u"Schwarz", 0xFF202020},
    };
    for (const auto& [name, color] : cases) {
        TPort port;
        port.Color = QString::fromUtf16(name);
        EXPECT_EQ(PlanMarkerColor(&port), color) << port.Color.toStdString();
    }
}

TEST(DrawPlanMarker, HaloDiscRingOutlineAndLabel)
{
    TRecordCanvas rc;
    DrawPlanMarker(rc, QPointF(100, 50), 0xFFD62828, u"E.10-1"_s, true, 10, 12);
    // The order is halo, disc, white ring, outline, then label box, its frame and its text. What
    // comes later covers what came before, so the halo has to be first and the text last.
    ASSERT_EQ(rc.Ops.size(), 7u);
    EXPECT_EQ(rc.Ops[0].Kind, TDrawOp::FillEllipse);
    EXPECT_EQ(rc.Ops[0].Color, 0x70FF9800u);
    ExpectRect(rc.Ops[0].Rect, LTRB(81, 31, 119, 69));
    EXPECT_EQ(rc.Ops[1].Color, 0xFFD62828u);
    ExpectRect(rc.Ops[1].Rect, LTRB(90, 40, 110, 60));
    EXPECT_EQ(rc.Ops[2].Kind, TDrawOp::StrokeEllipse);
    EXPECT_EQ(rc.Ops[2].Color, 0xFFFFFFFFu);
    ExpectRect(rc.Ops[2].Rect, LTRB(91.2, 41.2, 108.8, 58.8));
    EXPECT_FLOAT_EQ(rc.Ops[2].Thickness, 2.5f);
    EXPECT_EQ(rc.Ops[3].Color, 0xFF202020u);
    EXPECT_FLOAT_EQ(rc.Ops[3].Thickness, 1.0f);
    // Label box right of the marker, as wide as the bold text plus 0.6 fs.
    const double tw = rc.TextWidth(u"E.10-1"_s, 12, true);
    EXPECT_EQ(rc.Ops[4].Color, 0xE6FFFFFFu);
    ExpectRect(rc.Ops[4].Rect, LTRB(113, 41, 113 + tw + 7.2, 59));
    EXPECT_NEAR(rc.Ops[4].Radius, 2.4, 1e-5);
    EXPECT_EQ(rc.Ops[5].Color, 0xFF808080u);
    EXPECT_NEAR(rc.Ops[5].Thickness, 0.6, 1e-5);
    EXPECT_EQ(rc.Ops[6].Str, u"E.10-1"_s);
    EXPECT_TRUE(rc.Ops[6].Bold);
    EXPECT_EQ(rc.Ops[6].Color, 0xFF000000u);

    // Thin lines keep their minimum; FontSize below 1 draws no label.
    rc.Clear();
    // At radius 10 the widths were 2.5 and 1; in proportion radius 1 would give 0.25 and 0.1, so
    // the lower limits 0.5 and 0.3 apply. With the halo off as well, disc, ring and outline are
    // the three operations left.
    DrawPlanMarker(rc, QPointF(0, 0), 0xFF000000, u"X"_s, false, 1, 0.9f);
    ASSERT_EQ(rc.Ops.size(), 3u);
    EXPECT_FLOAT_EQ(rc.Ops[1].Thickness, 0.5f);
    EXPECT_FLOAT_EQ(rc.Ops[2].Thickness, 0.3f);
}

class PlanViewTest : public ::testing::Test {
protected:
    // S has to stay first: members are initialised in the order they are declared, and both panels
    // are added to its rack. V2 at unit 3 sits above V1 at unit 1, which decides the order of
    // their markers.
    TSiteFixture S;
    TPatchPanel* P = AddPanel(S.Rack, u"V1"_s, 1, 24);
    TPatchPanel* Q = AddPanel(S.Rack, u"V2"_s, 3, 24);
};

TEST_F(PlanViewTest, MarkersFollowThePlanRectangleInListOrder)
{
    Place(P->Port(6), S.Floor, 0, 0);
    // A caption of nothing but spaces counts as none, so the label falls back to device and port
    // number: V1/7 for index 6.
    P->Port(6)->Caption = u"   "_s;
    Place(P->Port(0), S.Floor, 1, 0.5f);
    P->Port(0)->Caption = u"Empfang"_s;
    P->Port(0)->Color = u"Weiß"_s;
    Place(Q->Port(1), S.Floor, 0.25f, 0.75f);
    Place(Q->Port(2), S.Floor, 0.5f, 0.5f);
    // It keeps its position but now belongs to another floor, so it must not be drawn.
    Q->Port(2)->PlanFloor = u"{other-floor}"_s;

    TRecordCanvas rc;
    const QRectF r = LTRB(10, 20, 410, 220);
    DrawFloorPlan(rc, r, S.Floor, Q->Port(1), true, 9, 12);
    // Halos are filled ellipses too and have to be left out by their colour.
    const auto discs = rc.Select([](const TDrawOp& op) {
        return op.Kind == TDrawOp::FillEllipse && op.Color != 0x70FF9800;
    });
    // PortsOnFloor order: the rack's devices from the top (V2 at HE 3 first), then by port.
    ASSERT_EQ(discs.size(), 3u);
    // 10 + 0.25 × 400 = 110 across and 20 + 0.75 × 200 = 170 down.
    EXPECT_NEAR(discs[0].Rect.center().x(), 110, 1e-3);
    EXPECT_NEAR(discs[0].Rect.center().y(), 170, 1e-3);
    EXPECT_NEAR(discs[1].Rect.center().x(), 410, 1e-3);
    EXPECT_EQ(discs[1].Color, 0xFF1E63D6u) << "white becomes blue";
    // (0, 0): centred on the plan's top-left corner.
    EXPECT_NEAR(discs[2].Rect.center().x(), 10, 1e-3);
    EXPECT_NEAR(discs[2].Rect.center().y(), 20, 1e-3);
    EXPECT_EQ(rc.Texts(), (QStringList{u"V2/2"_s, u"Empfang"_s, u"V1/7"_s}));
    // Only the selected outlet has a halo.
    const auto halos = rc.Select([](const TDrawOp& op) { return op.Color == 0x70FF9800; });
    ASSERT_EQ(halos.size(), 1u);
    EXPECT_NEAR(halos[0].Rect.center().x(), 110, 1e-3);

    rc.Clear();
    DrawFloorPlan(rc, r, S.Floor, nullptr, false, 9, 12);
    EXPECT_TRUE(rc.Texts().isEmpty()) << "labels off";
    // With no port selected no halo adds to the filled ellipses, so these three are the discs
    // alone.
    EXPECT_EQ(rc.OfKind(TDrawOp::FillEllipse).size(), 3u);
}

TEST_F(PlanViewTest, PlanImageFilledWhiteThenStretched)
{
    S.Floor->SetPlan(EncodedImage(40, 20, 0xFF00FF00), u".png"_s);
    TRecordCanvas rc;
    const QRectF r = LTRB(0, 0, 400, 200);
    DrawFloorPlan(rc, r, S.Floor, nullptr, true, 9, 12);
    // No outlet is placed on this floor, so the fill and the image are all there is. The white
    // goes underneath, where it shows through transparent parts of a plan.
    ASSERT_EQ(rc.Ops.size(), 2u);
    EXPECT_EQ(rc.Ops[0].Kind, TDrawOp::FillRect);
    EXPECT_EQ(rc.Ops[0].Color, 0xFFFFFFFFu);
    ExpectRect(rc.Ops[0].Rect, r);
    EXPECT_EQ(rc.Ops[1].Kind, TDrawOp::Image);
    ExpectRect(rc.Ops[1].Rect, r);
    EXPECT_EQ(rc.Ops[1].ImageSize, QSize(40, 20));
}

TEST_F(PlanViewTest, HitTestTakesNearestWithinRadiusPlusFour)
{
    const QRectF r = LTRB(0, 0, 800, 800);
    // Both fractions are exact in binary, so the centres come out at exactly 100 and 125 and the
    // cases at distance 13 do not hang on rounding.
    Place(P->Port(0), S.Floor, 0.125f, 0.125f);   // (100, 100)
    Place(P->Port(1), S.Floor, 0.15625f, 0.125f); // (125, 100)
    struct Case {
        QPointF Pt;
        int Port; // index in P, −1 for none
    } cases[] = {
        {{113, 100}, 1}, // 13 from port 1 and 12 from port 2: the nearer wins
        {{100, 113}, 0}, // exactly Radius + 4 away
        {{100, 113.1}, -1}, {{87, 100}, 0}, {{86.9, 100}, -1}, {{138, 100}, 1}, {{500, 500}, -1},
    };
    for (const Case& c : cases) {
        const TPortRef hit = PlanMarkerAt(r, S.Floor, c.Pt, 9);
        if (c.Port < 0) {
            EXPECT_EQ(hit.Port, nullptr) << c.Pt.x() << ',' << c.Pt.y();
            EXPECT_EQ(hit.Panel, nullptr);
        } else {
            EXPECT_EQ(hit.Port, P->Port(c.Port)) << c.Pt.x() << ',' << c.Pt.y();
            EXPECT_EQ(hit.Panel, P);
        }
    }
}

TEST_F(PlanViewTest, OfTwoMarkersOnTheSameSpotTheLaterIsOnTopAndHit)
{
    const QRectF r = LTRB(0, 0, 100, 100);
    Place(P->Port(3), S.Floor, 0.5f, 0.5f);
    Place(P->Port(5), S.Floor, 0.5f, 0.5f);
    P->Port(3)->Caption = u"erste"_s;
    P->Port(5)->Caption = u"zweite"_s;
    // Both markers are at distance 0. On such a tie the later one in list order wins, which
    // matches the drawing order that puts it on top.
    EXPECT_EQ(PlanMarkerAt(r, S.Floor, QPointF(50, 50), 9).Port, P->Port(5));
    TRecordCanvas rc;
    DrawFloorPlan(rc, r, S.Floor, nullptr, true, 9, 12);
    EXPECT_EQ(rc.Texts(), (QStringList{u"erste"_s, u"zweite"_s}));
}

namespace {

// The label boxes and marker discs DrawFloorPlan recorded, in drawing order.
std::vector<QRectF> LabelBoxes(const TRecordCanvas& rc)
{
    std::vector<QRectF> boxes;
    for (const TDrawOp& op : rc.Select([](const TDrawOp& o) { return o.Color == 0xE6FFFFFF; }))
        boxes.push_back(op.Rect);
    return boxes;
}

std::vector<QRectF> MarkerDiscs(const TRecordCanvas& rc)
{
    std::vector<QRectF> discs;
    for (const TDrawOp& op : rc.Select([](const TDrawOp& o) {
             return o.Kind == TDrawOp::FillEllipse && o.Color != 0x70FF9800;
         }))
        discs.push_back(op.Rect);
    return discs;
}

bool DiscMeetsBox(const QRectF& disc, const QRectF& box)
{
    // Clamping the centre to the box gives the box's nearest point; they meet if that point is
    // closer than the radius. For radius 9 and a box 11.7 to the right, 136.9 is more than 81, so
    // they stay apart. The 1e-6 lets them touch.
    const QPointF c = disc.center();
    const double r = disc.width() / 2;
    const double dx = c.x() - std::clamp(c.x(), box.left(), box.right());
    const double dy = c.y() - std::clamp(c.y(), box.top(), box.bottom());
    return dx * dx + dy * dy < r * r - 1e-6;
}

void ExpectNoOverlaps(const TRecordCanvas& rc, const char* what)
{
    // Box i is taken to belong to disc i, which holds when each drawn marker has a label. A label
    // is not checked against its own marker, and boxes that merely touch do not intersect.
    const std::vector<QRectF> boxes = LabelBoxes(rc);
    const std::vector<QRectF> discs = MarkerDiscs(rc);
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].intersects(boxes[j])) << what << ": labels " << i << ", " << j;
        for (size_t j = 0; j < discs.size(); ++j) {
            if (j != i) {
                EXPECT_FALSE(DiscMeetsBox(discs[j], boxes[i]))
                    << what << ": label " << i << " covers marker " << j;
            }
        }
    }
}

// Where a label is drawn when nothing is in its way: right of the marker.
QRectF RightOf(TRecordCanvas& rc, const QPointF& c, const QString& text)
{
    // Holds for radius 9 and font size 12: the left edge is 9 + 0.3 × 9 = 11.7 from the centre,
    // the width is the text plus 0.6 × 12, and the height 18 is centred on the marker.
    const double tw = rc.TextWidth(text, 12, true);
    return LTRB(c.x() + 11.7, c.y() - 9, c.x() + 11.7 + tw + 7.2, c.y() + 9);
}

} // namespace

TEST_F(PlanViewTest, LabelsOfCloseOutletsOverlapNeitherLabelsNorMarkers)
{
    // 20 px apart at 400 px plan width, side by side, one above the other, diagonal, on one spot
    // and three in a row; on the screen and on the framed printed page.
    struct Case {
        const char* Name;
        std::vector<QPointF> At; // plan fractions
    } cases[] = {
        {"side by side", {{0.5f, 0.5f}, {0.55f, 0.5f}}},
        {"above each other", {{0.5f, 0.5f}, {0.5f, 0.6f}}},
        {"diagonal", {{0.5f, 0.5f}, {0.54f, 0.54f}}},
        {"one spot", {{0.5f, 0.5f}, {0.5f, 0.5f}}},
        {"three in a row", {{0.4f, 0.5f}, {0.45f, 0.5f}, {0.5f, 0.5f}}},
        {"at the right edge", {{0.95f, 0.5f}, {1.0f, 0.5f}}},
    };
    const QRectF r = LTRB(0, 0, 400, 200);
    // With inside set the labels must also stay within r; without it they may run out of the plan,
    // as in the case at the right edge.
    for (bool inside : {false, true}) {
        for (const Case& c : cases) {
            // Each case gets a fresh site, so that outlets placed by the previous one are not
            // drawn again.
            TSiteFixture site;
            TPatchPanel* p = AddPanel(site.Rack, u"E.11"_s, 1, 24);
            for (size_t i = 0; i < c.At.size(); ++i) {
                Place(p->Port(int(i)), site.Floor, float(c.At[i].x()), float(c.At[i].y()));
                p->Port(int(i))->Caption = u"E.11-%1"_s.arg(i + 1);
            }
            TRecordCanvas rc;
            DrawFloorPlan(rc, r, site.Floor, nullptr, true, 9, 12, inside);
            ASSERT_EQ(LabelBoxes(rc).size(), c.At.size()) << c.Name;
            ExpectNoOverlaps(rc, c.Name);
            if (inside) {
                for (const QRectF& box : LabelBoxes(rc))
                    EXPECT_TRUE(r.contains(box)) << c.Name << ": label leaves the page's plan";
            }
        }
    }
}

TEST_F(PlanViewTest, LabelsThatOverlapNothingStayWhereTheyAre)
{
    const QRectF r = LTRB(10, 20, 410, 220);
    Place(P->Port(0), S.Floor, 0.1f, 0.1f);
    Place(P->Port(1), S.Floor, 0.6f, 0.3f);
    Place(P->Port(2), S.Floor, 0.1f, 0.9f);
    Place(P->Port(3), S.Floor, 0.99f, 0.5f); // the page flips this one left, as before
    P->Port(1)->Caption = u"Empfang Theke links"_s;
    TRecordCanvas rc;
    DrawFloorPlan(rc, r, S.Floor, nullptr, true, 9, 12);
    const std::vector<QRectF> boxes = LabelBoxes(rc);
    const QStringList texts = rc.Texts();
    const std::vector<QRectF> discs = MarkerDiscs(rc);
    ASSERT_EQ(boxes.size(), 4u);
    // All four outlets are labelled, so index i means the same outlet in boxes, discs and texts.
    for (size_t i = 0; i < boxes.size(); ++i)
        ExpectRect(boxes[i], RightOf(rc, discs[i].center(), texts[int(i)]));

    // The printed plan keeps labels inside its frame exactly as a single marker is kept there.
    rc.Clear();
    DrawFloorPlan(rc, r, S.Floor, nullptr, true, 9, 12, true);
    TRecordCanvas single;
    // Passing r makes the marker keep its label inside. The centre is at 406, just 4 px from the
    // right edge, so no label fits on that side and it has to go left.
    DrawPlanMarker(single, discs[3].center(), 0xFF1E63D6, texts[3], false, 9, 12, &r);
    ASSERT_EQ(LabelBoxes(single).size(), 1u);
    ExpectRect(LabelBoxes(rc)[3], LabelBoxes(single)[0]);
    EXPECT_LT(LabelBoxes(rc)[3].right(), discs[3].center().x());
    for (size_t i = 0; i < 3; ++i)
        ExpectRect(LabelBoxes(rc)[i], boxes[i]);
}

TEST(PlanLabelBoxes, WithoutAFreePlaceTheLabelKeepsItsFirstPlace)
{
    // One labelled marker in a dense field of unlabelled ones: every place around it covers one.
    std::vector<QPointF> centres{{200, 200}};
    QStringList texts{u"E.11-1"_s};
    // The discs of the field are 18 px wide at a spacing of 12, so they overlap and leave no gap
    // for a box 18 px high.
    for (int x = 100; x <= 300; x += 12)
        for (int y = 150; y <= 250; y += 12)
            if (x != 200 || y != 200) {
                centres.emplace_back(x + 2, y + 2);
                texts.append(QString());
            }
    TRecordCanvas rc;
    // Unlabelled markers stay in the lists as obstacles and get a null box, so boxes and centres
    // keep the same index.
    const std::vector<QRectF> boxes = PlanLabelBoxes(rc, centres, texts, 9, 12);
    ASSERT_EQ(boxes.size(), centres.size());
    ExpectRect(boxes[0], RightOf(rc, centres[0], texts[0]));
    EXPECT_TRUE(boxes[1].isNull()) << "no text, no box";

    // A second labelled marker 20 px left of the first: the first's label moves, the second's
    // right place is free (its own marker does not count), and neither covers the other.
    const std::vector<QPointF> two{{200, 200}, {220, 200}};
    // The second disc spans 211 to 229 and the first label would start at 211.7, so it has to
    // move. The second label starts at 231.7, where nothing is in its way.
    const std::vector<QRectF> placed = PlanLabelBoxes(rc, two, {u"E.11-1"_s, u"E.11-2"_s}, 9, 12);
    EXPECT_LT(placed[0].right(), 200 - 9) << "left of its marker";
    ExpectRect(placed[1], RightOf(rc, two[1], u"E.11-2"_s));
}

// Hundreds of outlets at random, many close together: a label that overlaps nothing at its first
// place stays there, a moved label overlaps no other marker and no earlier label, and the result
// does not depend on where the whole plan lies.
TEST(PlanLabelBoxes, DenseRandomOutletsKeepTheRules)
{
    // The fixed seed gives the same field on each run, so a failure can be repeated.
    std::mt19937 rnd(11);
    std::uniform_real_distribution<double> at(0, 700);
    std::vector<QPointF> centres;
    QStringList texts;
    for (int i = 0; i < 400; ++i) {
        centres.emplace_back(at(rnd), at(rnd) * 0.6);
        // One marker in seven has no label but still stands in the way of the others.
        texts.append(i % 7 ? u"D%1"_s.arg(i) : QString());
    }
    const double r = 9;
    TRecordCanvas rc;
    const std::vector<QRectF> boxes = PlanLabelBoxes(rc, centres, texts, 9, 12);
    ASSERT_EQ(boxes.size(), centres.size());
    const auto coversDisc = [&](const QRectF& box, size_t i) {
        const QPointF& c = centres[i];
        const double dx = c.x() - std::clamp(c.x(), box.left(), box.right());
        const double dy = c.y() - std::clamp(c.y(), box.top(), box.bottom());
        return dx * dx + dy * dy < r * r;
    };
    int moved = 0;
    for (size_t i = 0; i < centres.size(); ++i) {
        if (texts[int(i)].isEmpty())
            continue;
        const QRectF first = RightOf(rc, centres[i], texts[int(i)]);
        // Works out the rule independently: the first place is free if it covers no other marker
        // and no label earlier in the list. Later labels do not count, as they have to give way
        // themselves. The null boxes of unlabelled markers intersect nothing.
        bool firstFree = true;
        for (size_t j = 0; j < centres.size(); ++j)
            firstFree = firstFree && (j == i || !coversDisc(first, j));
        for (size_t j = 0; j < i; ++j)
            firstFree = firstFree && !first.intersects(boxes[j]);
        if (firstFree) {
            ExpectRect(boxes[i], first);
            continue;
        }
        if (boxes[i] == first)
            continue; // no free place found
        ++moved;
        for (size_t j = 0; j < centres.size(); ++j)
            EXPECT_FALSE(coversDisc(boxes[i], j)) << i << " covers marker " << j;
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " covers label " << j;
    }
    // If hardly a label moved, the checks on moved labels would barely run and prove little.
    EXPECT_GT(moved, 20);

    // The shift puts x below zero and adds fractions of a pixel. A placement that depended on
    // absolute coordinates would differ once the boxes are moved back.
    std::vector<QPointF> shifted;
    for (const QPointF& c : centres)
        shifted.push_back(c + QPointF(-5000.5, 3000.25));
    const std::vector<QRectF> again = PlanLabelBoxes(rc, shifted, texts, 9, 12);
    for (size_t i = 0; i < centres.size(); ++i)
        if (!texts[int(i)].isEmpty())
            ExpectRect(again[i].translated(5000.5, -3000.25), boxes[i]);
}
