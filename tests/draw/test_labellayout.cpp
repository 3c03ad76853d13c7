// SPDX-License-Identifier: GPL-3.0-or-later
// Labels on tape and sheets by geometry: every text inside its label at the largest size that
// fits, never below 5 pt, and the sheet's grid and start position.
#include "draw/labellayout.h"
#include "draw/recordcanvas.h"
#include "../common/expectrect.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Lays out labels for tape and for A4 sheets, paints them on a recording canvas and compares the
// recorded rectangles with geometry worked out by hand. MakeLabel builds an input of a given kind
// and length, a layout call measures it, and CheckDrawn paints the result and tests texts, QR code
// and printable area with Inside, which tolerates a small rounding error. Other tests pin exact
// font sizes, tape lengths, grid cells and start positions, and the refusal of impossible formats.
// Rectangles are in points, formats in millimetres.
bool Inside(const QRectF& r, const QRectF& outer, double eps = 1e-6)
{
    return r.left() >= outer.left() - eps && r.top() >= outer.top() - eps &&
           r.right() <= outer.right() + eps && r.bottom() <= outer.bottom() + eps;
}

// Only cable labels get a QR text and the repeat flag, so the callers expect a QR code for that
// kind alone. A port label gets a second line of half the length, but at least one character: 1 /
// 2 gives 0, which is raised to 1.
TLabel MakeLabel(TLabelKind kind, int chars)
{
    TLabel l;
    const QString text(chars, u'W');
    if (kind == lkCable) {
        l.Lines << text;
        l.QrText = text;
        l.Repeat = true;
    } else {
        l.Lines << text;
        if (kind == lkPort)
            l.Lines << QString(std::max(1, chars / 2), u'd');
    }
    return l;
}

// Must stay in ascending order, because the tape test compares each font size with that of the
// shorter text before it.
const int kLengths[] = {1, 4, 12, 30, 60, 100, 150, 170, 250, 600};

// What every laid-out label must satisfy, checked on what DrawLabel paints.
void CheckDrawn(const TLabel& label, const TLabelLayout& l, bool qrExpected)
{
    // Away from zero, so that painting which ignored the origin would land outside the expected
    // box.
    const QPointF origin(10, 20);
    TRecordCanvas c;
    DrawLabel(c, origin, label, l, true);
    const QRectF box(origin, l.Size);
    const QRectF printable = l.Printable.translated(origin);
    EXPECT_TRUE(Inside(printable, box));
    const auto texts = c.OfKind(TDrawOp::Text);
    const auto images = c.OfKind(TDrawOp::Image);
    // A label that does not fit still reports the size it would have needed, which lies below the
    // minimum, and paints nothing at all.
    if (!l.Fits) {
        EXPECT_LT(l.FontSize, kMinLabelFontPt);
        EXPECT_TRUE(texts.empty());
        EXPECT_TRUE(images.empty());
        return;
    }
    EXPECT_GE(l.FontSize, kMinLabelFontPt);
    ASSERT_FALSE(texts.empty());
    const size_t copies = label.Repeat ? 2 : 1;
    // An upper bound only, since a layout may drop the second line when the height is too small
    // for both.
    EXPECT_LE(texts.size(), copies * static_cast<size_t>(label.Lines.size()));
    for (const TDrawOp& t : texts) {
        EXPECT_TRUE(Inside(t.Rect, printable)) << t.Str.size() << " chars";
        EXPECT_FLOAT_EQ(t.Size, l.FontSize);
        EXPECT_LE(c.TextWidth(t.Str, t.Size, t.Bold), t.Rect.width() + 1e-3);
        EXPECT_TRUE(label.Lines.contains(t.Str));
    }
    // Stacked lines share an edge, so the first rectangle is shrunk by a hair to keep rounding
    // from counting as an overlap.
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(texts[i].Rect.adjusted(0, 0, -1e-9, -1e-9).intersects(texts[j].Rect));
    // One QR code at most, even when the text is painted twice.
    EXPECT_EQ(images.size(), qrExpected ? 1u : 0u);
    for (const TDrawOp& q : images) {
        EXPECT_TRUE(Inside(q.Rect, printable));
        EXPECT_NEAR(q.Rect.width(), q.Rect.height(), 1e-6);
        EXPECT_FALSE(q.ImageSize.isEmpty());
        for (const TDrawOp& t : texts)
            EXPECT_FALSE(q.Rect.intersects(t.Rect));
    }
    // The largest size: the lines fill either the printable height or the available length.
    double left = printable.right(), right = printable.left(), top = printable.bottom(),
           bottom = printable.top();
    // The bounds start inverted, at the opposite edges of the printable area, so the first text
    // replaces all four.
    for (const TDrawOp& t : texts) {
        left = std::min(left, t.Rect.left());
        right = std::max(right, t.Rect.right());
        top = std::min(top, t.Rect.top());
        bottom = std::max(bottom, t.Rect.bottom());
    }
    // The QR code stands before the texts, so it can only move the left bound. Its height is left
    // out, otherwise a full-height code would pass the height check whatever size the text had.
    for (const TDrawOp& q : images)
        left = std::min(left, q.Rect.left());
    const bool fullHeight = std::abs((bottom - top) - printable.height()) < 1e-3;
    const bool fullLength = std::abs((right - left) - printable.width()) < 1e-3;
    EXPECT_TRUE(fullHeight || fullLength);
}

} // namespace

