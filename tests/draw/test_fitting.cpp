// SPDX-License-Identifier: GPL-3.0-or-later
// Pages that never look broken: short racks, racks above the footer, overlong texts, outlet
// labels at the plan's edge and conflict frames over hidden devices.
#include "draw/floorpage.h"
#include "draw/pageframe.h"
#include "draw/panelpage.h"
#include "draw/planview.h"
#include "draw/primitives.h"
#include "draw/rackpage.h"
#include "draw/rackview.h"
#include "draw/recordcanvas.h"
#include "../common/expectrect.h"
#include "../common/sitebuilder.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks page drawing without comparing pixels: racks, panels and floors are drawn into a
// TRecordCanvas, which keeps the drawing operations as data, and the tests pick operations out by
// kind, colour or text and check their rectangles. Colours therefore act as identifiers here, and
// a changed colour in the drawing code leaves a selection empty instead of finding the shape.
// Where expected positions depend on the unit height, RackLayout is called with the same area and
// print flag as the drawing. The tests build their own objects and share only the constants and
// the helper below. The page is 297 × 210 mm.
const QRectF kMM = LTRB(0, 0, 297, 210);
// The rack elevation's area on the rack page, in page millimetres.
const QRectF kRackArea = LTRB(10, 39, 115, 198);

// EPS widens OUTER on all four sides, so a rectangle that touches an edge, or passes it by a
// rounding error, still counts as inside.
bool Inside(const QRectF& r, const QRectF& outer, double eps = 1e-3)
{
    return r.left() >= outer.left() - eps && r.top() >= outer.top() - eps &&
           r.right() <= outer.right() + eps && r.bottom() <= outer.bottom() + eps;
}

} // namespace

// Runs every height and width in print and on screen, first checking the numbers of RackLayout and
// then what DrawRack makes of them.
TEST(Fitting, ShortRacksGetAPositiveFrameInsideTheAreaWithTheirDevice)
{
    struct TCase {
        int HeightHE;
        TRackWidth Width;
    };
    // Low racks are the hard case because units grow as their number falls. With the 12 HE formula
    // of the next test, one unit would be 0.94 × 159 = 149.46 mm high and two rails of 0.9 units
    // would take 269 mm of a 105 mm wide area, leaving a negative frame width.
    const TCase cases[] = {{1, rw19}, {2, rw19}, {1, rw10},  {3, rw19}, {4, rw19},
                           {5, rw19}, {2, rw10}, {11, rw10}, {12, rw10}};
    for (const bool print : {true, false}) {
        // The page area in millimetres, and a narrow view on screen.
        const QRectF area = print ? kRackArea : LTRB(10, 10, 270, 500);
        for (const TCase& k : cases) {
            SCOPED_TRACE(testing::Message() << k.HeightHE << " HE, " << (k.Width == rw10 ? 10 : 19)
                                            << "\", print " << print);
            TSiteFixture s;
            s.Rack->HeightHE = k.HeightHE;
            s.Rack->Width = k.Width;
            // A one-unit switch in unit 1, as wide as the rack, so its box can be compared with
            // the lowest unit of the frame.
            TPatchPanel* p = AddPanel(s.Rack, u"SW"_s, 1, 0, pkSwitch, 1, k.Width);
            const TRackLayout l = RackLayout(area, s.Rack, print);
            EXPECT_GT(l.U, 0);
            EXPECT_GT(l.Frame.width(), 0);
            EXPECT_NEAR(l.Frame.height(), k.HeightHE * l.U, 1e-3);
            EXPECT_GE(l.Frame.width(), 2 * l.Rail);

            TRecordCanvas rc;
            DrawRack(rc, area, s.Rack, print);
            ASSERT_FALSE(rc.Ops.empty());
            // Cabinet first; everything of the rack inside the area. (On screen the rack is
            // widened to the whole area, so its cabinet may pass the sides by 0.15 U.)
            EXPECT_EQ(rc.Ops[0].Color, 0xFF2A2C30u);
            // Only the sides get the extra 0.15 U on screen; top and bottom stay bound to the
            // area.
            const QRectF allowed =
                print ? area : area.adjusted(-0.15 * l.U - 1e-3, 0, 0.15 * l.U + 1e-3, 0);
            for (const TDrawOp& op : rc.OfKind(TDrawOp::FillRect))
                EXPECT_TRUE(Inside(op.Rect, allowed)) << op.Rect.left() << " " << op.Rect.right();
            // The device in unit 1 with its label: a box of its kind colour in print, its front
            // on screen.
            const QRectF unit1 =
                LTRB(l.Frame.left(), l.Frame.bottom() - l.U, l.Frame.right(), l.Frame.bottom());
            // Selects by the colour of the panel's kind, so rails, cabinet and texts stay out of
            // the result.
            const auto boxes = rc.Select([&](const TDrawOp& op) {
                return op.Kind == TDrawOp::FillRect && op.Color == KindColor(p);
            });
            // Must stop the test when nothing was found, since boxes[0] is read next.
            ASSERT_GE(boxes.size(), 1u);
            EXPECT_TRUE(Inside(boxes[0].Rect, unit1));
            EXPECT_GT(boxes[0].Rect.width(), 0.5 * unit1.width());
            // In print the box is known exactly: the unit reduced by 0.5 mm on each side. On
            // screen only its place and a minimum width are checked.
            if (print)
                ExpectRect(boxes[0].Rect, Inset(unit1, 0.5));
            EXPECT_NE(rc.FindText(u"SW"_s), nullptr);
            EXPECT_EQ(rc.Select([](const TDrawOp& op) {
                            return op.Kind == TDrawOp::Text && op.Str == u"1"_s;
                        }).size(),
                      2u); // unit 1 on both rails
        }
    }
}

