// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/floorpage.h"
#include "draw/pageframe.h"
#include "draw/recordcanvas.h"
#include "../common/sitebuilder.h"
#include "../common/expectrect.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Draws a floor page onto a recording canvas and checks the recorded operations by text, kind and
// colour, so no pixels are compared. The fixture puts three outlets on one floor that has no plan
// image. One test keeps it that way and expects the hint, while the other sets a plan before
// drawing and expects the picture with its markers. Expected positions are millimetres on a 297 ×
// 210 page, scaled through PageMap when the page rectangle is larger.
class FloorPageTest : public ::testing::Test {
protected:
    TSiteFixture S;
    // Must stay below S: members are initialised in declaration order, and this initialiser
    // already uses S.Rack.
    TPatchPanel* P = AddPanel(S.Rack, u"V1"_s, 1, 24);

    void SetUp() override
    {
        S.Floor->Level = u"E0"_s;
        S.Floor->Notes = u"Nordflügel"_s;
        for (int i = 0; i < 3; ++i) {
            P->Port(i)->PlanFloor = S.Floor->Id;
            // Plan positions are fractions of the picture: 0.25, 0.5 and 0.75 across, so the
            // second outlet lies exactly in the middle.
            P->Port(i)->PlanX = 0.25f * (i + 1);
            P->Port(i)->PlanY = 0.5f;
        }
    }
};

} // namespace

TEST_F(FloorPageTest, WithoutPlanShowsFramedHintAndCountsOutlets)
{
    TRecordCanvas rc;
    // At 297 × 210 one canvas unit is one millimetre, so the expected values below need no
    // scaling.
    DrawFloorPage(rc, LTRB(0, 0, 297, 210), S.Floor, u"Seite 3 / 4"_s);
    EXPECT_NE(rc.FindText(u"Grundriss: EG"_s), nullptr);
    const QStringList texts = rc.Texts();
    for (const QString& t :
         {u"Standort"_s, u"Werk"_s, u"Gebäude"_s, u"Halle 1"_s, u"Etage"_s, u"Kürzel / Ebene"_s,
          u"E0"_s, u"Dosen im Plan"_s, u"3"_s, u"Bemerkung"_s, u"Nordflügel"_s})
        EXPECT_TRUE(texts.contains(t)) << t.toStdString();
    const TDrawOp* hint = rc.FindText(u"Für diese Etage ist kein Grundriss hinterlegt."_s);
    ASSERT_NE(hint, nullptr);
    ExpectRect(hint->Rect, 10, 38, 287, 198);
    EXPECT_EQ(hint->HAlign, TTextAlign::Center);
    EXPECT_EQ(hint->Color, 0xFF606060u);
    // Points become millimetres: 12 × 25.4 / 72 = 4.23.
    EXPECT_NEAR(hint->Size, 12 * 25.4 / 72, 1e-4);
    const auto frame = rc.Select([](const TDrawOp& op) { return op.Color == 0xFFB0B0B0; });
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_NEAR(frame[0].Thickness, 0.3, 1e-5);
    ExpectRect(frame[0].Rect, 10, 38, 287, 198);
    EXPECT_TRUE(rc.OfKind(TDrawOp::FillEllipse).empty()) << "no plan: no markers on the page";
    EXPECT_NE(rc.FindText(u"Rangiro – Werk / Halle 1 / EG"_s), nullptr);
}

TEST_F(FloorPageTest, PlanFittedIntoTheAreaWithMillimetreMarkers)
{
    S.Floor->SetPlan(EncodedImage(400, 100, 0xFFFFFFFF), u".png"_s);
    const QRectF page = LTRB(0, 0, 1754, 1240);
    const TPageMap m = PageMap(page);
    TRecordCanvas rc;
    DrawFloorPage(rc, page, S.Floor, u"Seite 1 / 1"_s);

    // 4 : 1 in 277 × 160 mm: full width, 69.25 mm high, centred vertically.
    const QRectF p = MapRect(m, 10, 38 + (160 - 69.25) / 2, 287, 38 + (160 + 69.25) / 2);
    const auto images = rc.OfKind(TDrawOp::Image);
    ASSERT_EQ(images.size(), 1u);
    ExpectRect(images[0].Rect, p.left(), p.top(), p.right(), p.bottom(), 1e-2);
    const auto outline = rc.Select(
        [](const TDrawOp& op) { return op.Color == 0xFF909090 && op.Kind == TDrawOp::StrokeRect; });
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_NEAR(outline[0].Thickness, 0.25 * m.Scale, 1e-4);

    const auto discs = rc.Select([](const TDrawOp& op) {
        return op.Kind == TDrawOp::FillEllipse && op.Color == 0xFF1E63D6;
    });
    ASSERT_EQ(discs.size(), 3u);
    EXPECT_NEAR(discs[0].Rect.width(), 2 * 1.4 * m.Scale, 1e-3);
    // The outlet at 0.5 / 0.5 must land on the centre of the fitted picture, not of the page
    // area's edge-to-edge stretch.
    EXPECT_NEAR(discs[1].Rect.center().x(), p.center().x(), 1e-2);
    const TDrawOp* label = rc.FindText(u"V1/1"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(label->Size, 6 * 25.4 / 72 * m.Scale, 1e-3);
    EXPECT_EQ(rc.FindText(u"Für diese Etage ist kein Grundriss hinterlegt."_s), nullptr);
}