TEST(LabelLayout, TapeTextsStayInsideAtEveryWidth)
{
    TRecordCanvas measure;
    for (const int mm : TapeWidthsMm()) {
        for (const TLabelKind kind : {lkOutlet, lkPort, lkCable}) {
            for (const bool qr : {false, true}) {
                TTapeFormat tape;
                tape.TapeMm = mm;
                // Larger than any real font size, so the first length passes the comparison.
                float previous = 1e9f;
                for (const int chars : kLengths) {
                    SCOPED_TRACE(testing::Message() << mm << " mm, kind " << int(kind) << ", qr "
                                                    << qr << ", " << chars << " chars");
                    const TLabel label = MakeLabel(kind, chars);
                    const TLabelLayout l = LayoutTapeLabel(measure, label, tape, qr);
                    EXPECT_NEAR(l.Size.height(), mm * kPtPerMm, 1e-9);
                    EXPECT_GE(l.Size.width(), tape.MinLengthMm * kPtPerMm - 1e-9);
                    EXPECT_LE(l.Size.width(), tape.MaxLengthMm * kPtPerMm + 1e-9);
                    // The default margin of 1.5 mm is taken off at both edges, which leaves 3 mm
                    // of a 6 mm tape and 21 mm of a 24 mm tape.
                    EXPECT_NEAR(l.Printable.top(), 1.5 * kPtPerMm, 1e-9);
                    EXPECT_NEAR(l.Printable.height(), (mm - 3) * kPtPerMm, 1e-9);
                    // Longer text, smaller (or equal) font, while nothing is left off.
                    if (kind == lkOutlet) {
                        // Checked for single-line labels only: dropping the second line of a port
                        // label can make room for a larger font. It also holds for texts that do
                        // not fit, as their size is still reported.
                        EXPECT_LE(l.FontSize, previous + 1e-4f);
                    }
                    previous = l.FontSize;
                    CheckDrawn(label, l, qr && kind == lkCable && mm >= kQrMinTapeMm && l.Fits);
                }
            }
        }
    }
}

