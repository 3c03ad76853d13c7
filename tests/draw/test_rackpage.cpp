// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/pageframe.h"
#include "draw/rackpage.h"
#include "draw/rackview.h"
#include "draw/recordcanvas.h"
#include "../common/sitebuilder.h"
#include "../common/expectrect.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the printed rack page by drawing it on a TRecordCanvas and searching the recorded
// operations by text, colour or position. Each test fills a TSiteFixture first and then calls
// DrawRackPage, since the page shows the rack as it is at that moment. Coordinates are millimetres
// on a landscape A4 sheet, while font sizes are given in points and converted with kPt. The
// expected positions fix the page grid: an information row at the top, the elevation on the left
// and the device list on the right from x = 120.
const QRectF kMM = LTRB(0, 0, 297, 210);
const double kPt = 25.4 / 72;

// The value drawn under an information row label.
QString InfoValue(const TRecordCanvas& rc, const QString& label)
{
    // Writing the bound as i + 1 < size keeps the look at the following operation in range and
    // also works for an empty list, where size() − 1 would wrap around.
    for (size_t i = 0; i + 1 < rc.Ops.size(); ++i)
        if (rc.Ops[i].Kind == TDrawOp::Text && rc.Ops[i].Str == label &&
            std::abs(rc.Ops[i].Rect.top() - 24.6) < 1e-3) {
            // A value is recorded directly after its label, 3.6 mm lower. Empty text records no
            // operation, so a blank value shows up as some other operation in that place.
            const TDrawOp& next = rc.Ops[i + 1];
            if (next.Kind == TDrawOp::Text && std::abs(next.Rect.top() - 28.2) < 1e-3)
                return next.Str;
            return QString(); // blank value
        }
    // Differs from the empty string on purpose: a missing label must not pass as a blank value.
    return u"<no label>"_s;
}

} // namespace

TEST(RackPage, HeaderInfoRowElevationAndFooter)
{
    TSiteFixture s;
    s.Rack->Manufacturer = u"Beispiel 800x1000"_s;
    TPatchPanel* a = AddPanel(s.Rack, u"PP1"_s, 40, 24);
    // A port counts as used through its target or its caption alone, which gives 2 used ports
    // here, out of 24 + 12 = 36.
    a->Port(0)->Target = u"Dose 1"_s;
    a->Port(1)->Caption = u"X"_s;
    AddPanel(s.Rack, u"SW1"_s, 38, 12, pkSwitch);
    AddPanel(s.Rack, u"Blende"_s, 37, 0, pkBlank, 1);
    TRecordCanvas rc;
    DrawRackPage(rc, kMM, s.Rack, u"Seite 1 / 1"_s);

    ASSERT_FALSE(rc.Ops.empty());
    // The white sheet must come first, or it would cover what was drawn before it.
    EXPECT_EQ(rc.Ops[0].Color, 0xFFFFFFFFu);
    ExpectRect(rc.Ops[0].Rect, 0, 0, 297, 210);
    EXPECT_NE(rc.FindText(u"Netzwerkschrank: R1"_s), nullptr);
    EXPECT_EQ(InfoValue(rc, u"Gebäude"_s), u"Halle 1"_s);
    EXPECT_EQ(InfoValue(rc, u"Etage"_s), u"EG"_s);
    EXPECT_EQ(InfoValue(rc, u"Raum"_s), u"Technik"_s);
    EXPECT_EQ(InfoValue(rc, u"Breite / Höhe"_s), u"19\" / 42 HE"_s);
    EXPECT_EQ(InfoValue(rc, u"Belegte HE"_s), u"3 von 42"_s);
    EXPECT_EQ(InfoValue(rc, u"Hersteller / Typ"_s), u"Beispiel 800x1000"_s);
    EXPECT_EQ(InfoValue(rc, u"Ports belegt"_s), u"2 von 36"_s) << "the blank plate does not count";

    // The elevation in print mode in (10, 39) – (115, 198).
    const TRackLayout l = RackLayout(LTRB(10, 39, 115, 198), s.Rack, true);
    // The 42 units share 94% of the 159 mm height, about 3.56 mm each; a rail is 6% of the 105 mm
    // width, so 6.3 mm.
    EXPECT_NEAR(l.U, 0.94 * 159 / 42, 1e-4);
    EXPECT_NEAR(l.Rail, 6.3, 1e-4);
    const auto frames = rc.Select([](const TDrawOp& op) { return op.Color == 0xFF17181A; });
    // Exactly one operation has the frame colour, so the page draws the elevation once, in the
    // same place that RackLayout computes for it.
    ASSERT_EQ(frames.size(), 1u);
    ExpectRect(frames[0].Rect, l.Frame.left(), l.Frame.top(), l.Frame.right(), l.Frame.bottom());

    EXPECT_NE(rc.FindText(u"Rangiro – Werk / Halle 1 / EG / Technik / R1"_s), nullptr);
    // The print time changes from run to run, so only the text before it is compared.
    EXPECT_TRUE(rc.Texts().last().startsWith(u"Seite 1 / 1   Gedruckt: "_s));
}

