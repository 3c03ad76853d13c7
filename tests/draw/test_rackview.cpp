// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/rackview.h"
#include "draw/recordcanvas.h"
#include "../common/sitebuilder.h"
#include "../common/expectrect.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks how a rack elevation is laid out, hit-tested and painted. RackLayout turns an area and a
// rack into a frame, a unit height and a rail width; the tests pin these numbers first and then
// use the same layout to work out where DrawRack and RackHEAt should put things. Units count from
// 1 at the bottom while y grows downwards, so the top of unit n lies at the frame bottom minus n ×
// U. Painting is read back from a TRecordCanvas, where the order of operations is also the order
// in which they cover each other. Colours tell the parts apart.
std::unique_ptr<TRack> MakeRack(int heightHE, TRackWidth w = rw19)
{
    auto r = std::make_unique<TRack>();
    r->Name = u"R"_s;
    r->HeightHE = heightHE;
    r->Width = w;
    return r;
}

// Looks at filled rectangles only, so an outline or text in the same colour does not count. The
// tests use it to see whether a part such as the ears or the tag was painted at all.
bool HasFill(const TRecordCanvas& rc, quint32 color)
{
    return !rc.Select([color](const TDrawOp& op) {
                  return op.Kind == TDrawOp::FillRect && op.Color == color;
              }).empty();
}

} // namespace