// Pins layouts to figures worked out by hand, so that a change made for short racks cannot move
// the taller ones unnoticed.
TEST(Fitting, RacksWhoseLayoutWasSoundStayAsTheyWere)
{
    struct TCase {
        int HeightHE;
        TRackWidth Width;
        QRectF Area;
        bool Print;
        double U, Rail, Left, Top, FrameW;
    };
    // Frame width in unit heights: about 10.857 U for 19 inches and 5.714 U for 10 inches.
    const double d19 = 76.0 / 7.0;
    const double d10 = 40.0 / 7.0;
    // The units fill 94 % of the area's height: 149.46 / 12 = 12.455 mm.
    const double u12 = 0.94 * 159 / 12;
    // At 12.455 mm a 19-inch frame would be 135 mm wide, more than the area. The rails keep 0.9 ×
    // 12.455 = 11.21 mm each, and the remaining 82.58 mm give a unit of 7.61 mm.
    const double u12n = (105 - 2 * 0.9 * u12) / d19;
    // 3.559 mm a unit makes the frame 38.6 mm wide, centred on 52.5, with (159 - 149.46) / 2 =
    // 4.77 mm above it.
    const double u42 = 0.94 * 159 / 42;
    const double u24 = 0.94 * 159 / 24;
    // 564 of 600 are used, so the top is 18. Of the widened 260 the two rails of 18 leave a frame
    // of 224, and (400 - 224) / 2 = 88 is its left edge.
    const double u42s = 0.94 * 600 / 42;
    const TCase cases[] = {
        // 12 HE 19": narrowed by the width, rails from the first unit.
        {12, rw19, LTRB(0, 0, 105, 159), true, u12n, 0.9 * u12, 0.9 * u12, (159 - 12 * u12n) / 2,
         105 - 1.8 * u12},
        // 42 HE 19" on the page: the text's example.
        {42, rw19, LTRB(0, 0, 105, 159), true, u42, 6.3, 52.5 - u42 * d19 / 2, (159 - 42 * u42) / 2,
         u42 * d19},
        // 24 HE 10" on the page.
        {24, rw10, LTRB(0, 0, 105, 159), true, u24, 6.3, 52.5 - u24 * d10 / 2, (159 - 24 * u24) / 2,
         u24 * d10},
        // 42 HE 19" on screen, widened to 260.
        {42, rw19, LTRB(0, 0, 400, 600), false, u42s, 18, 88, 18, 224},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.HeightHE);
        TRack rack;
        rack.HeightHE = k.HeightHE;
        rack.Width = k.Width;
        const TRackLayout l = RackLayout(k.Area, &rack, k.Print);
        EXPECT_NEAR(l.U, k.U, 1e-3);
        EXPECT_NEAR(l.Rail, k.Rail, 1e-3);
        ExpectRect(l.Frame, k.Left, k.Top, k.Left + k.FrameW, k.Top + k.HeightHE * k.U, 2e-3);
    }
}