TEST(RackPage, DeviceListRowsCellsAndStripes)
{
    TSiteFixture s;
    s.Rack->Notes = u"Schlüssel beim Hausmeister"_s;
    TPatchPanel* pp = AddPanel(s.Rack, u"PP1"_s, 40, 24, pkCopper, 2);
    pp->Notes = u"Reserve"_s;
    // A remote end alone also marks a port as used, hence the "1" expected in the used column.
    pp->Port(3)->Remote = u"SW1/4"_s;
    AddPanel(s.Rack, u"Blende"_s, 30, 0, pkBlank);
    AddPanel(s.Rack, u"B"_s, 20, 8);
    AddPanel(s.Rack, u"C"_s, 20, 8); // overlaps B
    TRecordCanvas rc;
    DrawRackPage(rc, kMM, s.Rack, u"Seite 1 / 1"_s);

    // Titles in the blue title row.
    const char16_t* titles[] = {u"HE", u"Bezeichnung", u"Typ", u"Ports", u"Belegt", u"Bemerkung"};
    const double lefts[] = {120, 138, 180, 206, 221, 236};
    // Titles start 1 mm inside their column and run to the start of the next one; the last ends at
    // the list edge, 287.
    for (int i = 0; i < 6; ++i) {
        const TDrawOp* t = rc.FindText(QString::fromUtf16(titles[i]));
        ASSERT_NE(t, nullptr);
        ExpectRect(t->Rect, lefts[i] + 1, 39, i < 5 ? lefts[i + 1] : 287, 43.6);
        EXPECT_TRUE(t->Bold);
        EXPECT_NEAR(t->Size, 7 * kPt, 1e-4);
    }
    // Row 0: PP1 at 43.6 … 48.2 mm.
    const TDrawOp* he = rc.FindText(u"HE 40-41"_s);
    ASSERT_NE(he, nullptr);
    // Normal cells stop 0.5 mm before the next column: the first column spans 120 to 138, so its
    // text spans 121 to 137.5.
    ExpectRect(he->Rect, 121, 43.6, 137.5, 48.2);
    EXPECT_FALSE(he->Bold);
    EXPECT_NE(rc.FindText(u"19\" Kupfer"_s), nullptr);
    // Found by position instead of text, because a "1" is also the number of a unit in the
    // elevation.
    const auto used = rc.Select([](const TDrawOp& op) {
        return op.Kind == TDrawOp::Text && std::abs(op.Rect.left() - 222) < 1e-3 &&
               std::abs(op.Rect.top() - 43.6) < 1e-3;
    });
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].Str, u"1"_s);
    ExpectRect(used[0].Rect, 222, 43.6, 235.5, 48.2);
    EXPECT_NE(rc.FindText(u"Reserve"_s), nullptr);
    // A device without ports shows "-" twice.
    const auto dashes = rc.Select([](const TDrawOp& op) {
        return op.Kind == TDrawOp::Text && op.Str == u"-"_s && op.Rect.top() > 48;
    });
    ASSERT_EQ(dashes.size(), 2u);
    EXPECT_NEAR(dashes[0].Rect.top(), 48.2, 1e-3);
    // Conflicting devices: HE text with " !", red and bold, reaching to the column edge.
    const auto red = rc.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::Text && op.Color == 0xFFD00000; });
    ASSERT_EQ(red.size(), 2u);
    EXPECT_EQ(red[0].Str, u"HE 20 !"_s);
    EXPECT_TRUE(red[0].Bold);
    // The title takes the first 4.6 mm and rows 0 and 1 the next two, so row 2 starts at 39 + 3 ×
    // 4.6 = 52.8.
    ExpectRect(red[0].Rect, 121, 39 + 3 * 4.6, 138, 39 + 4 * 4.6);
    // Odd rows striped, a rule under every row, the whole list framed.
    const auto stripes = rc.Select([](const TDrawOp& op) {
        return op.Kind == TDrawOp::FillRect && op.Color == 0xFFF3F6FA && op.Rect.left() >= 119;
    });
    ASSERT_EQ(stripes.size(), 2u);
    ExpectRect(stripes[0].Rect, 120, 39 + 2 * 4.6, 287, 39 + 3 * 4.6);
    const auto rules = rc.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::Line && op.Color == 0xFFD0D4DA; });
    EXPECT_EQ(rules.size(), 4u);
    const auto outline = rc.Select([](const TDrawOp& op) { return op.Color == 0xFF707880; });
    ASSERT_EQ(outline.size(), 1u);
    // Five row heights: the title plus four devices, ending at 39 + 23 = 62. The notes begin 2 mm
    // below that.
    ExpectRect(outline[0].Rect, 120, 39, 287, 39 + 5 * 4.6);
    // Rack notes under the list, wrapped and top-aligned.
    const TDrawOp* notes = rc.FindText(u"Bemerkung: Schlüssel beim Hausmeister"_s);
    ASSERT_NE(notes, nullptr);
    ExpectRect(notes->Rect, 120, 39 + 5 * 4.6 + 2, 287, 39 + 5 * 4.6 + 12);
    EXPECT_TRUE(notes->Wrap);
    EXPECT_EQ(notes->VAlign, TTextAlign::Leading);
    // The conflict also shows in the elevation.
    EXPECT_EQ(rc.Select([](const TDrawOp& op) { return op.Color == 0xFFFF2020; }).size(), 2u);
}

