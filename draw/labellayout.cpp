// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/labellayout.h"

#include "draw/qrcode.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Line height as a multiple of the font size: ascenders, descenders and umlaut dots fit.
constexpr double kLineFactor = 1.2;
// Space at both ends of a tape label, so that the cutter never touches the text.
constexpr double kTapePadMm = 2;
// Space around the text of a sheet label, at most; small cells get less.
constexpr double kSheetPadMm = 2;
// Between the QR code and the text, and between the two copies of a cable label's text.
constexpr double kQrGapMm = 1.5;
constexpr double kRepeatGapMm = 5;
// Widths are measured at this size and scaled: the fonts are drawn without hinting, so the
// advance grows in proportion to the size.
constexpr float kMeasureSize = 100;

struct TFit {
    float Size = 0;
    double ContentWidth = 0; // QR code, copies and gaps
    double BlockWidth = 0;   // one copy of the lines
    int Lines = 0;
};

// The largest size at which Lines (Copies times along the length, after a QR code of QrSide)
// fit Height × Length.
TFit Fit(TCanvas& measure, const QStringList& lines, int copies, double qrSide, double height,
         double length)
{
    double unit = 0;
    for (const QString& line : lines)
        unit = std::max(unit, static_cast<double>(measure.TextWidth(line, kMeasureSize, false)) /
                                  kMeasureSize);
    const double qrPart = qrSide > 0 ? qrSide + kQrGapMm * kPtPerMm : 0;
    const double gaps = (copies - 1) * kRepeatGapMm * kPtPerMm;
    const double byHeight = height / (kLineFactor * static_cast<double>(lines.size()));
    const double byLength = unit > 0 ? (length - qrPart - gaps) / (copies * unit)
                                     : std::numeric_limits<double>::infinity();
    TFit f;
    const double size = std::max(0.0, std::min(byHeight, byLength));
    // Sizes are floats on the canvas; rounded up, the text would stick out a little.
    f.Size = static_cast<float>(size);
    if (f.Size > size)
        f.Size = std::nextafter(f.Size, 0.0f);
    f.BlockWidth = unit * f.Size;
    f.ContentWidth = qrPart + copies * f.BlockWidth + gaps;
    f.Lines = static_cast<int>(lines.size());
    return f;
}

// Lays out Label in Printable (a tape label's printable height and maximal length, or a
// sheet cell's inner area). Size and Printable of the layout are set by the caller; the
// content is centred in Printable along the length.
TLabelLayout LayoutIn(TCanvas& measure, const TLabel& label, const QRectF& printable, bool qr,
                      double qrSide)
{
    TLabelLayout l;
    int copies = label.Repeat ? 2 : 1;
    const double side = qr && !label.QrText.isEmpty() ? qrSide : 0;
    QStringList lines = label.Lines;
    if (lines.isEmpty())
        lines << QString();
    TFit f = Fit(measure, lines, copies, side, printable.height(), printable.width());
    // The second line, then the second copy go before the label would be left out.
    if (f.Size < kMinLabelFontPt && lines.size() > 1) {
        lines = lines.mid(0, 1);
        f = Fit(measure, lines, copies, side, printable.height(), printable.width());
    }
    if (f.Size < kMinLabelFontPt && copies > 1) {
        copies = 1;
        f = Fit(measure, lines, copies, side, printable.height(), printable.width());
    }
    l.FontSize = f.Size;
    if (f.Size < kMinLabelFontPt)
        return l;
    l.Fits = true;
    double x = printable.left() + (printable.width() - f.ContentWidth) / 2;
    if (side > 0) {
        l.QrRect = QRectF(x, printable.top() + (printable.height() - side) / 2, side, side);
        x += side + kQrGapMm * kPtPerMm;
    }
    const double lineH = kLineFactor * f.Size;
    const double top = printable.top() + (printable.height() - lineH * f.Lines) / 2;
    for (int copy = 0; copy < copies; ++copy) {
        for (int i = 0; i < f.Lines; ++i)
            l.Texts.push_back({QRectF(x, top + i * lineH, f.BlockWidth, lineH), lines[i]});
        x += f.BlockWidth + kRepeatGapMm * kPtPerMm;
    }
    return l;
}