TEST(LabelLayout, TapeFontSizeAndLength)
{
    TRecordCanvas measure;
    TTapeFormat tape; // 12 mm, 1.5 mm margins, 30 … 150 mm
    const double printable = 9 * kPtPerMm;
    const double pad = 2 * kPtPerMm;
    TLabel label;
    label.Lines << u"E.10-1"_s;
    // Short: the height decides; the label keeps its minimum length, the text in the middle.
    TLabelLayout l = LayoutTapeLabel(measure, label, tape, false);
    ASSERT_TRUE(l.Fits);
    // A line takes 1.2 times the font size, so 9 mm of height give 7.5 mm, about 21.3 pt.
    EXPECT_NEAR(l.FontSize, printable / 1.2, 1e-4);
    EXPECT_NEAR(l.Size.width(), 30 * kPtPerMm, 1e-9);
    ASSERT_EQ(l.Texts.size(), 1u);
    // The recording canvas counts half the font size per character. Six characters take 22.5 mm,
    // less than the 26 mm between the pads, so the minimum length holds and the text is centred.
    const double w = 6 * 0.5 * l.FontSize;
    ExpectRect(l.Texts[0].Rect, (l.Size.width() - w) / 2, 1.5 * kPtPerMm, (l.Size.width() + w) / 2,
               10.5 * kPtPerMm);

    // Longer: the label grows with the text at the same size.
    label.Lines = QStringList{QString(30, u'x')};
    l = LayoutTapeLabel(measure, label, tape, false);
    EXPECT_NEAR(l.FontSize, printable / 1.2, 1e-4);
    // 30 characters take 15 × 7.5 = 112.5 mm, and with 2 mm of padding at each end the label is
    // 116.5 mm long, still under the maximum.
    EXPECT_NEAR(l.Size.width(), 30 * 0.5 * l.FontSize + 2 * pad, 1e-3);

    // At the maximum length the size falls with the text length, down to 5 pt.
    const double avail = 150 * kPtPerMm - 2 * pad;
    // 146 mm are about 413.9 pt. 100 characters get 8.28 pt, and 165 get 5.02 pt, just above the
    // limit.
    for (const int chars : {100, 150, 165}) {
        label.Lines = QStringList{QString(chars, u'x')};
        l = LayoutTapeLabel(measure, label, tape, false);
        ASSERT_TRUE(l.Fits) << chars;
        EXPECT_NEAR(l.FontSize, avail / (0.5 * chars), 1e-3) << chars;
        EXPECT_NEAR(l.Size.width(), 150 * kPtPerMm, 1e-3);
    }
    // One character more gives 413.9 / 83 = 4.99 pt, which is below the minimum.
    label.Lines = QStringList{QString(166, u'x')};
    EXPECT_FALSE(LayoutTapeLabel(measure, label, tape, false).Fits);
    // A longer tape label takes it.
    tape.MaxLengthMm = 300;
    // With 296 mm available the same text could be about 10.1 pt high.
    EXPECT_TRUE(LayoutTapeLabel(measure, label, tape, false).Fits);
}

TEST(LabelLayout, SecondLineOnlyWhereTheHeightAllows)
{
    TRecordCanvas measure;
    TLabel label;
    label.Lines << u"E.10-1"_s << u"Büro E.010"_s;
    struct TCase {
        int Mm;
        size_t Lines;
    };
    // Two lines need 2.4 times the font size. The 3 mm left on a 6 mm tape would give about 3.5
    // pt, so the second line goes; the 6 mm left on a 9 mm tape give about 7.1 pt for both.
    for (const TCase c : {TCase{6, 1}, TCase{9, 2}, TCase{12, 2}, TCase{24, 2}}) {
        TTapeFormat tape;
        tape.TapeMm = c.Mm;
        const TLabelLayout l = LayoutTapeLabel(measure, label, tape, false);
        ASSERT_TRUE(l.Fits) << c.Mm;
        ASSERT_EQ(l.Texts.size(), c.Lines) << c.Mm;
        EXPECT_EQ(l.Texts[0].Text, u"E.10-1"_s);
        if (c.Lines == 2) {
            EXPECT_NEAR(l.Texts[1].Rect.top(), l.Texts[0].Rect.bottom(), 1e-9);
        }
    }
}