// A unit is 44.45 mm high, so a 19-inch front of 482.6 mm is 76/7 units wide and a 10-inch front
// of 254 mm is 40/7. In the narrow case the 100 wide area loses two rails of 18, leaving 64 for
// the frame, so U = 64 × 7 / 76 ≈ 5.89. In the 10-inch case 0.94 × 600 / 12 = 47 is cut to 40; the
// frame is then 12 × 40 = 480 high and centred from 60 to 540.
TEST(RackLayout, FollowsTheSizeRules)
{
    struct Case {
        const char* Name;
        QRectF Area;
        int HE;
        TRackWidth W;
        bool Print;
        double U, Rail, FL, FT, FR, FB;
    } cases[] = {
        // 42 HE on screen in 400 × 600: U ≈ 13.43, rack widened to 260, frame 224 wide.
        {"screen 42", LTRB(0, 0, 400, 600), 42, rw19, false, 0.94 * 600 / 42, 18, 88, 18, 312,
         18 + 564},
        // The same rack in print mode in 105 × 159: no 260 minimum, rails 6% of the width.
        {"print 42", LTRB(0, 0, 105, 159), 42, rw19, true, 0.94 * 159 / 42, 6.3,
         (105 - 0.94 * 159 / 42 * 76 / 7) / 2, (159 - 0.94 * 159) / 2,
         (105 + 0.94 * 159 / 42 * 76 / 7) / 2, (159 + 0.94 * 159) / 2},
        // Too narrow: U shrinks to fit, the rack fills the width.
        {"narrow", LTRB(10, 20, 110, 620), 42, rw19, false, 64.0 * 7 / 76, 18, 28,
         20 + (600 - 42 * 64.0 * 7 / 76) / 2, 92, 20 + (600 + 42 * 64.0 * 7 / 76) / 2},
        // 10-inch, HE height capped at 40, rails 0.9 U.
        {"ten inch", LTRB(0, 0, 400, 600), 12, rw10, false, 40, 36, 200 - 40 * 20.0 / 7, 60,
         200 + 40 * 20.0 / 7, 540},
        // 0 HE: an empty frame, U from one unit.
        {"zero", LTRB(0, 0, 600, 600), 0, rw19, false, 40, 36, 300 - 20 * 76.0 / 7, 300,
         300 + 20 * 76.0 / 7, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto rack = MakeRack(c.HE, c.W);
        QRectF frame;
        float u = 0, rail = 0;
        // This overload returns its results through references; the other tests use the one that
        // returns a TRackLayout.
        RackLayout(c.Area, rack.get(), c.Print, frame, u, rail);
        EXPECT_NEAR(u, c.U, 1e-3);
        EXPECT_NEAR(rail, c.Rail, 1e-3);
        ExpectRect(frame, c.FL, c.FT, c.FR, c.FB);
    }
}

// The unit follows from the distance to the frame bottom. At y = 500 that is 200 / 40 = 5 full
// units, so the point lies in unit 6; just below, at 500.1, it is still unit 5. The top and left
// edges belong to the frame, the bottom and right edges do not. Points outside give 0, which is
// never a unit number.
TEST(RackHEAt, MapsPointsToUnitsWithHalfOpenEdges)
{
    auto rack = MakeRack(10);
    const QRectF area = LTRB(0, 0, 600, 1000); // U = 40, frame from y = 300 to 700
    const TRackLayout l = RackLayout(area, rack.get(), false);
    // The points below are only right for this layout, so a change in the size rules stops the
    // test here.
    ASSERT_FLOAT_EQ(l.U, 40);
    ASSERT_DOUBLE_EQ(l.Frame.top(), 300);
    ASSERT_DOUBLE_EQ(l.Frame.bottom(), 700);
    const double x = 300;
    struct Case {
        QPointF Pt;
        int HE;
    } cases[] = {
        {{x, 700}, 0},   // bottom edge is outside
        {{x, 699.9}, 1}, //
        {{x, 500}, 6},   // line between units 5 and 6
        {{x, 500.1}, 5}, //
        {{x, 300}, 10},  // top edge belongs to the top unit
        {{x, 299.9}, 0}, //
        {{l.Frame.left(), 650}, 2},
        {{l.Frame.right(), 650}, 0},
        {{l.Frame.left() - 5, 650}, 0}, // on the rail
    };
    for (const Case& c : cases)
        EXPECT_EQ(RackHEAt(area, rack.get(), c.Pt), c.HE) << c.Pt.x() << ',' << c.Pt.y();

    auto empty = MakeRack(0);
    // Without units the frame has no height, so not even its own line at y = 500 hits anything.
    for (double y : {0.0, 300.0, 500.0, 999.0})
        EXPECT_EQ(RackHEAt(area, empty.get(), QPointF(x, y)), 0);
}

TEST(DrawRack, PaintsCabinetRailsFrameAndNumberedUnits)
{
    auto rack = MakeRack(3);
    TRecordCanvas rc;
    const QRectF area = LTRB(0, 0, 400, 600);
    DrawRack(rc, area, rack.get(), false);
    const TRackLayout l = RackLayout(area, rack.get(), false);
    const QRectF& f = l.Frame;
    const double hu = l.U / 2.0, rail = l.Rail;

    // Four operations paint the cabinet, two rails and frame, then each of the 3 units adds a line
    // and two numbers. The indexes below depend on this order.
    ASSERT_GE(rc.Ops.size(), 4u + 3 * 3);
    EXPECT_EQ(rc.Ops[0].Color, 0xFF2A2C30u);
    // The cabinet reaches half a unit above and below the frame and 0.3 of that half unit beyond
    // each rail. It is painted first because it lies behind everything else.
    ExpectRect(rc.Ops[0].Rect, f.left() - rail - 0.3 * hu, f.top() - hu,
               f.right() + rail + 0.3 * hu, f.bottom() + hu);
    EXPECT_NEAR(rc.Ops[0].Radius, 0.3 * hu, 1e-4);
    EXPECT_EQ(rc.Ops[1].Color, 0xFF4A4D52u);
    ExpectRect(rc.Ops[1].Rect, f.left() - rail, f.top(), f.left(), f.bottom());
    EXPECT_EQ(rc.Ops[2].Color, 0xFF4A4D52u);
    ExpectRect(rc.Ops[2].Rect, f.right(), f.top(), f.right() + rail, f.bottom());
    EXPECT_EQ(rc.Ops[3].Color, 0xFF17181Au);
    ExpectRect(rc.Ops[3].Rect, f.left(), f.top(), f.right(), f.bottom());

    // Unit 2: a line at its top edge and its number on both rails.
    const double y = f.bottom() - 2 * l.U;
    // Unit 1 takes operations 4 to 6, so unit 2 starts at 4 + 3.
    const TDrawOp& line = rc.Ops[4 + 3];
    EXPECT_EQ(line.Kind, TDrawOp::Line);
    EXPECT_EQ(line.Color, 0xFF2C2E31u);
    EXPECT_FLOAT_EQ(line.Thickness, 0.5f);
    EXPECT_NEAR(line.P1.y(), y, 1e-3);
    const TDrawOp& left = rc.Ops[4 + 4];
    const TDrawOp& right = rc.Ops[4 + 5];
    EXPECT_EQ(left.Str, u"2"_s);
    EXPECT_EQ(left.HAlign, TTextAlign::Trailing);
    // The numbers keep 2 away from the frame and are aligned towards it on both sides.
    ExpectRect(left.Rect, f.left() - rail, y, f.left() - 2, y + l.U);
    EXPECT_EQ(right.Str, u"2"_s);
    EXPECT_EQ(right.HAlign, TTextAlign::Leading);
    ExpectRect(right.Rect, f.right() + 2, y, f.right() + rail, y + l.U);
    EXPECT_EQ(left.Color, 0xFFD0D0D0u);
    // The size is limited by both the unit height and the rail width, so a number does not outgrow
    // a narrow rail.
    EXPECT_NEAR(left.Size, std::min(0.55 * l.U, 0.5 * rail), 1e-4);
    EXPECT_EQ(rc.Ops.size(), 4u + 3 * 3);
}

TEST(DrawRack, SmallUnitsGivePlainLabelledBoxes)
{
    auto rack = MakeRack(47); // 0.94 × 1000 / 47 = 20 per unit
    TPatchPanel* p = AddPanel(rack.get(), u"P1"_s, 5, 24);
    // Five ports with a target give the "5/24" in the label.
    for (int i = 0; i < 5; ++i)
        p->Port(i)->Target = u"Dose"_s;
    TRecordCanvas rc;
    const QRectF area = LTRB(0, 0, 600, 1000);
    DrawRack(rc, area, rack.get(), false);
    const TRackLayout l = RackLayout(area, rack.get(), false);
    ASSERT_NEAR(l.U, 20, 1e-4);

    // Unit 5 lies between 5 and 4 unit heights above the frame bottom.
    const QRectF g = LTRB(l.Frame.left(), l.Frame.bottom() - 5 * l.U, l.Frame.right(),
                          l.Frame.bottom() - 4 * l.U);
    const auto boxes = rc.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::FillRect && op.Color == 0xFF3A3D42; });
    ASSERT_EQ(boxes.size(), 1u);
    // The box is 0.5 smaller than its slot on each side, which leaves a gap of 1 between
    // neighbouring devices.
    ExpectRect(boxes[0].Rect, g.left() + 0.5, g.top() + 0.5, g.right() - 0.5, g.bottom() - 0.5);
    const auto outline = rc.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::StrokeRect && op.Color == 0xFF0A0A0A; });
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_FLOAT_EQ(outline[0].Thickness, 0.5f);

    const TDrawOp* label = rc.FindText(u"P1  (5/24)"_s);
    ASSERT_NE(label, nullptr);
    const double lw = g.width() - 1;
    // The label has a further margin of 5% of the box width on each side.
    ExpectRect(label->Rect, g.left() + 0.5 + 0.05 * lw, g.top() + 0.5, g.right() - 0.5 - 0.05 * lw,
               g.bottom() - 0.5);
    EXPECT_EQ(label->HAlign, TTextAlign::Center);
    EXPECT_EQ(label->Color, 0xFFFFFFFFu);
    // The box is 20 − 1 = 19 high, so the second limit applies: 0.6 × 19 = 11.4.
    EXPECT_NEAR(label->Size, std::min(0.6 * 20, 0.6 * 19), 1e-4);
    EXPECT_FALSE(HasFill(rc, 0xFF8C9096)) << "no ears: not drawn in detail";
    EXPECT_FALSE(HasFill(rc, 0xC0000000)) << "no tag";
}

