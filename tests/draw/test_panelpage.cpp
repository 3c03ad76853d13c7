// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/panelpage.h"
#include "draw/recordcanvas.h"
#include "../common/sitebuilder.h"
#include "../common/expectrect.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// At 297 × 210 PageMap gives scale 1 and no offset, so the expected numbers below are millimetres
// on the sheet.
const QRectF kMM = LTRB(0, 0, 297, 210);
// Millimetres per point, with 72 points to the inch: 7 pt become 2.47 mm.
const double kPt = 25.4 / 72;

class PanelPageTest : public ::testing::Test {
protected:
    // The type library outlives a single test, so without this a device type added by one test
    // would still be there for the next.
    void TearDown() override { TypeLibrary().Clear(); }
};

} // namespace

// The set across the page is 277 mm wide, one of two tables side by side 136.5 mm; each
// column shows the port field of its position.
TEST(PortTableColumns, WideAndNarrowSetTitlesWidthsAndFieldOrder)
{
    // Two narrow tables and the gap between them fill the page width: 136.5 + 4 + 136.5 = 277. The
    // second table therefore starts at 10 + 136.5 + 4 = 150.5.
    const struct {
        const std::vector<TColDef>& Columns;
        double Width;
        QStringList Titles;
    } sets[] = {
        {PortTableColumns(),
         277,
         {u"Nr."_s, u"Bezeichnung"_s, u"Ziel / Dose"_s, u"Gegenstelle (Switch/Port)"_s, u"Kabel"_s,
          u"Farbe"_s, u"VLAN"_s, u"Bemerkung"_s}},
        {NarrowPortTableColumns(),
         136.5,
         {u"Nr."_s, u"Bezeichnung"_s, u"Ziel / Dose"_s, u"Gegenstelle"_s, u"Kabel"_s, u"Farbe"_s}},
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(testing::Message() << "the set of " << set.Width << " mm");
        double sum = 0;
        QStringList titles;
        for (const TColDef& c : set.Columns) {
            sum += c.W;
            titles << c.Title;
            // The title has just been appended, so size − 1 is this column's index. The narrow set
            // is thus the first six fields, without VLAN and Bemerkung.
            EXPECT_EQ(c.Field, titles.size() - 1);
        }
        EXPECT_NEAR(sum, set.Width, 1e-4);
        EXPECT_EQ(titles, set.Titles);
    }
}

TEST(PortFieldText, FieldsByNumber)
{
    TPort p;
    p.Number = 17;
    p.Caption = u"c"_s;
    p.Target = u"t"_s;
    p.Remote = u"r"_s;
    p.CableType = u"Cat6"_s;
    p.Color = u"Rot"_s;
    p.VLAN = u"10"_s;
    p.Notes = u"n"_s;
    // The index is the number a column carries in Field. 8, 9 and −1 name no field and give an
    // empty text.
    const QStringList expected = {u"17"_s,  u"c"_s,  u"t"_s, u"r"_s,    u"Cat6"_s,
                                  u"Rot"_s, u"10"_s, u"n"_s, QString(), QString()};
    for (int f = 0; f < 10; ++f)
        EXPECT_EQ(PortFieldText(&p, f), expected[f]) << f;
    EXPECT_EQ(PortFieldText(&p, -1), QString());
}

// The expected counts fit a lower limit of 199 mm with one row taken by the heading: from 73, 126
// / 4.6 = 27.4, so 27 rows, 26 of them for ports. From 198 not even one row fits, but the result
// stays at 1.
TEST(RowsThatFit, TruncatesAndKeepsOne)
{
    // 111 / 3.7 is 30 in exact arithmetic; with the single-precision row height it stays below.
    EXPECT_EQ(RowsThatFit(73, 4.6f), 26);
    EXPECT_EQ(RowsThatFit(73, 3.7f), 33);
    EXPECT_EQ(RowsThatFit(88, 3.7f), 28);
    EXPECT_EQ(RowsThatFit(106, 3.7f), 24);
    EXPECT_EQ(RowsThatFit(39, 3.7f), 42);
    EXPECT_EQ(RowsThatFit(198, 4.6f), 1);
}