TEST(LabelLayout, CableTextTwiceAndQrOnTheFlag)
{
    TRecordCanvas measure;
    TLabel label;
    label.Lines << u"E.10-1 ⇄ SW-Core-01/1"_s;
    label.QrText = u"E.10-1 <-> SW-Core-01/1"_s;
    label.Repeat = true;
    TTapeFormat tape;
    tape.TapeMm = 18;
    const TLabelLayout l = LayoutTapeLabel(measure, label, tape, true);
    ASSERT_TRUE(l.Fits);
    ASSERT_EQ(l.Texts.size(), 2u);
    EXPECT_EQ(l.Texts[0].Text, l.Texts[1].Text);
    // The QR code first, as high as the printable part, then the two copies.
    EXPECT_NEAR(l.QrRect.height(), 15 * kPtPerMm, 1e-9);
    // Strictly less, so touching is not enough: there has to be a gap after the QR code and
    // between the copies.
    EXPECT_LT(l.QrRect.right(), l.Texts[0].Rect.left());
    EXPECT_LT(l.Texts[0].Rect.right(), l.Texts[1].Rect.left());
    // No QR code below 12 mm, even when asked.
    tape.TapeMm = 9;
    EXPECT_TRUE(LayoutTapeLabel(measure, label, tape, true).QrRect.isEmpty());
}

TEST(LabelLayout, TapeProblems)
{
    struct TCase {
        int Mm;
        double Margin, Min, Max;
        bool Ok;
    };
    // Equal minimum and maximum lengths are allowed. Refused are an unknown width, margins that
    // use up the whole height (2 × 3 mm on 6 mm), a negative margin, a zero minimum and a minimum
    // above the maximum.
    const TCase cases[] = {
        {12, 1.5, 30, 150, true}, {6, 1.5, 10, 10, true},  {10, 1.5, 30, 150, false},
        {6, 3, 30, 150, false},   {9, -1, 30, 150, false}, {12, 1.5, 0, 150, false},
        {12, 1.5, 80, 50, false},
    };
    for (const TCase& c : cases) {
        TTapeFormat t{c.Mm, c.Margin, c.Min, c.Max};
        EXPECT_EQ(t.Problem().isEmpty(), c.Ok) << c.Mm << " " << c.Margin << " " << c.Min;
    }
    EXPECT_EQ(TTapeFormat{10}.Problem(),
              u"Unbekannte Bandbreite 10 mm (möglich: 6, 9, 12, 18 und 24 mm)."_s);
}

