// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/frontview.h"
#include "draw/recordcanvas.h"
#include "../common/sitebuilder.h"
#include "../common/expectrect.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the drawn front of rack devices by recording the drawing operations and picking parts out
// by kind and colour. Fills does this for filled rectangles and keeps the recorded order, so an
// index into its result stands for a port, an ear or an opening. TGrid works out the expected port
// layout separately from the drawing code, and it fits only calls that draw into kR, whose size is
// written into its formulas. Counts are asserted before elements are indexed, since a missing part
// would otherwise be read out of bounds.
std::vector<TDrawOp> Fills(const TRecordCanvas& rc, quint32 color)
{
    return rc.Select(
        [color](const TDrawOp& op) { return op.Kind == TDrawOp::FillRect && op.Color == color; });
}

// Geometry of the drawn front of a 1 HE 19" device in R = (0, 0, 1000, 90).
struct TGrid {
    double E, BL, BR, M, Pad, Gap, CW, RH, LH, TH, JH, JW;
    // Each value builds on those assigned before it, so the order matters. Both ppr (ports per
    // row) and rows are divisors and must be above zero. For 24 ports in one row: E = 33.15, M =
    // 933.69, Pad = min(18.67, 7.2) = 7.2, Gap = 11.20, CW = 36.90 and RH = 82.8.
    TGrid(int ppr, int rows, bool labels)
    {
        E = 1000 * 16 / 482.6;
        BL = E;
        BR = 1000 - E;
        M = BR - BL;
        Pad = std::min(0.02 * M, 0.08 * 90);
        // Rounds up to whole blocks of six: 24 ports give 29 / 6 = 4 and 12 give 17 / 6 = 2. There
        // is one gap fewer than blocks.
        const int groups = (ppr + 5) / 6;
        Gap = 0.012 * M;
        CW = (M - 2 * Pad - (groups - 1) * Gap) / ppr;
        RH = (90 - Pad) / rows;
        LH = (labels ? 0.18 : 0.22) * RH;
        TH = labels ? 0.30 * RH : 0;
        // The jack takes the height left by the number and label strips, capped by the cell width.
        // With 24 ports the width decides (35.06 against 59.62 without labels); with 12 ports the
        // height does (59.62 against 71.89).
        JH = std::min(RH - LH - TH - 0.06 * RH, 0.95 * CW);
        JW = std::min(0.82 * CW, 1.15 * JH);
    }
    QRectF Cell(int row, int col) const
    {
        // The integer division col / 6 counts the gaps to the left of the cell: 0 for columns 0 to
        // 5, 1 for 6 to 11. Column 7 therefore starts at 33.15 + 7.2 + 7 × 36.90 + 11.20 = 309.88.
        return QRectF(BL + Pad + col * CW + (col / 6) * Gap, 0.5 * Pad + row * RH, CW, RH);
    }
    QRectF Jack(int row, int col) const
    {
        const QRectF c = Cell(row, col);
        return QRectF(c.center().x() - JW / 2, c.top() + LH + 0.02 * RH, JW, JH);
    }
};

const QRectF kR = LTRB(0, 0, 1000, 90);

} // namespace

TEST(DrawPanelFront, TooSmallRectanglesStayEmpty)
{
    auto p = MakePanel(24);
    // The limits are inclusive: 10 wide and 6 high is just enough, and falling short in either
    // direction leaves the canvas empty.
    const std::pair<QRectF, bool> cases[] = {
        {LTRB(0, 0, 9.99, 50), false},
        {LTRB(0, 0, 100, 5.99), false},
        {LTRB(0, 0, 10, 6), true},
    };
    for (const auto& [r, drawn] : cases) {
        TRecordCanvas rc;
        DrawPanelFront(rc, r, p.get(), true, 0);
        EXPECT_EQ(!rc.Ops.empty(), drawn) << r.width() << 'x' << r.height();
    }
}