TEST_F(PanelPageTest, PictureHeights)
{
    // Without a front picture the heights match 14 mm plus 15 mm for each row of ports, capped at
    // 62: two rows give 44, four would give 74. 36 ports in one unit already count as two rows.
    // Devices without ports get 18.
    struct Case {
        int Ports;
        TPanelKind Kind;
        int HE;
        double H;
    } cases[] = {
        {24, pkCopper, 1, 29}, {48, pkCopper, 2, 44}, {96, pkCopper, 4, 62},
        {36, pkCopper, 1, 44}, {0, pkBlank, 1, 18},   {12, pkCableMgmt, 1, 18},
    };
    for (const Case& c : cases) {
        auto p = MakePanel(c.Ports, c.Kind, c.HE);
        EXPECT_NEAR(PanelPictureHeight(p.get()), c.H, 1e-5) << c.Ports;
    }
    // With a front picture: from the front's true height, between 10 and 62 mm.
    TDeviceType* t = AddImageType(EncodedImage(480, 44, 0xFF000000));
    // The true height shrinks by the factor that brings the 482.6 mm wide front to 277 mm: 43.65
    // becomes 25.05 and 88.1 becomes 50.57, while four units run into the limit of 62.
    for (const auto& [he, h] : {std::pair{1, 43.65 * 277 / 482.6}, std::pair{2, 88.1 * 277 / 482.6},
                                std::pair{4, 62.0}}) {
        auto p = MakePanel(0, pkBlank, he);
        p->TypeId = t->Id;
        EXPECT_NEAR(PanelPictureHeight(p.get()), h, 1e-3) << he;
    }
    auto ten = MakePanel(0, pkBlank, 1, rw10);
    ten->TypeId = t->Id;
    EXPECT_NEAR(PanelPictureHeight(ten.get()), 25.05, 0.005)
        << "the 277/482.6 factor also for 10\"";
}

TEST_F(PanelPageTest, PortPageLayouts)
{
    // Top is 39 plus the picture's height plus 5, so a 29 mm picture gives 73; a later sub-page
    // has no picture and starts at 39. The row height is the space down to 199 divided by the port
    // rows plus the heading, at most 4.6: 26 rows from 88 give 111 / 27 = 4.11. A single table of
    // 30 would get 111 / 31 = 3.58, below the 3.7 used above, so it becomes two of 15.
    struct Case {
        const char* Name;
        int Ports, HE, SubPage;
        int First, Count, Columns, Rows;
        double Top, RowH;
    } cases[] = {
        {"24 one row", 24, 1, 0, 0, 24, 1, 24, 73, 4.6},
        {"24 no page 1", 24, 1, 1, 24, 0, 1, 0, 39, 0},
        {"26 squeezed single table", 26, 1, 0, 0, 26, 1, 26, 88, 111.0 / 27},
        {"30 two tables of 15", 30, 1, 0, 0, 30, 2, 15, 88, 4.6},
        {"48 two rows", 48, 2, 0, 0, 48, 2, 24, 88, 111.0 / 25},
        {"96 page 0", 96, 4, 0, 0, 48, 2, 24, 106, 93.0 / 25},
        {"96 page 1", 96, 4, 1, 48, 48, 2, 24, 39, 4.6},
        {"96 page 2", 96, 4, 2, 96, 0, 1, 0, 39, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto p = MakePanel(c.Ports, pkCopper, c.HE);
        const TPortPageLayout l = PortPageLayout(p.get(), c.SubPage);
        EXPECT_EQ(l.Count, c.Count);
        // Count 0 alone marks a sub-page past the last port, so the other fields are not compared
        // there.
        if (c.Count == 0)
            continue;
        EXPECT_EQ(l.First, c.First);
        EXPECT_EQ(l.Columns, c.Columns);
        EXPECT_EQ(l.Rows, c.Rows);
        EXPECT_NEAR(l.Top, c.Top, 1e-5);
        EXPECT_NEAR(l.RowH, c.RowH, 1e-5);
    }
    // A 54-port switch (two double rows of 27) fits one page in two tables.
    auto sw = MakePanel(54, pkSwitch, 1);
    // 27 rows and the heading share the 111 mm below 88, which gives 3.96 mm each, still above
    // 3.7.
    const TPortPageLayout l = PortPageLayout(sw.get(), 0);
    EXPECT_EQ(l.Count, 54);
    EXPECT_EQ(l.Columns, 2);
    EXPECT_EQ(l.Rows, 27);
    EXPECT_NEAR(l.RowH, 111.0 / 28, 1e-5);
}

TEST_F(PanelPageTest, PageCounts)
{
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {24, 1}, {48, 1}, {72, 2}, {96, 2}};
    for (const auto& [ports, pages] : cases) {
        auto p = MakePanel(ports);
        EXPECT_EQ(PanelPageCount(p.get()), pages) << ports;
    }
    // The temporary panel lives until the end of the full expression, so the raw pointer is good
    // for the call.
    EXPECT_EQ(PanelPageCount(MakePanel(24, pkBlank).get()), 1);
    EXPECT_EQ(PanelPageCount(MakePanel(24, pkCableMgmt).get()), 1);
}