// U is 0.94 × 581 / 42 ≈ 13.003, so the two-unit device is just over 26 high and drawn in detail,
// though a single unit here is smaller than in the test above.
TEST(DrawRack, TallEnoughDevicesAreDrawnInDetailWithTag)
{
    auto rack = MakeRack(42); // 581 high: U just over 13
    TPatchPanel* p = AddPanel(rack.get(), u"SW"_s, 10, 0, pkBlank, 2);
    TRecordCanvas rc;
    const QRectF area = LTRB(0, 0, 400, 581);
    DrawRack(rc, area, rack.get(), false);
    const TRackLayout l = RackLayout(area, rack.get(), false);
    ASSERT_GE(2 * l.U, 26);
    EXPECT_TRUE(HasFill(rc, 0xFF8C9096)) << "ears of the detailed front";
    // The slot from the top of the highest unit to the bottom of unit PosHE, reduced by 0.5 on
    // each side.
    const QRectF lr = LTRB(l.Frame.left() + 0.5, l.Frame.bottom() - p->TopHE() * l.U + 0.5,
                           l.Frame.right() - 0.5, l.Frame.bottom() - (p->PosHE - 1) * l.U - 0.5);
    const auto tags = rc.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::FillRect && op.Color == 0xC0000000; });
    ASSERT_EQ(tags.size(), 1u);
    const double th = 0.45 * l.U;
    // The tag sits in the lower left corner, from 4% to 50% of the width, so most of the front
    // stays visible.
    ExpectRect(tags[0].Rect, lr.left() + 0.04 * lr.width(), lr.bottom() - th,
               lr.left() + 0.5 * lr.width(), lr.bottom());
    // Tag text starts with a space and a plain label does not, so the searched text also tells
    // which of the two was drawn. A device without ports gets no count in either.
    const TDrawOp* tagText = rc.FindText(u" SW"_s);
    ASSERT_NE(tagText, nullptr);
    EXPECT_EQ(tagText->HAlign, TTextAlign::Leading);
    EXPECT_NEAR(tagText->Size, 0.7 * th, 1e-4);

    // The same rack printed: no detail without a front picture.
    TRecordCanvas printed;
    DrawRack(printed, area, rack.get(), true);
    EXPECT_FALSE(HasFill(printed, 0xFF8C9096));
    EXPECT_NE(printed.FindText(u"SW"_s), nullptr);
}