TEST(Fitting, TenInchRackOfElevenUnitsEndsAboveTheFooterRule)
{
    for (const int he : {11, 12}) {
        TSiteFixture s;
        s.Rack->HeightHE = he;
        s.Rack->Width = rw10;
        AddPanel(s.Rack, u"PP"_s, 1, 12, pkCopper, 1, rw10);
        TRecordCanvas rc;
        DrawRackPage(rc, kMM, s.Rack, u"Seite 1 / 1"_s);
        const auto cabinet = rc.Select([](const TDrawOp& op) {
            return op.Kind == TDrawOp::FillRect && op.Color == 0xFF2A2C30;
        });
        ASSERT_EQ(cabinet.size(), 1u) << he;
        // 198 and 39 are the bottom and top of kRackArea.
        EXPECT_LE(cabinet[0].Rect.bottom(), 198 + 1e-3) << he;
        EXPECT_GE(cabinet[0].Rect.top(), 39 - 1e-3) << he;
        // Nothing of the rack's texts reaches the footer either.
        for (const TDrawOp& t : rc.OfKind(TDrawOp::Text)) {
            // 115 is the right edge of kRackArea; texts reaching further right belong to the rest
            // of the page and are not checked.
            if (t.Rect.right() <= 115) {
                EXPECT_TRUE(t.Rect.bottom() <= 201 || t.Str.startsWith(u"Rangiro"_s))
                    << t.Str.toStdString();
            }
        }
    }
}

TEST(Fitting, OverlongTextsAreCutAtTheEnd)
{
    const QString longText = u"Patchfeld Verwaltung Erdgeschoss Nordflügel"_s; // 43 characters
    const TTextAlign aligns[] = {TTextAlign::Leading, TTextAlign::Center, TTextAlign::Trailing};
    // The alignment must not change where the text is cut: all three give the same string.
    for (const TTextAlign a : aligns) {
        TRecordCanvas rc;
        // 10 units per character at size 20: room for 20 characters.
        const QRectF r = LTRB(0, 0, 200, 30);
        DrawText(rc, r, longText, 0xFF000000, a, TTextAlign::Center, 20, false, false);
        ASSERT_EQ(rc.Ops.size(), 1u);
        const QString shown = rc.Ops[0].Str;
        // 19 characters and the ellipsis fill the 200 exactly.
        EXPECT_EQ(shown, u"Patchfeld Verwaltun…"_s);
        EXPECT_LE(rc.TextWidth(shown, 20, false), 200);
    }
    // What fits, wrapped text and bold widths.
    TRecordCanvas rc;
    DrawText(rc, LTRB(0, 0, 200, 30), u"Kurz"_s, 0, TTextAlign::Center, TTextAlign::Center, 20,
             false, false);
    DrawText(rc, LTRB(0, 0, 200, 90), longText, 0, TTextAlign::Leading, TTextAlign::Leading, 20,
             false, true);
    // A text exactly as wide as its rectangle must stay whole, and bold must be measured with its
    // own width.
    DrawText(rc, LTRB(0, 0, 120, 30), u"ABCDEFGHIJ"_s, 0, TTextAlign::Leading, TTextAlign::Center,
             20, true, false); // 12 per bold character: exactly 120
    EXPECT_EQ(rc.Texts(), (QStringList{u"Kurz"_s, longText, u"ABCDEFGHIJ"_s}));
}

TEST(Fitting, LongCentredLabelInTheRackStartsWithItsName)
{
    TSiteFixture s;
    s.Rack->HeightHE = 12;
    TPatchPanel* p =
        AddPanel(s.Rack, u"Verteiler Gebäude Süd Etage drei Raum 3.117 links"_s, 5, 0, pkCableMgmt);
    TRecordCanvas rc;
    DrawRack(rc, LTRB(0, 0, 300, 400), s.Rack, false);
    // The length condition leaves out the unit numbers, which have at most two digits in a rack of
    // 12.
    const auto labels = rc.Select([&](const TDrawOp& op) {
        return op.Kind == TDrawOp::Text && op.Color == 0xFFFFFFFF && op.Str.size() > 3;
    });
    ASSERT_EQ(labels.size(), 1u);
    const TDrawOp& t = labels[0];
    EXPECT_EQ(t.HAlign, TTextAlign::Center);
    EXPECT_TRUE(t.Str.startsWith(u"Verteiler Geb"_s)) << t.Str.toStdString();
    EXPECT_TRUE(t.Str.endsWith(u"…"_s)) << t.Str.toStdString();
    // Without the ellipsis the label must be a true beginning of the name.
    EXPECT_TRUE(p->Name.startsWith(t.Str.chopped(1)));
    EXPECT_LE(rc.TextWidth(t.Str, t.Size, t.Bold), t.Rect.width());
}