TEST(DrawPanelFront, TwentyFourPortsInFourBlocksOfSix)
{
    auto p = MakePanel(24);
    TRecordCanvas rc;
    DrawPanelFront(rc, kR, p.get(), false, -1);
    const TGrid g(24, 1, false);

    // Ears, then the body in the kind colour with its outline.
    const auto ears = Fills(rc, 0xFF8C9096);
    ASSERT_EQ(ears.size(), 2u);
    ExpectRect(ears[0].Rect, LTRB(0, 0, g.E, 90));
    ExpectRect(ears[1].Rect, LTRB(1000 - g.E, 0, 1000, 90));
    const auto body = Fills(rc, 0xFF3A3D42);
    ASSERT_EQ(body.size(), 1u);
    ExpectRect(body[0].Rect, LTRB(g.BL, 0, g.BR, 90));

    std::vector<double> lefts;
    for (int n = 1; n <= 24; ++n) {
        const TDrawOp* num = rc.FindText(QString::number(n));
        ASSERT_NE(num, nullptr) << n;
        EXPECT_EQ(num->Color, 0xFFE0E0E0u);
        // The cell width limits the digits here: min(16.39, 15.50) = 15.50.
        EXPECT_NEAR(num->Size, std::min(0.9 * g.LH, 0.42 * g.CW), 1e-4);
        ExpectRect(num->Rect, LTRB(g.Cell(0, n - 1).left(), g.Cell(0, n - 1).top(),
                                   g.Cell(0, n - 1).right(), g.Cell(0, n - 1).top() + g.LH));
        lefts.push_back(num->Rect.left());
    }
    // The gaps, 1.2 % of the body width, follow the 6th, 12th and 18th cell.
    for (int i = 1; i < 24; ++i) {
        const double step = lefts[static_cast<size_t>(i)] - lefts[static_cast<size_t>(i - 1)];
        const double expected = g.CW + (i % 6 == 0 ? 0.012 * g.M : 0.0);
        EXPECT_NEAR(step, expected, 1e-3) << "between cell " << i << " and " << i + 1;
    }
    // Copper jacks: default grey, an opening and a latch notch below it; no lamps when unused.
    const auto jacks = Fills(rc, 0xFF9A9EA4);
    ASSERT_EQ(jacks.size(), 24u);
    // Jack 7 lies in the second block, so its position also depends on the first gap.
    ExpectRect(jacks[7].Rect, g.Jack(0, 7));
    EXPECT_NEAR(jacks[7].Radius, 0.06 * g.JW, 1e-4);
    // Two dark fills per jack, the opening and the notch: 2 × 24.
    EXPECT_EQ(Fills(rc, 0xFF0C0C0C).size(), 48u);
    EXPECT_TRUE(rc.OfKind(TDrawOp::FillEllipse).empty());
}

