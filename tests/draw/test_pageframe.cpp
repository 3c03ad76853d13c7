// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/pageframe.h"
#include "draw/recordcanvas.h"
#include "../common/expectrect.h"

#include <QDate>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Scale 1, no offset: canvas units are millimetres.
const QRectF kMM = LTRB(0, 0, 297, 210);

} // namespace

// The smaller of width / 297 and height / 210 becomes the scale, so the sheet fills one axis and
// is centred on the other. For the 297 × 1000 rectangle the width gives 1 and the height 4.76; at
// scale 1 the 790 left over split into 395 above and below, added to the rectangle's own top of
// 50.
TEST(PageMap, FitsTheSheetCentredWithEqualScale)
{
    struct Case {
        QRectF R;
        double Scale, OX, OY;
    } cases[] = {
        {LTRB(0, 0, 1754, 1240), 1240.0 / 210, (1754 - 297 * 1240.0 / 210) / 2, 0},
        {LTRB(0, 0, 3508, 2480), 2480.0 / 210, (3508 - 297 * 2480.0 / 210) / 2, 0},
        {LTRB(0, 0, 4000, 1240), 1240.0 / 210, (4000 - 297 * 1240.0 / 210) / 2, 0},
        {LTRB(100, 50, 397, 1050), 1, 100, 50 + 395},
    };
    for (const Case& c : cases) {
        const TPageMap m = PageMap(c.R);
        EXPECT_NEAR(m.Scale, c.Scale, 1e-4);
        EXPECT_NEAR(m.OffsetX, c.OX, 1e-3);
        EXPECT_NEAR(m.OffsetY, c.OY, 1e-3);
    }
    const TPageMap a4 = PageMap(LTRB(0, 0, 1754, 1240));
    EXPECT_NEAR(a4.Scale, 5.905, 1e-3);
    EXPECT_NEAR(a4.OffsetX, 0.14, 0.01);

    // No Y offset is expected, because on 1754 × 1240 the height limits the scale (5.9048 against
    // 5.9057 from the width) and OffsetY is 0.
    const QRectF r = MapRect(a4, 10, 10, 287, 21);
    ExpectRect(r, 10 * a4.Scale + a4.OffsetX, 10 * a4.Scale, 287 * a4.Scale + a4.OffsetX,
               21 * a4.Scale);
    // A 14 pt title is 4.94 mm high on the sheet at every resolution.
    for (const QRectF& page : {LTRB(0, 0, 1754, 1240), LTRB(0, 0, 3508, 2480), kMM}) {
        const TPageMap m = PageMap(page);
        // Dividing by the scale turns canvas units back into millimetres: 14 × 25.4 / 72 = 4.9389.
        EXPECT_NEAR(MapFont(m, 14) / m.Scale, 4.9389, 1e-3);
        EXPECT_NEAR(MapLen(m, 0.25) / m.Scale, 0.25, 1e-6);
    }
}

TEST(PageFrame, HeaderBandTitleAndDate)
{
    TRecordCanvas rc;
    const TPageMap m = PageMap(kMM);
    DrawPageHeader(rc, m, u"Netzwerkschrank: R1"_s, PageDateText());
    // ASSERT ends the test here, as the indexing below would read past the end of a shorter list.
    // The band comes first because a fill drawn after the texts would cover them.
    ASSERT_EQ(rc.Ops.size(), 3u);
    EXPECT_EQ(rc.Ops[0].Color, 0xFF1F3B5Cu);
    ExpectRect(rc.Ops[0].Rect, 10, 10, 287, 21);
    const TDrawOp& title = rc.Ops[1];
    EXPECT_EQ(title.Str, u"Netzwerkschrank: R1"_s);
    // The title's box ends at 200 and the date's begins at 150, so they share 50 mm; leading and
    // trailing alignment keep short texts apart.
    ExpectRect(title.Rect, 13, 10, 200, 21);
    EXPECT_TRUE(title.Bold);
    EXPECT_EQ(title.HAlign, TTextAlign::Leading);
    EXPECT_EQ(title.Color, 0xFFFFFFFFu);
    EXPECT_NEAR(title.Size, 14 * 25.4 / 72, 1e-4);
    const TDrawOp& right = rc.Ops[2];
    EXPECT_TRUE(
        QRegularExpression(u"^Stand: \\d\\d\\.\\d\\d\\.\\d{4}$"_s).match(right.Str).hasMatch())
        << right.Str.toStdString();
    // mid(7) skips "Stand: ", which is seven characters long.
    EXPECT_EQ(right.Str.mid(7), QDate::currentDate().toString(u"dd.MM.yyyy"_s));
    ExpectRect(right.Rect, 150, 10, 284, 21);
    EXPECT_EQ(right.HAlign, TTextAlign::Trailing);
    EXPECT_FALSE(right.Bold);
    EXPECT_NEAR(right.Size, 9 * 25.4 / 72, 1e-4);
}