TEST(DrawRack, TagHeightIsCappedOnScreenOnly)
{
    // The picture makes the device detailed in print as well, so both passes draw a tag that can
    // be measured.
    TDeviceType* t = AddImageType(EncodedImage(480, 88, 0xFF00FF00), true, 2);
    auto rack = MakeRack(4);
    TPatchPanel* p = AddPanel(rack.get(), u"X"_s, 1, 24, pkCopper, 2);
    p->TypeId = t->Id;
    const QRectF area = LTRB(0, 0, 3000, 1000);
    for (bool print : {false, true}) {
        TRecordCanvas rc;
        DrawRack(rc, area, rack.get(), print);
        const TRackLayout l = RackLayout(area, rack.get(), print);
        const TDrawOp* tag = rc.FindText(u" X  (0/24)"_s);
        ASSERT_NE(tag, nullptr);
        EXPECT_NEAR(tag->Rect.height(), print ? 0.45 * l.U : 16.0, 1e-3) << print;
        // Makes sure the limit of 16 matters: with a smaller U, 0.45 × U would stay below it and
        // both modes would look alike.
        EXPECT_GT(0.45 * l.U, 16);
    }
    // The type library is shared between tests, so the added type is removed; the panel refers to
    // it only by its id.
    TypeLibrary().Clear();
}