QString MmText(double v)
{
    return QString::number(v, 'g', 6).replace(u'.', u',');
}

} // namespace

const std::vector<int>& TapeWidthsMm()
{
    static const std::vector<int> widths = {6, 9, 12, 18, 24};
    return widths;
}

QString TTapeFormat::Problem() const
{
    const auto& widths = TapeWidthsMm();
    if (std::find(widths.begin(), widths.end(), TapeMm) == widths.end())
        return u"Unbekannte Bandbreite %1 mm (möglich: 6, 9, 12, 18 und 24 mm)."_s.arg(TapeMm);
    if (!(MarginMm >= 0) || !(PrintableMm() > 0))
        return u"Der Rand lässt auf dem %1-mm-Band keine druckbare Höhe."_s.arg(TapeMm);
    if (!(MinLengthMm > 0) || !(MaxLengthMm >= MinLengthMm) || MaxLengthMm > 10000)
        return u"Die Mindestlänge muss größer als 0 und höchstens so groß wie die Höchstlänge "
               u"(bis 10000 mm) sein."_s;
    return QString();
}

QString TSheetFormat::Name() const
{
    return u"%1 × %2 mm, %3 × %4"_s.arg(MmText(LabelW), MmText(LabelH), QString::number(Cols),
                                        QString::number(Rows));
}

QString TSheetFormat::Problem() const
{
    if (Cols < 1 || Rows < 1 || Cols > 50 || Rows > 100 || !(LabelW > 0) || !(LabelH > 0))
        return u"Der Etikettenbogen braucht mindestens eine Spalte und eine Zeile und Etiketten "
               u"mit einer Breite und Höhe über 0 mm."_s;
    if (!(Left >= 0) || !(Top >= 0) || !(GapX >= 0) || !(GapY >= 0))
        return u"Ränder und Abstände des Etikettenbogens dürfen nicht negativ sein."_s;
    const double w = Left + Cols * LabelW + (Cols - 1) * GapX;
    const double h = Top + Rows * LabelH + (Rows - 1) * GapY;
    // Hundredths of a millimetre are rounding, not a format that leaves the page.
    if (w > kA4WidthMm + 0.01 || h > kA4HeightMm + 0.01)
        return u"Die Etiketten passen nicht auf ein A4-Blatt (sie brauchen %1 × %2 mm)."_s.arg(
            MmText(std::round(w * 10) / 10), MmText(std::round(h * 10) / 10));
    return QString();
}

QRectF TSheetFormat::CellPt(int index) const
{
    const int col = index % Cols;
    const int row = index / Cols;
    return QRectF((Left + col * (LabelW + GapX)) * kPtPerMm,
                  (Top + row * (LabelH + GapY)) * kPtPerMm, LabelW * kPtPerMm, LabelH * kPtPerMm);
}

const std::vector<TSheetFormat>& SheetPresets()
{
    static const std::vector<TSheetFormat> presets = {
        {3, 8, 70, 37, 0, 0.5, 0, 0},
        {3, 8, 70, 36, 0, 4.5, 0, 0},
        {2, 8, 105, 37, 0, 0.5, 0, 0},
        {2, 4, 105, 74, 0, 0.5, 0, 0},
        {3, 7, 63.5, 38.1, 7.25, 15.15, 2.5, 0},
        {4, 10, 48.5, 25.4, 8, 21.5, 0, 0},
        {5, 13, 38.1, 21.2, 4.75, 10.7, 2.5, 0},
    };
    return presets;
}