TEST(LabelSheet, GridAndPresets)
{
    QStringList names;
    for (const TSheetFormat& f : SheetPresets()) {
        names << f.Name();
        EXPECT_TRUE(f.Problem().isEmpty()) << f.Name().toStdString();
        const QRectF page(0, 0, kA4WidthMm * kPtPerMm, kA4HeightMm * kPtPerMm);
        for (int i = 0; i < f.PerPage(); ++i) {
            // A row may reach exactly to the paper's edge, as 3 × 70 = 210 mm does, hence the
            // wider tolerance.
            EXPECT_TRUE(Inside(f.CellPt(i), page, 0.05)) << f.Name().toStdString() << " " << i;
            if (i > 0) {
                EXPECT_FALSE(f.CellPt(i).intersects(f.CellPt(i - 1).adjusted(0, 0, -1e-6, -1e-6)));
            }
        }
    }
    EXPECT_TRUE(names.contains(u"70 × 37 mm, 3 × 8"_s));
    EXPECT_TRUE(names.contains(u"63,5 × 38,1 mm, 3 × 7"_s));

    const TSheetFormat a = SheetFormatFor(3, 8, 70, 37);
    EXPECT_EQ(a.Name(), u"70 × 37 mm, 3 × 8"_s);
    // Rows from the top left: cell 4 is the second of the second row.
    const double mm = kPtPerMm;
    // Eight rows of 37 mm take 296 of 297 mm, and the spare millimetre is split into 0.5 mm above
    // and below. Cell 23 is column 2 of row 7, so its top is 0.5 + 7 × 37 = 259.5 mm.
    ExpectRect(a.CellPt(0), 0, 0.5 * mm, 70 * mm, 37.5 * mm);
    ExpectRect(a.CellPt(4), 70 * mm, 37.5 * mm, 140 * mm, 74.5 * mm);
    ExpectRect(a.CellPt(23), 140 * mm, 259.5 * mm, 210 * mm, 296.5 * mm);
    const TSheetFormat b = SheetFormatFor(3, 7, 63.5, 38.1);
    // The middle column starts at (210 - 63.5) / 2 = 73.25 mm. The top margin is (297 - 7 × 38.1)
    // / 2 = 15.15 mm, plus one row.
    ExpectRect(b.CellPt(4), 73.25 * mm, 53.25 * mm, 136.75 * mm, 91.35 * mm);
    // Any other grid is centred on the page.
    const TSheetFormat c = SheetFormatFor(2, 3, 80, 50);
    // (210 - 2 × 80) / 2 = 25 and (297 - 3 × 50) / 2 = 73.5.
    EXPECT_DOUBLE_EQ(c.Left, 25);
    EXPECT_DOUBLE_EQ(c.Top, 73.5);
    EXPECT_TRUE(c.Problem().isEmpty());

    TSheetFormat wide = a;
    wide.LabelW = 71;
    // The size in the message counts from the page's corner: 3 × 71 = 213 mm across, and 0.5 + 8 ×
    // 37 = 296.5 mm down.
    EXPECT_EQ(wide.Problem(),
              u"Die Etiketten passen nicht auf ein A4-Blatt (sie brauchen 213 × 296,5 mm)."_s);
    TSheetFormat none = a;
    none.Cols = 0;
    EXPECT_FALSE(none.Problem().isEmpty());
}

TEST(LabelSheet, StartPosition)
{
    const TSheetFormat f = SheetFormatFor(3, 8, 70, 37);
    struct TCase {
        int Start, No, Page, Cell;
    };
    // The start counts from 1 and the label number from 0, so the position is start - 1 + number,
    // split by 24 into page and cell: 4 + 20 = 24 is page 1, cell 0. A start outside 1 to 24 is
    // moved to the nearest end, so 99 acts as 24.
    const TCase cases[] = {
        {1, 0, 0, 0},  {1, 23, 0, 23}, {1, 24, 1, 0}, {5, 0, 0, 4},   {5, 19, 0, 23},
        {5, 20, 1, 0}, {5, 44, 2, 0},  {0, 0, 0, 0},  {99, 0, 0, 23}, {99, 1, 1, 0},
    };
    for (const TCase& c : cases) {
        const TSheetSlot s = SheetSlot(f, c.Start, c.No);
        EXPECT_EQ(s.Page, c.Page) << c.Start << " " << c.No;
        EXPECT_EQ(s.Cell, c.Cell) << c.Start << " " << c.No;
    }
}

TEST(LabelSheet, TextsInsideTheCell)
{
    TRecordCanvas measure;
    for (const TSheetFormat& f : SheetPresets())
        for (const TLabelKind kind : {lkOutlet, lkPort, lkCable})
            for (const int chars : kLengths) {
                SCOPED_TRACE(testing::Message() << f.Name().toStdString() << ", kind " << int(kind)
                                                << ", " << chars << " chars");
                const TLabel label = MakeLabel(kind, chars);
                const TLabelLayout l = LayoutSheetLabel(measure, label, f, true);
                // Unlike tape, a sheet label keeps the size of its cell whatever the text length,
                // even when the text does not fit.
                EXPECT_NEAR(l.Size.width(), f.LabelW * kPtPerMm, 1e-9);
                EXPECT_NEAR(l.Size.height(), f.LabelH * kPtPerMm, 1e-9);
                CheckDrawn(label, l, kind == lkCable && l.Fits);
            }
}