TEST(DrawPortTable, CellsSwatchesStripesAndLines)
{
    auto p = MakePanel(4);
    p->Port(0)->Color = u"Grün"_s;
    p->Port(1)->Color = u"Lila"_s;
    p->Port(2)->Caption = u"A-3"_s;
    const TPageMap m = PageMap(kMM);
    TRecordCanvas rc;
    // Draws ports 0 to 3 inclusive with the left edge at 150.5, the top at 60 and rows of 5: the
    // heading takes 60 to 65 and four rows reach down to 85.
    DrawPortTable(rc, m, p.get(), NarrowPortTableColumns(), 0, 3, 150.5, 60, 5);

    ASSERT_GE(rc.Ops.size(), 1u);
    EXPECT_EQ(rc.Ops[0].Color, 0xFF1F3B5Cu);
    ExpectRect(rc.Ops[0].Rect, 150.5, 60, 287, 65);
    const TDrawOp* title = rc.FindText(u"Ziel / Dose"_s);
    ASSERT_NE(title, nullptr);
    ExpectRect(title->Rect, 150.5 + 35 + 1, 60, 150.5 + 71 - 0.5, 65);
    EXPECT_NEAR(title->Size, 6.5 * kPt, 1e-4);
    EXPECT_TRUE(title->Bold);

    // Port numbers centred and bold in the first column; text size min(7, 1.55 × 5) pt.
    const TDrawOp* nr = rc.FindText(u"3"_s);
    ASSERT_NE(nr, nullptr);
    // One millimetre is kept on both sides, unlike the 0.5 mm on the right of the caption cell, so
    // the box's centre 154.5 is also the middle of the 8 mm column.
    ExpectRect(nr->Rect, 151.5, 75, 157.5, 80);
    EXPECT_TRUE(nr->Bold);
    EXPECT_EQ(nr->HAlign, TTextAlign::Center);
    EXPECT_NEAR(nr->Size, 7 * kPt, 1e-4);

    // Colour column (left edge 150.5 + 116 = 266.5): a green swatch, then the word.
    const auto green = rc.Select([](const TDrawOp& op) { return op.Color == 0xFF2E9E3E; });
    ASSERT_EQ(green.size(), 1u);
    ExpectRect(green[0].Rect, 267.5, 66, 270.5, 69);
    EXPECT_NEAR(green[0].Radius, 0.4, 1e-6);
    const auto swatchFrames = rc.Select([](const TDrawOp& op) { return op.Color == 0xFF707070; });
    ASSERT_EQ(swatchFrames.size(), 1u) << "no swatch for an unknown colour";
    EXPECT_NEAR(swatchFrames[0].Thickness, 0.15, 1e-6);
    const TDrawOp* word = rc.FindText(u"Grün"_s);
    ASSERT_NE(word, nullptr);
    ExpectRect(word->Rect, 271.5, 65, 286.5, 70);
    const TDrawOp* lila = rc.FindText(u"Lila"_s);
    ASSERT_NE(lila, nullptr);
    // Without a swatch the word still starts 5 mm into the column, in line with the row that has
    // one.
    ExpectRect(lila->Rect, 271.5, 70, 286.5, 75);

    const TDrawOp* caption = rc.FindText(u"A-3"_s);
    ASSERT_NE(caption, nullptr);
    ExpectRect(caption->Rect, 159.5, 75, 185, 80);
    EXPECT_FALSE(caption->Bold);

    // Of the four rows the second and the fourth are shaded, so the first stripe lies at 70 to 75.
    const auto stripes = rc.Select([](const TDrawOp& op) { return op.Color == 0xFFF3F6FA; });
    ASSERT_EQ(stripes.size(), 2u);
    ExpectRect(stripes[0].Rect, 150.5, 70, 287, 75);
    const auto grid = rc.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::Line && op.Color == 0xFFD0D4DA; });
    // One horizontal line for each of the four rows, then five verticals between six columns;
    // index 4 is thus the first vertical, at 150.5 + 8.
    ASSERT_EQ(grid.size(), 4u + 5u);
    const TDrawOp& vertical = grid[4];
    EXPECT_NEAR(vertical.P1.x(), 158.5, 1e-4);
    EXPECT_NEAR(vertical.P1.y(), 65, 1e-4);
    EXPECT_NEAR(vertical.P2.y(), 85, 1e-4);
    // The frame comes last so that stripes and grid lines do not cover it.
    const TDrawOp& last = rc.Ops.back();
    EXPECT_EQ(last.Kind, TDrawOp::StrokeRect);
    EXPECT_EQ(last.Color, 0xFF707880u);
    ExpectRect(last.Rect, 150.5, 60, 287, 85);
}

