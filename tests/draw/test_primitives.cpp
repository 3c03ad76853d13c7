// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/primitives.h"
#include "draw/recordcanvas.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the drawing helpers for front sizes, aspect fitting, body colours and text. The first
// three are calculations, run over tables of inputs and expected results. Text output is checked
// by drawing on a TRecordCanvas and reading back its Ops list, so no pixels are compared.
// Rectangles are compared edge by edge within a tolerance, since sizes pass through both float and
// double.
void ExpectRect(const QRectF& r, double l, double t, double rr, double b, double eps = 1e-4)
{
    EXPECT_NEAR(r.left(), l, eps);
    EXPECT_NEAR(r.top(), t, eps);
    EXPECT_NEAR(r.right(), rr, eps);
    EXPECT_NEAR(r.bottom(), b, eps);
}

} // namespace

// The expected heights follow HE × 44.45 − 0.8 mm: 2 HE gives 88.9 − 0.8 = 88.1 and 4 HE gives
// 177.8 − 0.8 = 177.0.
TEST(FrontSizeMM, WidthByRackWidthAndHeightFromUnits)
{
    struct Case {
        TRackWidth W;
        int HE;
        float Wmm, Hmm;
    } cases[] = {
        {rw19, 0, 482.6f, 43.65f}, // 0 HE counts as 1
        {rw19, -3, 482.6f, 43.65f}, {rw19, 1, 482.6f, 43.65f},
        {rw10, 2, 254.0f, 88.1f},   {rw19, 4, 482.6f, 177.0f},
    };
    for (const Case& c : cases) {
        float w = 0, h = 0;
        FrontSizeMM(c.W, c.HE, w, h);
        EXPECT_FLOAT_EQ(w, c.Wmm) << c.HE;
        EXPECT_NEAR(h, c.Hmm, 1e-4) << c.HE;
    }
}

// The 2:1 image in the 100 × 200 area takes the full width and a height of 50; the remaining 150
// is halved, so its top is 20 + 75 = 95.
TEST(FitRect, KeepsAspectAndCentres)
{
    struct Case {
        QRectF Area;
        float W, H;
        double L, T, R, B;
    } cases[] = {
        {LTRB(0, 0, 200, 100), 1, 1, 50, 0, 150, 100},    // square centred horizontally
        {LTRB(10, 20, 110, 220), 2, 1, 10, 95, 110, 145}, // wide image in a tall area
        {LTRB(0, 0, 200, 100), 0, 5, 0, 0, 200, 100},     // W = 0: the area itself
        {LTRB(0, 0, 200, 100), 5, -1, 0, 0, 200, 100},    // H < 0: the area itself
        {LTRB(5, 5, 5 + 482.6, 5 + 43.65), 482.6f, 43.65f, 5, 5, 5 + 482.6, 5 + 43.65},
    };
    for (const Case& c : cases)
        ExpectRect(FitRect(c.Area, c.W, c.H), c.L, c.T, c.R, c.B);
}

TEST(KindColor, EachKindHasItsBodyColour)
{
    // The cast value 17 stands for a kind outside the listed ones and must fall back to the
    // pkOther colour.
    const std::pair<TPanelKind, quint32> cases[] = {
        {pkCopper, 0xFF3A3D42},
        {pkFiber, 0xFF5A5F66},
        {pkSwitch, 0xFF24527A},
        {pkCableMgmt, 0xFF2B2B2B},
        {pkBlank, 0xFF454545},
        {pkOther, 0xFF6B6B6B},
        {static_cast<TPanelKind>(17), 0xFF6B6B6B},
    };
    for (const auto& [kind, color] : cases) {
        TPatchPanel p;
        p.Kind = kind;
        EXPECT_EQ(KindColor(&p), color) << static_cast<int>(kind);
    }
}

TEST(DrawText, DrawsNothingForEmptyTextTinySizeOrEmptyRect)
{
    // The size limit is inclusive: 0.5 still draws, 0.49 does not.
    struct Case {
        QRectF R;
        QString Text;
        float Size;
        bool Drawn;
    } cases[] = {
        {LTRB(0, 0, 100, 20), u"Hallo"_s, 10, true},
        {LTRB(0, 0, 100, 20), QString(), 10, false},
        {LTRB(0, 0, 100, 20), u"Hallo"_s, 0.49f, false},
        {LTRB(0, 0, 100, 20), u"Hallo"_s, 0.5f, true},
        {LTRB(0, 10, 100, 10), u"Hallo"_s, 10, false}, // zero height
        {LTRB(50, 0, 40, 20), u"Hallo"_s, 10, false},  // negative width
    };
    for (const Case& c : cases) {
        // A new canvas per case keeps the operation count to this one call.
        TRecordCanvas rc;
        DrawText(rc, c.R, c.Text, 0xFF000000, TTextAlign::Center, TTextAlign::Center, c.Size, false,
                 false);
        EXPECT_EQ(rc.Ops.size(), c.Drawn ? 1u : 0u) << c.Text.toStdString() << ' ' << c.Size;
    }
}

TEST(DrawText, PassesAlignmentWeightAndWrap)
{
    TRecordCanvas rc;
    // The two alignments differ on purpose, so swapping them on the way to the canvas would fail.
    DrawText(rc, LTRB(1, 2, 3, 4), u"x"_s, 0xFF123456, TTextAlign::Trailing, TTextAlign::Leading,
             7.5f, true, true);
    ASSERT_EQ(rc.Ops.size(), 1u);
    const TDrawOp& op = rc.Ops[0];
    EXPECT_EQ(op.Kind, TDrawOp::Text);
    EXPECT_EQ(op.Color, 0xFF123456u);
    EXPECT_EQ(op.HAlign, TTextAlign::Trailing);
    EXPECT_EQ(op.VAlign, TTextAlign::Leading);
    EXPECT_FLOAT_EQ(op.Size, 7.5f);
    EXPECT_TRUE(op.Bold);
    EXPECT_TRUE(op.Wrap);
    ExpectRect(op.Rect, 1, 2, 3, 4);
}