TEST(DrawPanelFront, JackColoursLampSelectionAndCaptions)
{
    auto p = MakePanel(24);
    // Port() and the selection index count from 0, while the drawn numbers count from 1. Ports 1
    // and 2 get only a colour, which must not light a lamp.
    p->Port(0)->Color = u"Rot"_s;
    p->Port(1)->Color = u"Lila"_s; // not in the table
    p->Port(2)->Target = u"Büro 12"_s;
    p->Port(3)->Caption = u"A-04"_s;
    p->Port(3)->Target = u"ignoriert"_s;
    TRecordCanvas rc;
    DrawPanelFront(rc, kR, p.get(), true, 2);
    const TGrid g(24, 1, true);

    const auto red = Fills(rc, 0xFFD62828);
    ASSERT_EQ(red.size(), 1u);
    ExpectRect(red[0].Rect, g.Jack(0, 0));
    EXPECT_EQ(Fills(rc, 0xFF9A9EA4).size(), 23u) << "unknown colour uses the default";

    // Ports 3 and 4 are in use: a lamp in the jack's upper right corner.
    const auto lamps = rc.OfKind(TDrawOp::FillEllipse);
    ASSERT_EQ(lamps.size(), 2u);
    const QRectF j = g.Jack(0, 2);
    EXPECT_EQ(lamps[0].Color, 0xFF3CD070u);
    // The lamp is round because both its sides are 0.2 of the jack's width; only the offset from
    // the top uses the jack's height.
    ExpectRect(lamps[0].Rect, LTRB(j.right() - 0.22 * g.JW, j.top() + 0.02 * g.JH,
                                   j.right() - 0.02 * g.JW, j.top() + 0.02 * g.JH + 0.2 * g.JW));

    const auto sel = rc.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::StrokeRect && op.Color == 0xFFFF9800; });
    ASSERT_EQ(sel.size(), 1u);
    const QRectF c = g.Cell(0, 2);
    // The frame is inset by one unit on each side of the cell, so neighbouring cells keep their
    // own edges.
    ExpectRect(sel[0].Rect, LTRB(c.left() + 1, c.top() + 1, c.right() - 1, c.bottom() - 1));
    EXPECT_NEAR(sel[0].Thickness, std::max(1.5, 0.06 * g.CW), 1e-4);

    // Caption labels: one box per port; the caption wins, else the target; empty stays empty.
    const auto boxes = Fills(rc, 0xFFF8F8F0);
    ASSERT_EQ(boxes.size(), 24u);
    const QRectF j0 = g.Jack(0, 0);
    const QRectF c0 = g.Cell(0, 0);
    // With these numbers the first jack ends at 55.22, so its box runs from 57.70 to 82.54 and
    // stays above the cell's bottom at 86.4.
    ExpectRect(boxes[0].Rect, LTRB(c0.left() + 0.04 * g.CW, j0.bottom() + 0.03 * g.RH,
                                   c0.right() - 0.04 * g.CW, j0.bottom() + 0.03 * g.RH + g.TH));
    const TDrawOp* target = rc.FindText(u"Büro 12"_s);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->Wrap);
    EXPECT_EQ(target->Color, 0xFF000000u);
    EXPECT_NEAR(target->Size, std::min(0.42 * g.TH, 0.22 * g.CW), 1e-4);
    EXPECT_NE(rc.FindText(u"A-04"_s), nullptr);
    EXPECT_EQ(rc.FindText(u"ignoriert"_s), nullptr);
    // Only captions wrap, so counting wrapped texts shows that the 22 ports without text got a box
    // but no text operation.
    EXPECT_EQ(
        rc.Select([](const TDrawOp& op) { return op.Kind == TDrawOp::Text && op.Wrap; }).size(),
        2u);
}

TEST(DrawPanelFront, NoSelectionFrameForMinusOneOrBeyondTheList)
{
    auto p = MakePanel(24);
    // Valid indices are 0 to 23, so 24 is the first one past the end.
    for (int sel : {-1, 24, 200}) {
        TRecordCanvas rc;
        DrawPanelFront(rc, kR, p.get(), false, sel);
        EXPECT_TRUE(rc.Select([](const TDrawOp& op) { return op.Color == 0xFFFF9800; }).empty())
            << sel;
    }
}

TEST(DrawPanelFront, FibreJacksHaveTwoOpenings)
{
    auto p = MakePanel(12, pkFiber);
    TRecordCanvas rc;
    DrawPanelFront(rc, kR, p.get(), false, -1);
    const TGrid g(12, 1, false);
    const auto jacks = Fills(rc, 0xFF2F6FD6);
    ASSERT_EQ(jacks.size(), 12u);
    EXPECT_NEAR(jacks[0].Radius, 0.08 * g.JW, 1e-4);
    const auto openings = Fills(rc, 0xFF101010);
    ASSERT_EQ(openings.size(), 24u);
    const QRectF j = g.Jack(0, 0);
    const double cx = j.center().x();
    // Each opening is 0.30 of the jack's width (0.5 − 0.14 − 0.06), and the pair mirrors around
    // cx, left one first.
    ExpectRect(openings[0].Rect, LTRB(j.left() + 0.14 * g.JW, j.top() + 0.2 * g.JH,
                                      cx - 0.06 * g.JW, j.bottom() - 0.2 * g.JH));
    ExpectRect(openings[1].Rect, LTRB(cx + 0.06 * g.JW, j.top() + 0.2 * g.JH,
                                      j.right() - 0.14 * g.JW, j.bottom() - 0.2 * g.JH));
}