TEST(PageFrame, InfoRowColumnsSeparatorsAndBlankValues)
{
    TRecordCanvas rc;
    const TPageMap m = PageMap(kMM);
    DrawInfoRow(rc, m, {u"A"_s, u"B"_s, u"C"_s, u"D"_s},
                {u"eins"_s, QString(), u"drei"_s, u"vier"_s}, 24);
    ASSERT_GE(rc.Ops.size(), 2u);
    EXPECT_EQ(rc.Ops[0].Color, 0xFFF3F6FAu);
    ExpectRect(rc.Ops[0].Rect, 10, 24, 287, 35);
    EXPECT_EQ(rc.Ops[1].Kind, TDrawOp::StrokeRect);
    EXPECT_EQ(rc.Ops[1].Color, 0xFFB0B8C4u);
    EXPECT_FLOAT_EQ(rc.Ops[1].Thickness, 0.25f);
    const auto lines = rc.OfKind(TDrawOp::Line);
    ASSERT_EQ(lines.size(), 3u);
    // Four equal columns of 277 / 4 = 69.25 mm put the separators at 79.25, 148.5 and 217.75; the
    // outer edges belong to the stroked frame.
    EXPECT_NEAR(lines[0].P1.x(), 10 + 277 / 4.0, 1e-3);
    EXPECT_NEAR(lines[2].P1.x(), 10 + 3 * 277 / 4.0, 1e-3);
    EXPECT_NEAR(lines[0].P2.y(), 35, 1e-3);

    const TDrawOp* c = rc.FindText(u"C"_s);
    ASSERT_NE(c, nullptr);
    const double x = 10 + 2 * 277 / 4.0;
    ExpectRect(c->Rect, x + 1.5, 24.6, x + 277 / 4.0 - 1, 28.5);
    EXPECT_EQ(c->Color, 0xFF606060u);
    EXPECT_NEAR(c->Size, 6 * 25.4 / 72, 1e-4);
    const TDrawOp* drei = rc.FindText(u"drei"_s);
    ASSERT_NE(drei, nullptr);
    ExpectRect(drei->Rect, x + 1.5, 28.2, x + 277 / 4.0 - 1, 34.6);
    EXPECT_TRUE(drei->Bold);
    EXPECT_EQ(drei->Color, 0xFF000000u);
    EXPECT_NEAR(drei->Size, 8.5 * 25.4 / 72, 1e-4);
    // The null value of B records no text at all, so its label is followed directly by C. The rest
    // runs column by column, label before value.
    EXPECT_EQ(rc.Texts(),
              (QStringList{u"A"_s, u"eins"_s, u"B"_s, u"C"_s, u"drei"_s, u"D"_s, u"vier"_s}));
}

TEST(PageFrame, FooterRuleAndTexts)
{
    TRecordCanvas rc;
    const TPageMap m = PageMap(kMM);
    DrawPageFooter(rc, m, u"Rangiro – Werk / R1"_s, u"Seite 2 / 5"_s);
    ASSERT_EQ(rc.Ops.size(), 3u);
    EXPECT_EQ(rc.Ops[0].Color, 0xFF909090u);
    EXPECT_NEAR(rc.Ops[0].P1.y(), 201, 1e-4);
    EXPECT_NEAR(rc.Ops[0].P2.x(), 287, 1e-4);
    ExpectRect(rc.Ops[1].Rect, 10, 201.5, 220, 206);
    EXPECT_EQ(rc.Ops[1].HAlign, TTextAlign::Leading);
    ExpectRect(rc.Ops[2].Rect, 200, 201.5, 287, 206);
    EXPECT_EQ(rc.Ops[2].HAlign, TTextAlign::Trailing);
    // The print time changes from run to run, so its form is matched and not its value; three
    // spaces part it from the page text.
    EXPECT_TRUE(
        QRegularExpression(u"^Seite 2 / 5   Gedruckt: \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"_s)
            .match(rc.Ops[2].Str)
            .hasMatch())
        << rc.Ops[2].Str.toStdString();
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(rc.Ops[i].Color, 0xFF606060u);
        EXPECT_NEAR(rc.Ops[i].Size, 7 * 25.4 / 72, 1e-4);
        EXPECT_FALSE(rc.Ops[i].Bold);
    }
}

TEST(PageFrame, NodeNameOrDashAndFooterPath)
{
    EXPECT_EQ(NodeNameOrDash(nullptr), u"-"_s);
    TProject root;
    // The root owns the tree: AddChild takes over the unique_ptr and hands back a plain pointer,
    // which is good as long as root lives.
    auto* site = root.AddChild(std::make_unique<TSite>());
    site->Name = u"Werk"_s;
    auto* b = site->AddChild(std::make_unique<TBuilding>());
    b->Name = u"Halle"_s;
    EXPECT_EQ(NodeNameOrDash(b), u"Halle"_s);
    EXPECT_EQ(PageFooterText(b), u"Rangiro – Werk / Halle"_s);
}