TEST(DrawPortTable, SmallRowsShrinkTheText)
{
    auto p = MakePanel(2);
    TRecordCanvas rc;
    DrawPortTable(rc, PageMap(kMM), p.get(), PortTableColumns(), 0, 1, 10, 39, 3.72);
    const TDrawOp* nr = rc.FindText(u"2"_s);
    ASSERT_NE(nr, nullptr);
    // 1.55 × 3.72 = 5.77 pt is below the limit of 7, so here the row height decides the size.
    EXPECT_NEAR(nr->Size, 1.55 * 3.72 * kPt, 1e-4);
}

TEST_F(PanelPageTest, FirstPageHasPictureAndTables)
{
    TSiteFixture s;
    TPatchPanel* p = AddPanel(s.Rack, u"PP-48"_s, 10, 48, pkCopper, 2);
    p->Notes = u"Nachgerüstet 2023"_s;
    // This one port with a target is what the "1 von 48" below counts.
    p->Port(0)->Target = u"Büro 1"_s;
    TRecordCanvas rc;
    DrawPanelPage(rc, kMM, p, 0, u"Seite 1 / 1"_s);

    EXPECT_NE(rc.FindText(u"Patchpanel Kupfer (RJ45): PP-48"_s), nullptr);
    const QStringList texts = rc.Texts();
    for (const QString& t : {u"Schrank"_s, u"R1"_s, u"Position"_s, u"HE 10-11 (2 HE)"_s,
                             u"Breite / Typ"_s, u"19\" Kupfer"_s, u"1 von 48"_s})
        EXPECT_TRUE(texts.contains(t)) << t.toStdString();
    // Picture 44 mm high from y = 39 with caption labels, the notes right under it.
    const auto ears = rc.Select([](const TDrawOp& op) { return op.Color == 0xFF8C9096; });
    ASSERT_EQ(ears.size(), 2u);
    ExpectRect(ears[0].Rect, 10, 39, 10 + 277 * 16 / 482.6, 83);
    EXPECT_EQ(rc.Select([](const TDrawOp& op) { return op.Color == 0xFFF8F8F0; }).size(), 48u);
    const TDrawOp* notes = rc.FindText(u"Bemerkung: Nachgerüstet 2023"_s);
    ASSERT_NE(notes, nullptr);
    // The notes fit into the 5 mm between the picture's lower edge at 83 and the tables at 88.
    ExpectRect(notes->Rect, 10, 83.5, 287, 87.5);
    // Two narrow tables at 88 mm: ports 1–24 at x = 10, 25–48 at x = 150.5.
    const auto heads =
        rc.Select([](const TDrawOp& op) { return op.Kind == TDrawOp::Text && op.Str == u"Nr."_s; });
    ASSERT_EQ(heads.size(), 2u);
    ExpectRect(heads[0].Rect, 11, 88, 17.5, 88 + 111.0 / 25);
    ExpectRect(heads[1].Rect, 151.5, 88, 158, 88 + 111.0 / 25);
    // The bold filter narrows the match to the number cell, so a plain 25 elsewhere on the page
    // would not count. Port 25 opens the second table, one row height below its top.
    const auto n25 = rc.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::Text && op.Str == u"25"_s && op.Bold; });
    ASSERT_EQ(n25.size(), 1u);
    EXPECT_NEAR(n25[0].Rect.left(), 151.5, 1e-3);
    EXPECT_NEAR(n25[0].Rect.top(), 88 + 111.0 / 25, 1e-3);
    EXPECT_EQ(rc.FindText(u"Gegenstelle (Switch/Port)"_s), nullptr);
    EXPECT_NE(rc.FindText(u"Rangiro – Werk / Halle 1 / EG / Technik / R1 / PP-48"_s), nullptr);
}