TEST(DrawEar, TwoRoundedSlotsPerUnit)
{
    auto p = MakePanel(0, pkBlank, 2);
    TRecordCanvas rc;
    const QRectF e = LTRB(10, 20, 30, 120);
    DrawEar(rc, e, p.get(), 4);
    // Fill and outline come first, then two slots for each of the panel's 2 units.
    ASSERT_EQ(rc.Ops.size(), 2u + 4);
    EXPECT_EQ(rc.Ops[0].Color, 0xFF8C9096u);
    EXPECT_NEAR(rc.Ops[0].Radius, 1.6, 1e-5);
    EXPECT_EQ(rc.Ops[1].Kind, TDrawOp::StrokeRect);
    EXPECT_EQ(rc.Ops[1].Color, 0xFF5A5D62u);
    EXPECT_NEAR(rc.Ops[1].Thickness, 0.6, 1e-5);
    for (int k = 0; k < 4; ++k) {
        const TDrawOp& slot = rc.Ops[static_cast<size_t>(2 + k)];
        EXPECT_EQ(slot.Color, 0xFF202020u);
        EXPECT_FLOAT_EQ(slot.Radius, 2);
        // The ear's height of 100 is split into 4 strips of 25 with a slot centred in each, so the
        // first spans 30.5 to 34.5. The slot is 6.4 wide and 4 high; a radius of 2 rounds its ends
        // fully.
        ExpectRect(slot.Rect, LTRB(20 - 3.2, 20 + 25 * k + 12.5 - 2, 20 + 3.2, 20 + 25 * k + 14.5));
    }
}

TEST(DrawPanelFront, NamePlatesAndCableBar)
{
    struct Case {
        TPanelKind Kind;
        // A panel of kind pkOther gets a name plate even with ports, while switch and copper
        // panels get one when they have none.
        int Ports;
    } plates[] = {{pkBlank, 0}, {pkOther, 3}, {pkSwitch, 0}, {pkCopper, 0}};
    for (const Case& c : plates) {
        auto p = MakePanel(c.Ports, c.Kind);
        p->Name = u"Blende 1"_s;
        TRecordCanvas rc;
        DrawPanelFront(rc, kR, p.get(), true, -1);
        const auto texts = rc.OfKind(TDrawOp::Text);
        ASSERT_EQ(texts.size(), 1u) << static_cast<int>(c.Kind);
        const double e = 1000 * 16 / 482.6;
        ExpectRect(texts[0].Rect, LTRB(e, 0, 1000 - e, 90));
        EXPECT_TRUE(texts[0].Bold);
        EXPECT_EQ(texts[0].HAlign, TTextAlign::Center);
        // The height limits the text here: min(31.5, 37.35) = 31.5.
        EXPECT_NEAR(texts[0].Size, std::min(0.35 * 90, 0.04 * (1000 - 2 * e)), 1e-4);
    }

    // The port count must make no difference for a cable bar: with 24 ports there are still no
    // port numbers, only the name.
    for (int ports : {0, 24}) {
        auto p = MakePanel(ports, pkCableMgmt);
        p->Name = u"KM-01"_s;
        TRecordCanvas rc;
        DrawPanelFront(rc, kR, p.get(), true, -1);
        const double e = 1000 * 16 / 482.6, m = 1000 - 2 * e;
        const double pad = std::min(0.02 * m, 7.2);
        const auto bar = Fills(rc, 0xFF151515);
        ASSERT_EQ(bar.size(), 1u);
        ExpectRect(bar[0].Rect, LTRB(e + pad, 27, 1000 - e - pad, 63));
        const auto rings = Fills(rc, 0xFF707070);
        ASSERT_EQ(rings.size(), 5u);
        // Ring i sits in the middle of the i-th fifth of the padded body, so the third one (2.5 /
        // 5) is centred at 500.
        EXPECT_NEAR(rings[2].Rect.center().x(), e + pad + (m - 2 * pad) * 2.5 / 5, 1e-3);
        EXPECT_NEAR(rings[2].Rect.width(), 0.03 * m, 1e-3);
        EXPECT_NEAR(rings[2].Rect.top(), 13.5, 1e-3);
        // The rings run from 13.5 to 76.5 and so stand out 13.5 above and below the bar.
        EXPECT_NEAR(rings[2].Rect.height(), 63, 1e-3);
        const auto texts = rc.OfKind(TDrawOp::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].Str, u"KM-01"_s);
        EXPECT_FALSE(texts[0].Bold);
        EXPECT_EQ(texts[0].HAlign, TTextAlign::Leading);
        EXPECT_NEAR(texts[0].Size, 18, 1e-4);
    }
}

