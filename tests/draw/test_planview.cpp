// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/planview.h"
#include "draw/recordcanvas.h"
#include "../common/sitebuilder.h"
#include "../common/expectrect.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void Place(TPort* port, const TFloor* f, float x, float y)
{
    port->PlanFloor = f->Id;
    port->PlanX = x;
    port->PlanY = y;
}

} // namespace

TEST(PlanMarkerColor, CableColourOrBlue)
{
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
    DrawPlanMarker(rc, QPointF(0, 0), 0xFF000000, u"X"_s, false, 1, 0.9f);
    ASSERT_EQ(rc.Ops.size(), 3u);
    EXPECT_FLOAT_EQ(rc.Ops[1].Thickness, 0.5f);
    EXPECT_FLOAT_EQ(rc.Ops[2].Thickness, 0.3f);
}

class PlanViewTest : public ::testing::Test {
protected:
    TSiteFixture S;
    TPatchPanel* P = AddPanel(S.Rack, u"V1"_s, 1, 24);
    TPatchPanel* Q = AddPanel(S.Rack, u"V2"_s, 3, 24);
};

TEST_F(PlanViewTest, MarkersFollowThePlanRectangleInListOrder)
{
    Place(P->Port(6), S.Floor, 0, 0);
    P->Port(6)->Caption = u"   "_s;
    Place(P->Port(0), S.Floor, 1, 0.5f);
    P->Port(0)->Caption = u"Empfang"_s;
    P->Port(0)->Color = u"Weiß"_s;
    Place(Q->Port(1), S.Floor, 0.25f, 0.75f);
    Place(Q->Port(2), S.Floor, 0.5f, 0.5f);
    Q->Port(2)->PlanFloor = u"{other-floor}"_s;

    TRecordCanvas rc;
    const QRectF r = LTRB(10, 20, 410, 220);
    DrawFloorPlan(rc, r, S.Floor, Q->Port(1), true, 9, 12);
    const auto discs = rc.Select([](const TDrawOp& op) {
        return op.Kind == TDrawOp::FillEllipse && op.Color != 0x70FF9800;
    });
    // PortsOnFloor order: the rack's devices from the top (V2 at HE 3 first), then by port.
    ASSERT_EQ(discs.size(), 3u);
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
    EXPECT_EQ(rc.OfKind(TDrawOp::FillEllipse).size(), 3u);
}

TEST_F(PlanViewTest, PlanImageFilledWhiteThenStretched)
{
    S.Floor->SetPlan(EncodedImage(40, 20, 0xFF00FF00), u".png"_s);
    TRecordCanvas rc;
    const QRectF r = LTRB(0, 0, 400, 200);
    DrawFloorPlan(rc, r, S.Floor, nullptr, true, 9, 12);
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
    EXPECT_EQ(PlanMarkerAt(r, S.Floor, QPointF(50, 50), 9).Port, P->Port(5));
    TRecordCanvas rc;
    DrawFloorPlan(rc, r, S.Floor, nullptr, true, 9, 12);
    EXPECT_EQ(rc.Texts(), (QStringList{u"erste"_s, u"zweite"_s}));
}
