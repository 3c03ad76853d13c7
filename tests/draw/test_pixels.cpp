// SPDX-License-Identifier: GPL-3.0-or-later
// Real rendering puts the right colour in the right place.
#include "draw/floorpage.h"
#include "draw/frontview.h"
#include "draw/pageframe.h"
#include "draw/planview.h"
#include "draw/qtcanvas.h"
#include "draw/rackpage.h"
#include "draw/rackview.h"
#include "../common/sitebuilder.h"

#include <QPainter>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QImage Paint(int w, int h, const std::function<void(TCanvas&)>& draw)
{
    QImage img(w, h, QImage::Format_RGB32);
    // On a white ground untouched pixels read 0xFFFFFFFF and can be told from painted ones; the
    // format stores no transparency, so the alpha read back is 0xFF.
    img.fill(Qt::white);
    QPainter painter(&img);
    TQtCanvas c(painter);
    draw(c);
    // The painter has to finish before the image is handed out, as it must not be active on an
    // image that is being moved or copied.
    painter.end();
    return img;
}

QRgb At(const QImage& img, double x, double y)
{
    return img.pixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

} // namespace

TEST(Pixels, RackPageHeaderBand)
{
    TSiteFixture s;
    const QRectF page = LTRB(0, 0, 1754, 1240);
    const QImage img =
        Paint(1754, 1240, [&](TCanvas& c) { DrawRackPage(c, page, s.Rack, u"Seite 1 / 1"_s); });
    const TPageMap m = PageMap(page);
    // The point lies 1 mm inside the band's top edge and right of the title's box, which ends at
    // 200 mm, so the title's letters do not reach it.
    const QPointF band = MapPoint(m, 220, 11);
    EXPECT_EQ(At(img, band.x(), band.y()), 0xFF1F3B5Cu);
    const QPointF above = MapPoint(m, 220, 8);
    EXPECT_EQ(At(img, above.x(), above.y()), 0xFFFFFFFFu);
    // The title is written in white somewhere on the band's left part.
    bool white = false;
    // Steps of 0.1 mm are about 0.59 pixels, so no pixel column is skipped. The edges of letters
    // may be smoothed, so the scan looks for one fully white pixel.
    for (double x = 14; x < 40 && !white; x += 0.1)
        white = At(img, x * m.Scale, 15.5 * m.Scale) == 0xFFFFFFFF;
    EXPECT_TRUE(white);
}

TEST(Pixels, RedJackAndGreyJack)
{
    auto p = MakePanel(24);
    p->Port(0)->Color = u"Rot"_s;
    const QRectF r = LTRB(0, 0, 2000, 180);
    const QImage img =
        Paint(2000, 180, [&](TCanvas& c) { DrawPanelFront(c, r, p.get(), false, -1); });
    // Jack geometry of the drawn front, as in the layout rules.
    const double e = 2000 * 16 / 482.6, m = 2000 - 2 * e;
    const double pad = std::min(0.02 * m, 0.08 * 180);
    const double cw = (m - 2 * pad - 3 * 0.012 * m) / 24, rh = 180 - pad;
    const double lh = 0.22 * rh;
    const double jh = std::min(rh - lh - 0.06 * rh, 0.95 * cw);
    const double jw = std::min(0.82 * cw, 1.15 * jh);
    const double jx = e + pad + cw / 2; // centre of cell 0
    const double jtop = 0.5 * pad + lh + 0.02 * rh;
    // Just below the jack's top edge, above its opening.
    EXPECT_EQ(At(img, jx, jtop + 0.07 * jh), 0xFFD62828u);
    EXPECT_EQ(At(img, jx + cw, jtop + 0.07 * jh), 0xFF9A9EA4u);
    EXPECT_EQ(At(img, jx, jtop + 0.5 * jh), 0xFF0C0C0Cu) << "the opening";
    // The jack leaves (73.8 − 60.5) / 2 = 6.6 pixels of its cell free on each side, so 3 pixels
    // out is neither jack nor neighbour.
    EXPECT_EQ(At(img, jx - jw / 2 - 3, jtop + 0.5 * jh), 0xFF3A3D42u) << "the body";
}