// The title and N rows share at most 160 mm, so the height is the smaller of 4.6 and 160 / (N +
// 1). With 33 devices 160 / 34 = 4.71 is still above the limit; with 34 it drops to 4.57. The font
// is the smaller of 7 pt and 1.6 times the row height, so it shrinks later than the rows: 34
// devices give 7.31 and stay at 7, while 40 give 6.24.
TEST(RackPage, RowHeightShrinksForManyDevices)
{
    struct Case {
        int N;
        double V, FontPt;
    } cases[] = {{0, 4.6, 7},
                 {10, 4.6, 7},
                 {33, 4.6, 7},
                 {34, 160.0 / 35, 7},
                 {40, 160.0 / 41, 1.6 * 160.0 / 41}};
    for (const Case& c : cases) {
        EXPECT_NEAR(RackListRowHeight(c.N), c.V, 1e-6) << c.N;
        TSiteFixture s;
        for (int i = 0; i < c.N; ++i)
            AddPanel(s.Rack, u"D%1"_s.arg(i), 42 - i, 0, pkBlank);
        TRecordCanvas rc;
        DrawRackPage(rc, kMM, s.Rack, u"Seite 1 / 1"_s);
        const TDrawOp* title = rc.FindText(u"Bezeichnung"_s);
        ASSERT_NE(title, nullptr);
        EXPECT_NEAR(title->Rect.height(), c.V, 1e-4) << c.N;
        EXPECT_NEAR(title->Size, c.FontPt * kPt, 1e-4) << c.N;
        const auto outline = rc.Select([](const TDrawOp& op) { return op.Color == 0xFF707880; });
        ASSERT_EQ(outline.size(), 1u);
        // The list starts at 39 and may use 160 mm, so it must end by 199.
        EXPECT_LE(outline[0].Rect.bottom(), 199 + 1e-4);
    }
    EXPECT_NEAR(RackListRowHeight(40), 3.90, 0.005);
    EXPECT_NEAR(1.6 * RackListRowHeight(40), 6.24, 0.005);
}

TEST(RackPage, RackDirectlyUnderBuildingShowsDashes)
{
    TSiteFixture s;
    // The rack has no floor or room above it, and those values become dashes. An unset
    // manufacturer stays blank instead.
    TRack* r = AddNode<TRack>(s.Building, u"R9"_s);
    TRecordCanvas rc;
    DrawRackPage(rc, kMM, r, u"Seite 1 / 1"_s);
    EXPECT_EQ(InfoValue(rc, u"Gebäude"_s), u"Halle 1"_s);
    EXPECT_EQ(InfoValue(rc, u"Etage"_s), u"-"_s);
    EXPECT_EQ(InfoValue(rc, u"Raum"_s), u"-"_s);
    EXPECT_EQ(InfoValue(rc, u"Ports belegt"_s), u"0 von 0"_s);
    EXPECT_EQ(InfoValue(rc, u"Hersteller / Typ"_s), QString());
}