TSheetFormat SheetFormatFor(int cols, int rows, double w, double h)
{
    for (const TSheetFormat& p : SheetPresets())
        if (p.Cols == cols && p.Rows == rows && std::abs(p.LabelW - w) < 0.05 &&
            std::abs(p.LabelH - h) < 0.05)
            return p;
    TSheetFormat f;
    f.Cols = cols;
    f.Rows = rows;
    f.LabelW = w;
    f.LabelH = h;
    f.GapX = f.GapY = 0;
    f.Left = std::max(0.0, (kA4WidthMm - cols * w) / 2);
    f.Top = std::max(0.0, (kA4HeightMm - rows * h) / 2);
    return f;
}

TSheetSlot SheetSlot(const TSheetFormat& sheet, int startPos, int no)
{
    const int per = std::max(1, sheet.PerPage());
    const int k = std::clamp(startPos, 1, per) - 1 + no;
    return {k / per, k % per};
}

TLabelLayout LayoutTapeLabel(TCanvas& measure, const TLabel& label, const TTapeFormat& tape,
                             bool qr)
{
    const double height = tape.TapeMm * kPtPerMm;
    const double margin = tape.MarginMm * kPtPerMm;
    const double pad = kTapePadMm * kPtPerMm;
    const double maxLen = tape.MaxLengthMm * kPtPerMm;
    const QRectF widest = LTRB(pad, margin, maxLen - pad, height - margin);
    TLabelLayout l = LayoutIn(measure, label, widest, qr && tape.QrAllowed(), widest.height());
    double length = maxLen;
    if (l.Fits) {
        // As long as the content needs, within the limits; the content moves to the middle.
        double contentLeft = widest.right();
        double contentRight = widest.left();
        for (const TLabelText& t : l.Texts) {
            contentLeft = std::min(contentLeft, t.Rect.left());
            contentRight = std::max(contentRight, t.Rect.right());
        }
        if (!l.QrRect.isEmpty())
            contentLeft = std::min(contentLeft, l.QrRect.left());
        const double content = contentRight - contentLeft;
        length = std::clamp(content + 2 * pad, tape.MinLengthMm * kPtPerMm, maxLen);
        const double shift = (length - content) / 2 - contentLeft;
        for (TLabelText& t : l.Texts)
            t.Rect.translate(shift, 0);
        if (!l.QrRect.isEmpty())
            l.QrRect.translate(shift, 0);
    }
    l.Size = QSizeF(length, height);
    l.Printable = LTRB(std::min(pad, length / 2), margin, std::max(length - pad, length / 2),
                       height - margin);
    return l;
}

TLabelLayout LayoutSheetLabel(TCanvas& measure, const TLabel& label, const TSheetFormat& sheet,
                              bool qr)
{
    const QSizeF size(sheet.LabelW * kPtPerMm, sheet.LabelH * kPtPerMm);
    const double pad =
        std::min(kSheetPadMm * kPtPerMm, 0.1 * std::min(size.width(), size.height()));
    const QRectF printable = LTRB(pad, pad, size.width() - pad, size.height() - pad);
    TLabelLayout l = LayoutIn(measure, label, printable, qr,
                              std::min(printable.height(), printable.width() / 2));
    l.Size = size;
    l.Printable = printable;
    return l;
}

void DrawLabel(TCanvas& c, QPointF origin, const TLabel& label, const TLabelLayout& layout,
               bool frame)
{
    if (frame)
        c.StrokeRect(QRectF(origin, layout.Size), 0xFF9E9E9E, 0.75f, 0);
    if (!layout.Fits)
        return;
    if (!layout.QrRect.isEmpty())
        c.Image(layout.QrRect.translated(origin), QrCodeImage(label.QrText));
    for (const TLabelText& t : layout.Texts)
        c.Text(t.Rect.translated(origin), t.Text, 0xFF000000, TTextAlign::Center,
               TTextAlign::Center, layout.FontSize, false, false);
}