TEST_F(PanelPageTest, ContinuationPageHasNoPicture)
{
    TSiteFixture s;
    TPatchPanel* p = AddPanel(s.Rack, u"PP-96"_s, 10, 96, pkCopper, 4);
    TRecordCanvas rc;
    // The sub-page counts from 0, so 1 is this device's second page; the page text is passed in
    // separately and need not agree with it.
    DrawPanelPage(rc, kMM, p, 1, u"Seite 3 / 3"_s);
    EXPECT_NE(rc.FindText(u"Patchpanel Kupfer (RJ45): PP-96 (Fortsetzung)"_s), nullptr);
    EXPECT_TRUE(rc.Select([](const TDrawOp& op) { return op.Color == 0xFF8C9096; }).empty());
    const auto heads =
        rc.Select([](const TDrawOp& op) { return op.Kind == TDrawOp::Text && op.Str == u"Nr."_s; });
    ASSERT_EQ(heads.size(), 2u);
    ExpectRect(heads[0].Rect, 11, 39, 17.5, 43.6);
    const auto firstNr = rc.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::Text && op.Bold && op.Str == u"49"_s; });
    ASSERT_EQ(firstNr.size(), 1u);
    EXPECT_NEAR(firstNr[0].Rect.top(), 43.6, 1e-3);
    // Port 48 closes the first page and must not be repeated here.
    EXPECT_EQ(rc.Select([](const TDrawOp& op) {
                    return op.Kind == TDrawOp::Text && op.Bold && op.Str == u"48"_s;
                }).size(),
              0u);
}

TEST_F(PanelPageTest, SingleTableAndPortlessDevice)
{
    auto p = MakePanel(24);
    TRecordCanvas rc;
    DrawPanelPage(rc, kMM, p.get(), 0, u"Seite 1 / 1"_s);
    const TDrawOp* head = rc.FindText(u"Gegenstelle (Switch/Port)"_s);
    ASSERT_NE(head, nullptr);
    EXPECT_NEAR(head->Rect.top(), 73, 1e-3);
    EXPECT_NEAR(head->Rect.height(), 4.6, 1e-3);
    EXPECT_EQ(rc.FindText(u"Schrank"_s) != nullptr, true);
    EXPECT_TRUE(rc.Texts().contains(u"-"_s)) << "no rack: Schrank shows a dash";

    auto blank = MakePanel(0, pkBlank);
    blank->Name = u"Blende"_s;
    // The canvas keeps adding to its list, so the first page has to go before the blank's page is
    // checked.
    rc.Clear();
    DrawPanelPage(rc, kMM, blank.get(), 0, u"Seite 1 / 1"_s);
    EXPECT_NE(rc.FindText(u"Blindblende: Blende"_s), nullptr);
    EXPECT_EQ(rc.FindText(u"Nr."_s), nullptr);
    const auto ears = rc.Select([](const TDrawOp& op) { return op.Color == 0xFF8C9096; });
    ASSERT_EQ(ears.size(), 2u);
    EXPECT_NEAR(ears[0].Rect.bottom(), 39 + 18, 1e-3);
    EXPECT_TRUE(rc.Texts().contains(u"0 von 0"_s));
}
