// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/labeloutput.h"

#include "draw/qtcanvas.h"
#include "model/errors.h"
#include "storage/inifile.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Turns a set of labels into printed pages, a PDF or a CSV table, and keeps the label settings in
// an ini file. LayoutLabels measures each label and returns a TLabelRun; PaintLabels then draws
// from it, directly or through RenderLabelsPdf. Painting needs the same set and options the run
// was made with, because layouts are matched to labels by index and the positions on a sheet are
// worked out again from the options. LabelsCsv needs only the set, so it also contains labels too
// long to print.
const QString kSection = QString::fromUtf16(kLabelSection);

// Up to eight significant digits without trailing zeros, with a decimal comma: 2.5 is written as
// "2,5", which ReadNumber accepts again.
QString NumberText(double v)
{
    return QString::number(v, 'g', 8).replace(u'.', u',');
}

// Hand-edited files may write "1.5" or "1,5".
bool ReadNumber(const TIniFile& ini, const QString& key, double& out)
{
    bool ok = false;
    const double v = ini.ReadString(kSection, key, QString()).replace(u',', u'.').toDouble(&ok);
    if (ok && std::isfinite(v))
        out = v;
    return ok;
}

// A missing key reads as an empty text, which does not parse, so out keeps its value. The same
// happens with "12,5", which is not rounded.
void ReadInt(const TIniFile& ini, const QString& key, int& out)
{
    bool ok = false;
    const int v = ini.ReadString(kSection, key, QString()).toInt(&ok);
    if (ok)
        out = v;
}

// Accepts "ja" and "nein" in upper or lower case; other words leave out as it was.
void ReadBool(const TIniFile& ini, const QString& key, bool& out)
{
    const QString v = LowerAZ(ini.ReadString(kSection, key, QString()));
    if (v == u"ja"_s)
        out = true;
    else if (v == u"nein"_s)
        out = false;
}

QString BoolText(bool b)
{
    return b ? u"ja"_s : u"nein"_s;
}

// Measures text as the PDF writer and the printer draw it: a device of 72 dpi, whose units are
// the points the layout works in.
class TMeasure {
public:
    TMeasure() : FImage(8, 8, QImage::Format_RGB32)
    {
        // An inch is 0.0254 m, so 72 dpi are 2834.6 dots per metre, rounded to 2835. Set before
        // begin(), so that the painter starts on a device with its final resolution.
        const int dpm = static_cast<int>(std::lround(72 / 0.0254));
        FImage.setDotsPerMeterX(dpm);
        FImage.setDotsPerMeterY(dpm);
        FPainter.begin(&FImage);
        FCanvas = std::make_unique<TQtCanvas>(FPainter);
    }
    TCanvas& Canvas() { return *FCanvas; }

private:
    // The order of these members matters: they are destroyed from last to first, so the canvas
    // goes before its painter and the painter before the image it paints on.
    QImage FImage;
    QPainter FPainter;
    std::unique_ptr<TQtCanvas> FCanvas;
};

// Quotes a field only when it needs it and doubles the quotes inside: 19" Rack becomes "19""
// Rack". Blanks at either end are quoted too, so that importing programs keep them.
QString CsvLine(const QStringList& fields)
{
    QStringList out;
    for (const QString& f : fields) {
        const bool quote = f.contains(u';') || f.contains(u'"') || f.contains(u'\n') ||
                           f.contains(u'\r') ||
                           (!f.isEmpty() && (f.front().isSpace() || f.back().isSpace()));
        out << (quote ? u'"' + QString(f).replace(u"\""_s, u"\"\""_s) + u'"' : f);
    }
    return out.join(u';') + u"\r\n"_s;
}

// On tape each page is as large as its label, converted from points to millimetres. ExactMatch
// stops Qt from replacing the size with a similar standard one. Margins are zero because the
// layout positions are measured from the paper's edge.
QPageLayout LabelPage(const TLabelOptions& o, const TLabelLayout& l)
{
    if (o.Medium == lmSheet)
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    const QSizeF mm(l.Size.width() / kPtPerMm, l.Size.height() / kPtPerMm);
    return QPageLayout(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF());
}

} // namespace

bool TLabelOptions::QrUsed() const
{
    return Qr && Kind == lkCable && (Medium == lmSheet || Tape.QrAllowed());
}

QString TLabelOptions::Problem() const
{
    // Only the chosen medium is checked, so unusable sheet settings do not block printing on tape.
    if (Medium == lmTape)
        return Tape.Problem();
    const QString sheet = Sheet.Problem();
    if (!sheet.isEmpty())
        return sheet;
    // Comes after the sheet's own check, since PerPage() is meaningful only for a usable sheet.
    // The last cell is still a valid start.
    if (StartPos < 1 || StartPos > Sheet.PerPage())
        return u"Die Startposition muss zwischen 1 und %1 liegen."_s.arg(Sheet.PerPage());
    return QString();
}