TEST(DrawRack, ImageDevicesAreDetailedEvenWhenSmallAndPrinted)
{
    TDeviceType* t = AddImageType(EncodedImage(480, 44, 0xFF00FF00));
    auto rack = MakeRack(42);
    TPatchPanel* p = AddPanel(rack.get(), u"IMG"_s, 1, 24);
    // The panel finds its picture through the type id, so this has to be set before drawing.
    p->TypeId = t->Id;
    TRecordCanvas rc;
    DrawRack(rc, LTRB(0, 0, 1050, 1590), rack.get(), true); // printed: detailed only by picture
    // One picture and a tag with a leading space show that the detailed form was used, not the
    // plain box.
    EXPECT_EQ(rc.OfKind(TDrawOp::Image).size(), 1u);
    EXPECT_NE(rc.FindText(u" IMG  (0/24)"_s), nullptr);
    TypeLibrary().Clear();
}

TEST(DrawRack, ClipsSkipsNarrowsAndFramesConflicts)
{
    auto rack = MakeRack(10);
    AddPanel(rack.get(), u"oben"_s, 9, 0, pkBlank, 4); // units 9..12: clipped at the top
    AddPanel(rack.get(), u"weg"_s, 11, 0, pkBlank, 1); // entirely above: not drawn
    AddPanel(rack.get(), u"zehn"_s, 2, 0, pkBlank, 1, rw10);
    AddPanel(rack.get(), u"a"_s, 5, 0, pkBlank, 2); // 5..6 overlaps b
    AddPanel(rack.get(), u"b"_s, 6, 0, pkBlank, 1);
    TRecordCanvas rc;
    const QRectF area = LTRB(0, 0, 600, 1000);
    // Print mode without pictures gives plain boxes, so the names can be searched without the
    // space that a tag adds.
    DrawRack(rc, area, rack.get(), true);
    const TRackLayout l = RackLayout(area, rack.get(), true);
    const QRectF& f = l.Frame;
    const double u = l.U;

    EXPECT_EQ(rc.FindText(u"weg"_s), nullptr);
    const TDrawOp* oben = rc.FindText(u"oben"_s);
    ASSERT_NE(oben, nullptr);
    EXPECT_NEAR(oben->Rect.top(), f.top() + 0.5, 1e-3);
    // Position 9 starts above 8 full units. Only the top is cut at the frame; the lower edge stays
    // where it belongs.
    EXPECT_NEAR(oben->Rect.bottom(), f.bottom() - 8 * u - 0.5, 1e-3);

    const TDrawOp* zehn = rc.FindText(u"zehn"_s);
    ASSERT_NE(zehn, nullptr);
    // A 10-inch device in a 19-inch rack keeps its true share of the width, 254 / 482.6 ≈ 53%, and
    // is centred.
    const double w10 = f.width() * 254.0 / 482.6;
    const double lw = w10 - 1;
    EXPECT_NEAR(zehn->Rect.left(), f.center().x() - w10 / 2 + 0.5 + 0.05 * lw, 1e-3);

    // Conflicts: "oben" sticks out of the rack, "a" and "b" overlap; each gets a red frame
    // around its unclipped-width slot, the skipped device none.
    const auto red = rc.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::StrokeRect && op.Color == 0xFFFF2020; });
    ASSERT_EQ(red.size(), 3u);
    EXPECT_NEAR(red[0].Thickness, std::max(1.5, 0.08 * u), 1e-4);
    // The red frame uses the slot without the 0.5 gap, but is still cut at the top of the rack.
    ExpectRect(red[0].Rect, f.left(), f.top(), f.right(), f.bottom() - 8 * u);
    ExpectRect(red[1].Rect, f.left(), f.bottom() - 6 * u, f.right(), f.bottom() - 5 * u); // b
    ExpectRect(red[2].Rect, f.left(), f.bottom() - 6 * u, f.right(), f.bottom() - 4 * u); // a

    // Devices paint from the highest position down: later ones cover earlier ones.
    const QStringList texts = rc.Texts().filter(QRegularExpression(u"^[a-z]"_s));
    // The order follows the lowest unit of a device, not its top: "a" and "b" both end at unit 6,
    // but "b" starts at 6 and "a" at 5, so "b" is painted first and "a" covers it.
    EXPECT_EQ(texts, (QStringList{u"oben"_s, u"b"_s, u"a"_s, u"zehn"_s}));
}