TEST(Fitting, ContinuationTitleKeepsItsMarkAndCutsTheName)
{
    auto p = MakePanel(96, pkCopper, 4);
    p->Name = QString(80, u'N');
    for (const int sub : {0, 1}) {
        TRecordCanvas rc;
        DrawPanelPage(rc, kMM, p.get(), sub, u"Seite 1 / 2"_s);
        const auto titles = rc.Select([&](const TDrawOp& op) {
            return op.Kind == TDrawOp::Text && op.Bold && op.Str.startsWith(p->TypeCaption());
        });
        ASSERT_EQ(titles.size(), 1u);
        const TDrawOp* title = &titles[0];
        // The continuation mark has to survive whole, so the ellipsis stands before it, where the
        // name is cut.
        const QString end = sub ? u"… (Fortsetzung)"_s : u"…"_s;
        EXPECT_TRUE(title->Str.endsWith(end)) << title->Str.toStdString();
        EXPECT_TRUE(title->Str.contains(u": NNN"_s));
        EXPECT_LE(rc.TextWidth(title->Str, title->Size, true), title->Rect.width() + 1e-3);
    }
}

TEST(Fitting, OutletLabelsStayInsideThePlanFrame)
{
    TSiteFixture s;
    s.Floor->SetPlan(EncodedImage(400, 300, 0xFFFFFFFF), u".png"_s);
    TPatchPanel* p = AddPanel(s.Rack, u"PP"_s, 1, 4);
    // Fractions of the plan's width and height: near the right edge, the bottom edge and the top
    // right corner, then one well inside.
    const std::pair<float, float> spots[] = {
        {0.995f, 0.5f}, {0.5f, 0.998f}, {0.999f, 0.001f}, {0.3f, 0.3f}};
    for (int i = 0; i < 4; ++i) {
        TPort* port = p->Port(i);
        port->Target = u"Dose mit einem langen Namen %1"_s.arg(i);
        port->PlanFloor = s.Floor->Id;
        port->PlanX = spots[i].first;
        port->PlanY = spots[i].second;
    }
    TRecordCanvas rc;
    DrawFloorPage(rc, kMM, s.Floor, u"Seite 1 / 1"_s);
    const auto frames = rc.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::StrokeRect && op.Color == 0xFF909090; });
    ASSERT_EQ(frames.size(), 1u);
    const QRectF plan = frames[0].Rect;
    const auto labels = rc.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::FillRect && op.Color == 0xE6FFFFFF; });
    // Also guards labels[3] below, which relies on labels being drawn in port order.
    ASSERT_EQ(labels.size(), 4u);
    for (const TDrawOp& l : labels)
        EXPECT_TRUE(Inside(l.Rect, plan)) << l.Rect.left() << "," << l.Rect.top() << " – "
                                          << l.Rect.right() << "," << l.Rect.bottom();
    // Away from the edges a label stays right of its marker as before.
    const QPointF c = PlanMarkerCentre(plan, p->Port(3));
    EXPECT_GT(labels[3].Rect.left(), c.x());
}

// Compares positions in the recorded order: what is recorded later is painted on top, so a frame
// drawn before the covering device would be hidden.
TEST(Fitting, ConflictFramesAreDrawnAfterAllDevices)
{
    TSiteFixture s;
    s.Rack->HeightHE = 12;
    AddPanel(s.Rack, u"Unten"_s, 5, 0, pkBlank, 1);
    // Three units from 4 upwards take 4 to 6 and so include unit 5.
    AddPanel(s.Rack, u"Groß"_s, 4, 0, pkSwitch, 3); // covers "Unten" completely
    TRecordCanvas rc;
    DrawRack(rc, kRackArea, s.Rack, true);
    size_t lastDevice = 0;
    std::vector<size_t> frames;
    for (size_t i = 0; i < rc.Ops.size(); ++i) {
        const TDrawOp& op = rc.Ops[i];
        if (op.Kind == TDrawOp::FillRect &&
            (op.Color == KindColor(pkBlank) || op.Color == KindColor(pkSwitch)))
            lastDevice = i;
        if (op.Kind == TDrawOp::StrokeRect && op.Color == 0xFFFF2020)
            frames.push_back(i);
    }
    ASSERT_EQ(frames.size(), 2u);
    // The indices were collected in ascending order, so checking the first frame covers both.
    EXPECT_GT(frames[0], lastDevice);
    // The hidden device's frame is one unit high.
    const TRackLayout l = RackLayout(kRackArea, s.Rack, true);
    bool unitFrame = false;
    for (size_t i : frames)
        unitFrame |= std::abs(rc.Ops[i].Rect.height() - l.U) < 1e-3;
    EXPECT_TRUE(unitFrame);
}