TEST(Pixels, ConflictFrameIsRed)
{
    auto rack = std::make_unique<TRack>();
    rack->HeightHE = 10;
    // A fills units 5 and 6 and B sits in unit 6, so the two conflict there.
    AddPanel(rack.get(), u"A"_s, 5, 0, pkBlank, 2);
    AddPanel(rack.get(), u"B"_s, 6, 0, pkBlank, 1);
    const QRectF area = LTRB(0, 0, 600, 1000);
    const QImage img = Paint(600, 1000, [&](TCanvas& c) { DrawRack(c, area, rack.get(), false); });
    const TRackLayout l = RackLayout(area, rack.get(), false);
    const double left = l.Frame.left();
    const double y = l.Frame.bottom() - 4.5 * l.U; // inside unit 5, only A's frame
    const double half = std::max(1.5, 0.08 * l.U) / 2;
    // The stroke is centred on the frame's edge: its first fully covered column is the edge minus
    // half the width, rounded up.
    EXPECT_EQ(img.pixel(static_cast<int>(std::ceil(left - half)), static_cast<int>(y)),
              0xFFFF2020u);
    // A device without conflict has no red frame.
    rack->DeleteChild(rack->Child(1));
    const QImage ok = Paint(600, 1000, [&](TCanvas& c) { DrawRack(c, area, rack.get(), false); });
    EXPECT_NE(ok.pixel(static_cast<int>(std::ceil(left - half)), static_cast<int>(y)), 0xFFFF2020u);
}

TEST(Pixels, PlanMarkerDiscRingAndHalo)
{
    const QImage img = Paint(200, 200, [](TCanvas& c) {
        DrawPlanMarker(c, QPointF(100, 100), 0xFFD62828, QString(), true, 20, 12);
    });
    EXPECT_EQ(img.pixel(100, 100), 0xFFD62828u);
    EXPECT_EQ(img.pixel(117, 100), 0xFFFFFFFFu) << "white ring";
    const QColor outline(img.pixel(100, 80));
    EXPECT_LT(outline.red(), 0x40) << "outline";
    EXPECT_LT(outline.green(), 0x40);
    const QColor halo(img.pixel(130, 100));
    EXPECT_EQ(halo.red(), 255);
    // An alpha of 0x70 over white takes blue from 255 down to about 143 and leaves red at 255.
    EXPECT_LT(halo.blue(), 200) << "orange halo over white";
    EXPECT_EQ(img.pixel(160, 100), 0xFFFFFFFFu);
}

TEST(Pixels, FloorPageMarkerOnThePlan)
{
    TSiteFixture s;
    TPatchPanel* p = AddPanel(s.Rack, u"V1"_s, 1, 24);
    p->Port(0)->PlanFloor = s.Floor->Id;
    p->Port(0)->PlanX = 0.5f;
    p->Port(0)->PlanY = 0.5f;
    p->Port(0)->Color = u"Grün"_s;
    // The image has the proportions of the plan area, 277 × 160 mm from (10, 38), so it fills the
    // area without margins and the outlet at one half lands on (148.5, 118).
    s.Floor->SetPlan(EncodedImage(277, 160, 0xFFE0E0E0), u".png"_s);
    const QRectF page = LTRB(0, 0, 1754, 1240);
    const QImage img =
        Paint(1754, 1240, [&](TCanvas& c) { DrawFloorPage(c, page, s.Floor, u"Seite 1 / 1"_s); });
    const TPageMap m = PageMap(page);
    const QPointF centre = MapPoint(m, 10 + 277 / 2.0, 38 + 80);
    EXPECT_EQ(At(img, centre.x(), centre.y()), 0xFF2E9E3Eu);
    const QPointF plan = MapPoint(m, 40, 60);
    EXPECT_EQ(At(img, plan.x(), plan.y()), 0xFFE0E0E0u) << "the plan image";
}