class ImageFrontTest : public ::testing::Test {
protected:
    // The type library is shared by the whole process, so types added by one test would otherwise
    // still be found by the next.
    void TearDown() override { TypeLibrary().Clear(); }
};

TEST_F(ImageFrontTest, PictureIsLeftAlignedAndHidesPorts)
{
    TDeviceType* t = AddImageType(EncodedImage(600, 54, 0xFF00AA00));
    auto p = MakePanel(24);
    p->TypeId = t->Id;
    TRecordCanvas rc;
    const QRectF r = LTRB(100, 50, 2100, 150); // much wider than 482.6 : 43.65
    DrawPanelFront(rc, r, p.get(), true, 3);
    // The height of 100 sets the scale: the picture becomes 1105.6 wide and ends at 1205.6, well
    // short of the right edge at 2100.
    const double w = 100 * 482.6 / 43.65;
    const auto images = rc.OfKind(TDrawOp::Image);
    ASSERT_EQ(images.size(), 1u);
    ExpectRect(images[0].Rect, LTRB(100, 50, 100 + w, 150));
    EXPECT_EQ(images[0].ImageSize, QSize(600, 54));
    ASSERT_EQ(rc.Ops.size(), 2u) << "picture and outline only: no ports, selection or labels";
    EXPECT_EQ(rc.Ops[1].Kind, TDrawOp::StrokeRect);
    EXPECT_EQ(rc.Ops[1].Color, 0xFF101010u);
    EXPECT_NEAR(rc.Ops[1].Thickness, 1.0, 1e-4);
    for (const TDrawOp& op : rc.Ops)
        EXPECT_LE(op.Rect.right(), 100 + w + 1e-3) << "the space to the right stays untouched";
}

TEST_F(ImageFrontTest, PictureWithoutEarsGetsDrawnEars)
{
    TDeviceType* t = AddImageType(EncodedImage(600, 54, 0xFF00AA00), false);
    auto p = MakePanel(24);
    p->TypeId = t->Id;
    TRecordCanvas rc;
    // The rectangle has the front's own size in millimetres, so the scale is 1 and an ear is
    // exactly 16 wide.
    const QRectF r = LTRB(0, 0, 482.6, 43.65);
    DrawPanelFront(rc, r, p.get(), false, -1);
    const double e = 16;
    const auto ears = Fills(rc, 0xFF8C9096);
    ASSERT_EQ(ears.size(), 2u);
    ExpectRect(ears[0].Rect, LTRB(0, 0, e, 43.65));
    ExpectRect(ears[1].Rect, LTRB(482.6 - e, 0, 482.6, 43.65));
    const auto images = rc.OfKind(TDrawOp::Image);
    ASSERT_EQ(images.size(), 1u);
    ExpectRect(images[0].Rect, LTRB(e, 0, 482.6 - e, 43.65));
    // Slots sized from the picture's height: min(0.4 × 16, 43.65 / 2 × 0.45).
    const auto slots = Fills(rc, 0xFF202020);
    // Two ears with two slots each, as the panel is one unit high.
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_NEAR(slots[0].Rect.height(), 6.4, 1e-3);
}
