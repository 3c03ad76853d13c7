// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "draw/canvas.h"
#include "model/labels.h"

#include <QSizeF>

#include <vector>

// Label geometry is in points (1/72 inch), the unit of a PDF page; the user gives millimetres.
constexpr double kPtPerMm = 72.0 / 25.4;
// The smallest font size a label is printed with; below it the label counts as too long.
constexpr float kMinLabelFontPt = 5.0f;
// QR codes need room: offered from this tape width up.
constexpr int kQrMinTapeMm = 12;

// The tape widths of label printers, in mm: 6, 9, 12, 18, 24.
const std::vector<int>& TapeWidthsMm();

// A continuous tape: one label per page, as high as the tape, as long as its text needs.
struct TTapeFormat {
    int TapeMm = 12;
    double MarginMm = 1.5; // not printable at each tape edge
    double MinLengthMm = 30;
    double MaxLengthMm = 150;

    double PrintableMm() const { return TapeMm - 2 * MarginMm; }
    bool QrAllowed() const { return TapeMm >= kQrMinTapeMm; }
    // German message for settings that give no label (unknown width, no printable height, a
    // maximum below the minimum); empty when usable.
    QString Problem() const;
};

// An A4 sheet of labels in a grid, filled in rows from the top left. Millimetres.
struct TSheetFormat {
    int Cols = 3;
    int Rows = 8;
    double LabelW = 70;
    double LabelH = 37;
    double Left = 0;
    double Top = 0.5;
    double GapX = 0;
    double GapY = 0;

    // "70 × 37 mm, 3 × 8", the name presets are shown by.
    QString Name() const;
    int PerPage() const { return Cols * Rows; }
    // German message when the grid is empty or leaves the A4 page; empty when usable.
    QString Problem() const;
    // Cell Index (0-based, rows from the top left) of a page, in points from the page corner.
    QRectF CellPt(int index) const;
};

constexpr double kA4WidthMm = 210;
constexpr double kA4HeightMm = 297;

// A few common sheet formats, named by their size.
const std::vector<TSheetFormat>& SheetPresets();
// The grid of Cols × Rows labels of W × H mm: a preset's margins and gaps when one matches,
// otherwise centred on the page without gaps.
TSheetFormat SheetFormatFor(int cols, int rows, double w, double h);

// Where label No (0-based, of those printed) goes: page and cell, the first sheet starting at
// cell StartPos (1-based, rows from the top left) so that a half-used sheet is used up.
struct TSheetSlot {
    int Page = 0;
    int Cell = 0;
};
TSheetSlot SheetSlot(const TSheetFormat& sheet, int startPos, int no);

// One line of text placed on a label, relative to the label's top left corner (points).
struct TLabelText {
    QRectF Rect;
    QString Text;
};

// A label laid out: its size, the printable area and where each text and the QR code go.
struct TLabelLayout {
    bool Fits = false; // false: the text needs less than kMinLabelFontPt; not printed
    float FontSize = 0;
    QSizeF Size;
    QRectF Printable;
    std::vector<TLabelText> Texts;
    QRectF QrRect; // empty without a QR code
};

// The text takes the largest size that fits; a panel port's second line, then a cable label's
// second copy are left off when the text would otherwise need less than kMinLabelFontPt.
// A tape label; Measure gives the text widths (the canvas the label is painted on, or one of
// the same resolution). The QR code only when Qr, the label has QR text and the tape allows it.
TLabelLayout LayoutTapeLabel(TCanvas& measure, const TLabel& label, const TTapeFormat& tape,
                             bool qr);
// A label of Sheet's cell size.
TLabelLayout LayoutSheetLabel(TCanvas& measure, const TLabel& label, const TSheetFormat& sheet,
                              bool qr);

// Paints a label laid out above with its top left corner at Origin; Frame outlines it (the
// preview; printed labels are cut by the tape or the sheet).
void DrawLabel(TCanvas& c, QPointF origin, const TLabel& label, const TLabelLayout& layout,
               bool frame);