// Numbers are taken over without a range check; call Problem() before using the options.
void ReadLabelOptions(const TIniFile& ini, TLabelOptions& o)
{
    TLabelKind kind;
    if (LabelKindFromWord(ini.ReadString(kSection, u"Art"_s, QString()), kind))
        o.Kind = kind;
    ReadBool(ini, u"NurBelegte"_s, o.UsedOnly);
    // Compared in lower case, because WriteLabelOptions writes "Band" and "Bogen" with a capital.
    const QString medium = LowerAZ(ini.ReadString(kSection, u"Ausgabe"_s, QString()));
    if (medium == u"band"_s)
        o.Medium = lmTape;
    else if (medium == u"bogen"_s)
        o.Medium = lmSheet;
    ReadInt(ini, u"Bandbreite"_s, o.Tape.TapeMm);
    ReadNumber(ini, u"Bandrand"_s, o.Tape.MarginMm);
    ReadNumber(ini, u"MinLänge"_s, o.Tape.MinLengthMm);
    ReadNumber(ini, u"MaxLänge"_s, o.Tape.MaxLengthMm);
    ReadInt(ini, u"Spalten"_s, o.Sheet.Cols);
    ReadInt(ini, u"Zeilen"_s, o.Sheet.Rows);
    ReadNumber(ini, u"Breite"_s, o.Sheet.LabelW);
    ReadNumber(ini, u"Höhe"_s, o.Sheet.LabelH);
    ReadNumber(ini, u"RandLinks"_s, o.Sheet.Left);
    ReadNumber(ini, u"RandOben"_s, o.Sheet.Top);
    ReadNumber(ini, u"AbstandWaagrecht"_s, o.Sheet.GapX);
    ReadNumber(ini, u"AbstandSenkrecht"_s, o.Sheet.GapY);
    ReadInt(ini, u"Startposition"_s, o.StartPos);
    ReadBool(ini, u"QR"_s, o.Qr);
}

// Writes the settings of both media, whichever is chosen, so switching back finds the earlier
// values. The keys must match those in ReadLabelOptions; a key that differs is not found there and
// the caller's value stays.
void WriteLabelOptions(TIniFile& ini, const TLabelOptions& o)
{
    ini.WriteString(kSection, u"Art"_s, LabelKindWord(o.Kind));
    ini.WriteString(kSection, u"NurBelegte"_s, BoolText(o.UsedOnly));
    ini.WriteString(kSection, u"Ausgabe"_s, o.Medium == lmTape ? u"Band"_s : u"Bogen"_s);
    ini.WriteString(kSection, u"Bandbreite"_s, QString::number(o.Tape.TapeMm));
    ini.WriteString(kSection, u"Bandrand"_s, NumberText(o.Tape.MarginMm));
    ini.WriteString(kSection, u"MinLänge"_s, NumberText(o.Tape.MinLengthMm));
    ini.WriteString(kSection, u"MaxLänge"_s, NumberText(o.Tape.MaxLengthMm));
    ini.WriteString(kSection, u"Spalten"_s, QString::number(o.Sheet.Cols));
    ini.WriteString(kSection, u"Zeilen"_s, QString::number(o.Sheet.Rows));
    ini.WriteString(kSection, u"Breite"_s, NumberText(o.Sheet.LabelW));
    ini.WriteString(kSection, u"Höhe"_s, NumberText(o.Sheet.LabelH));
    ini.WriteString(kSection, u"RandLinks"_s, NumberText(o.Sheet.Left));
    ini.WriteString(kSection, u"RandOben"_s, NumberText(o.Sheet.Top));
    ini.WriteString(kSection, u"AbstandWaagrecht"_s, NumberText(o.Sheet.GapX));
    ini.WriteString(kSection, u"AbstandSenkrecht"_s, NumberText(o.Sheet.GapY));
    ini.WriteString(kSection, u"Startposition"_s, QString::number(o.StartPos));
    ini.WriteString(kSection, u"QR"_s, BoolText(o.Qr));
}

TLabelRun LayoutLabels(const TLabelSet& set, const TLabelOptions& o)
{
    TLabelRun run;
    TMeasure measure;
    const bool qr = o.QrUsed();
    run.Layouts.reserve(set.Labels.size());
    for (const TLabel& label : set.Labels) {
        // A label that does not fit gets an entry as well, so that Layouts[i] always belongs to
        // Labels[i].
        run.Layouts.push_back(o.Medium == lmTape
                                  ? LayoutTapeLabel(measure.Canvas(), label, o.Tape, qr)
                                  : LayoutSheetLabel(measure.Canvas(), label, o.Sheet, qr));
        if (run.Layouts.back().Fits)
            ++run.Printed;
        else
            run.TooLong << u"Zu lang, nicht gedruckt: %1 (%2)"_s.arg(label.Lines.join(u" / "_s),
                                                                     label.Source);
    }
    // Sheets are counted by the page of the last printed label. With 24 cells and start position
    // 20, ten labels fill five cells on the first sheet and five on the second: the last has Page
    // 1, so Pages is 2. Without printed labels Pages stays 0.
    if (o.Medium == lmTape)
        run.Pages = run.Printed;
    else if (run.Printed > 0)
        run.Pages = SheetSlot(o.Sheet, o.StartPos, run.Printed - 1).Page + 1;
    return run;
}

bool PaintLabels(QPagedPaintDevice& device, const TLabelSet& set, const TLabelRun& run,
                 const TLabelOptions& o, const std::function<bool(int done)>& progress)
{
#if defined(__GLIBC__)
    // Qt's PDF writer takes two 10-MB buffers for every page it compresses. The C library
    // maps them anew or grows the heap and gives it back, for every page: with a page per label
    // that was two fifths of the time. Taken from the heap and kept there, they are reused.
    static const bool kept =
        mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
    (void)kept;
#endif
    const size_t count = std::min(set.Labels.size(), run.Layouts.size());
    // The first label that fits is needed before painting starts, because its size sets the first
    // page, which begin() opens.
    size_t first = 0;
    while (first < count && !run.Layouts[first].Fits)
        ++first;
    if (first == count)
        throw TError(u"Es gibt keine Etiketten zu drucken."_s);
    device.setPageLayout(LabelPage(o, run.Layouts[first]));
    QPainter painter;
    if (!painter.begin(&device))
        throw TError(u"Die Etiketten können nicht gezeichnet werden."_s);
    // The layout is in points; the device may have any resolution.
    const double scale = device.logicalDpiX() / 72.0;
    // At 1200 dpi a point becomes 16.67 device units. The scale holds across new pages, so it is
    // set once.
    painter.scale(scale, scale);
    TQtCanvas canvas(painter);
    int done = 0;
    int page = 0;
    for (size_t i = first; i < count; ++i) {
        const TLabelLayout& l = run.Layouts[i];
        if (!l.Fits)
            continue;
        // Asked before the label is drawn, so the first call gets 0. After a stop, the pages
        // painted so far remain in the device.
        if (progress && !progress(done)) {
            painter.end();
            return false;
        }
        QPointF origin;
        if (o.Medium == lmTape) {
            if (done > 0) {
                // Printers that cannot change the size while printing keep the first one.
                device.setPageLayout(LabelPage(o, l));
                // A new size takes effect with the next page, so it is set before this call. The
                // first label skips both steps, as its page is already open.
                if (!device.newPage())
                    throw TError(u"Die nächste Etikettenseite kann nicht angelegt werden."_s);
            }
        } else {
            // Uses the number of labels printed, not the index i, so left-out labels leave no
            // empty cells on the sheet.
            const TSheetSlot slot = SheetSlot(o.Sheet, o.StartPos, done);
            if (slot.Page != page) {
                if (!device.newPage())
                    throw TError(u"Das nächste Etikettenblatt kann nicht angelegt werden."_s);
                page = slot.Page;
            }
            origin = o.Sheet.CellPt(slot.Cell).topLeft();
        }
        DrawLabel(canvas, origin, set.Labels[i], l, false);
        ++done;
    }
    painter.end();
    // Reports the final count; the answer is ignored, since nothing is left to stop.
    if (progress)
        progress(done);
    return true;
}

QByteArray RenderLabelsPdf(const TLabelSet& set, const TLabelRun& run, const TLabelOptions& o,
                           const std::function<bool(int done)>& progress)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the writer before bytes is returned and while the buffer it
        // writes to still exists.
        QPdfWriter writer(&buf);
        writer.setTitle(u"Rangiro – Etiketten"_s);
        writer.setCreator(u"Rangiro"_s);
        if (!PaintLabels(writer, set, run, o, progress))
            return QByteArray();
    }
    return bytes;
}

QByteArray LabelsCsv(const TLabelSet& set)
{
    // The label with the most lines sets the number of columns; an empty set still gets one.
    qsizetype lines = 1;
    bool qr = false;
    for (const TLabel& l : set.Labels) {
        lines = std::max(lines, l.Lines.size());
        qr = qr || !l.QrText.isEmpty();
    }
    QStringList header;
    for (qsizetype i = 1; i <= lines; ++i)
        header << u"Zeile %1"_s.arg(i);
    if (qr)
        header << u"QR-Code"_s;
    // The mark U+FEFF becomes the UTF-8 BOM in toUtf8() and must stand before everything else.
    QString text = QChar(0xFEFF) + CsvLine(header);
    for (const TLabel& l : set.Labels) {
        QStringList row = l.Lines;
        // Short labels are filled up so that the QR text lands in its own column: with three line
        // columns, a label of two lines gets one empty field before it.
        while (row.size() < lines)
            row << QString();
        if (qr)
            row << l.QrText;
        text += CsvLine(row);
    }
    return text.toUtf8();
}
