// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/labelwindow.h"

#include "draw/qtcanvas.h"
#include "model/errors.h"
#include "printwindow/printing.h"
#include "prompts/prompts.h"
#include "storage/inifile.h"
#include "storage/safefile.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Space between the labels of the preview, in points.
constexpr double kPreviewGap = 8;

// Two decimals matter beyond the display: the box rounds what it is given, and Rebuild compares
// the sheet formats with a tolerance of half a hundredth for that reason.
QDoubleSpinBox* MmBox(QWidget* parent, double min, double max, const QString& name)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(min, max);
    box->setDecimals(2);
    box->setSingleStep(0.5);
    box->setSuffix(u" mm"_s);
    box->setAccessibleName(name);
    return box;
}

QSpinBox* CountBox(QWidget* parent, int min, int max, const QString& name)
{
    auto* box = new QSpinBox(parent);
    box->setRange(min, max);
    box->setAccessibleName(name);
    return box;
}

// A caption that is the buddy of its control, so that its "&" letter reaches the control.
void AddRow(QFormLayout* form, const QString& caption, QWidget* control)
{
    auto* label = new QLabel(caption, form->parentWidget());
    label->setBuddy(control);
    form->addRow(label, control);
}

// Suggests a file name without an extension. Characters that Windows forbids in names become "_":
// a node "Rack 1/2" with lkPort gives "Etiketten-Ports-Rack 1_2". Without a node, or with a blank
// name, only the kind is left. The two-argument arg() fills both places in one pass, so a "%1"
// inside a node's name stays as it is.
QString FileBase(const TDocNode* node, TLabelKind kind)
{
    QString name = node ? node->Name.trimmed() : QString();
    for (QChar& c : name)
        if (u"/\\:*?\"<>|"_s.contains(c))
            c = u'_';
    const QString kindWord = kind == lkOutlet ? u"Dosen"_s
                             : kind == lkPort ? u"Ports"_s
                                              : u"Kabel"_s;
    return name.isEmpty() ? u"Etiketten-"_s + kindWord : u"Etiketten-%1-%2"_s.arg(kindWord, name);
}

} // namespace

TLabelPreview::TLabelPreview(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(u"Etiketten-Vorschau"_s);
    setFocusPolicy(Qt::StrongFocus);
}

// Pixels per point, with 72 points to the inch: at 96 dpi the factor is 96 / 72 = 1.33.
double TLabelPreview::Scale() const
{
    return logicalDpiX() / 72.0;
}

// Keeps the two pointers without copying, so both objects must outlive the preview's use of them,
// and Show has to be called again whenever their content changes. All measures here are in points;
// Scale turns them into pixels.
void TLabelPreview::Show(const TLabelSet* set, const TLabelRun* run)
{
    FSet = set;
    FRun = run;
    FOrigins.clear();
    FExtent = QSizeF();
    if (set && run) {
        double y = kPreviewGap;
        double w = 0;
        for (const TLabelLayout& l : run->Layouts) {
            // A label that does not fit gets an origin too, but takes no room: the indexes stay in
            // step with the labels of the set. With heights 34, a misfit and 20 the origins are y
            // = 8, 50 and 50, and the extent ends at 78.
            FOrigins.emplace_back(kPreviewGap, y);
            if (!l.Fits)
                continue;
            y += l.Size.height() + kPreviewGap;
            w = std::max(w, l.Size.width());
        }
        FExtent = QSizeF(w + 2 * kPreviewGap, y);
    }
    const double k = Scale();
    // The scroll area leaves its widget's size alone, so the preview has to resize itself for the
    // scroll bars to follow the content.
    resize(static_cast<int>(std::ceil(FExtent.width() * k)),
           static_cast<int>(std::ceil(FExtent.height() * k)));
    updateGeometry();
    update();
}

QSize TLabelPreview::sizeHint() const
{
    const double k = Scale();
    return QSize(static_cast<int>(std::ceil(FExtent.width() * k)),
                 static_cast<int>(std::ceil(FExtent.height() * k)));
}

void TLabelPreview::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    if (!FSet || !FRun)
        return;
    const double k = Scale();
    painter.scale(k, k);
    TQtCanvas canvas(painter);
    // The exposed area arrives in pixels and is turned into points, the unit of the label boxes,
    // so that labels outside it can be skipped.
    const QRectF visible(e->rect().x() / k, e->rect().y() / k, e->rect().width() / k,
                         e->rect().height() / k);
    // The lists may differ in length: while the options have a problem the set is filled but the
    // run is empty, and then nothing is drawn.
    const size_t n = std::min({FSet->Labels.size(), FRun->Layouts.size(), FOrigins.size()});
    for (size_t i = 0; i < n; ++i) {
        const TLabelLayout& l = FRun->Layouts[i];
        const QRectF box(FOrigins[i], l.Size);
        if (!l.Fits || !box.intersects(visible))
            continue;
        // Labels are white whatever the skin.
        canvas.FillRect(box, 0xFFFFFFFF, 0);
        DrawLabel(canvas, FOrigins[i], FSet->Labels[i], l, true);
    }
}

// The order counts: the saved options are read first, the controls are built, then filled from the
// options. Only after that can the chosen rows be selected, since ShowOptions sets the ports box
// to entry 0 or 1. The window deletes itself on closing, so it has to be created with new.
TLabelWindow::TLabelWindow(TDocNode* node, std::vector<TPortRef> rows, bool fromTable,
                           const QString& settingsFile, TPrompts& prompts, TPrinterAccess& printers,
                           QWidget* parent)
    : QDialog(parent), FNode(node), FRows(std::move(rows)), FSettingsFile(settingsFile),
      FPrompts(prompts), FPrinters(printers)
{
    setWindowTitle(u"Etiketten – "_s + (node ? node->Name : QString()));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    resize(1100, 720);
    if (!FSettingsFile.isEmpty())
        ReadLabelOptions(TIniFile(FSettingsFile), FOptions);
    BuildControls();
    ShowOptions();
    if (fromTable && !FRows.empty())
        FPorts->setCurrentIndex(2);
    Rebuild();
}

void TLabelWindow::BuildControls()
{
    auto* settings = new QWidget(this);
    auto* form = new QFormLayout(settings);
    FKind = new QComboBox(settings);
    // ShowOptions and ReadControls cast between the index and TLabelKind, so the entries must
    // stand in the order of the enum's values.
    for (TLabelKind k : {lkOutlet, lkPort, lkCable})
        FKind->addItem(LabelKindCaption(k));
    FKind->setAccessibleName(u"Art"_s);
    AddRow(form, u"&Art:"_s, FKind);
    FPorts = new QComboBox(settings);
    FPorts->addItems({u"Alle Ports"_s, u"Nur belegte Ports"_s});
    // Entry 2 exists only when rows were handed over; ReadControls and Rebuild test for that
    // index, so nothing may be inserted before it.
    if (!FRows.empty())
        FPorts->addItem(u"Ausgewählte Zeilen (%1)"_s.arg(FRows.size()));
    FPorts->setAccessibleName(u"Ports"_s);
    AddRow(form, u"&Ports:"_s, FPorts);
    FMedium = new QComboBox(settings);
    FMedium->addItems({u"Etikettenband"_s, u"Etikettenbogen (A4)"_s});
    FMedium->setAccessibleName(u"Ausgabe"_s);
    AddRow(form, u"A&usgabe:"_s, FMedium);

    auto* tape = new QGroupBox(u"Etikettenband"_s, settings);
    auto* tapeForm = new QFormLayout(tape);
    FTape = new QComboBox(tape);
    for (int mm : TapeWidthsMm())
        FTape->addItem(u"%1 mm"_s.arg(mm), mm);
    FTape->setAccessibleName(u"Bandbreite"_s);
    AddRow(tapeForm, u"&Bandbreite:"_s, FTape);
    FMargin = MmBox(tape, 0, 5, u"Rand je Seite"_s);
    AddRow(tapeForm, u"&Rand je Seite:"_s, FMargin);
    FMinLen = MmBox(tape, 5, 1000, u"Mindestlänge"_s);
    AddRow(tapeForm, u"M&indestlänge:"_s, FMinLen);
    FMaxLen = MmBox(tape, 5, 1000, u"Höchstlänge"_s);
    AddRow(tapeForm, u"&Höchstlänge:"_s, FMaxLen);
    FTapeGroup = tape;
    form->addRow(tape);

    auto* sheet = new QGroupBox(u"Etikettenbogen (A4)"_s, settings);
    auto* sheetForm = new QFormLayout(sheet);
    FPreset = new QComboBox(sheet);
    for (const TSheetFormat& f : SheetPresets())
        FPreset->addItem(f.Name());
    // This last entry stands for sizes that match no preset; its index equals
    // SheetPresets().size(), which Rebuild relies on.
    FPreset->addItem(u"Eigenes Format"_s);
    FPreset->setAccessibleName(u"Vorlage"_s);
    AddRow(sheetForm, u"&Vorlage:"_s, FPreset);
    FCols = CountBox(sheet, 1, 50, u"Spalten"_s);
    AddRow(sheetForm, u"&Spalten:"_s, FCols);
    FRowsBox = CountBox(sheet, 1, 100, u"Zeilen"_s);
    AddRow(sheetForm, u"&Zeilen:"_s, FRowsBox);
    FWidth = MmBox(sheet, 5, kA4WidthMm, u"Etikettenbreite"_s);
    AddRow(sheetForm, u"&Breite:"_s, FWidth);
    FHeight = MmBox(sheet, 5, kA4HeightMm, u"Etikettenhöhe"_s);
    AddRow(sheetForm, u"&Höhe:"_s, FHeight);
    FLeft = MmBox(sheet, 0, 100, u"Rand links"_s);
    AddRow(sheetForm, u"Rand &links:"_s, FLeft);
    FTop = MmBox(sheet, 0, 100, u"Rand oben"_s);
    AddRow(sheetForm, u"Rand &oben:"_s, FTop);
    FGapX = MmBox(sheet, 0, 50, u"Abstand waagrecht"_s);
    AddRow(sheetForm, u"Abstand &waagrecht:"_s, FGapX);
    FGapY = MmBox(sheet, 0, 50, u"Abstand senkrecht"_s);
    AddRow(sheetForm, u"Abstand s&enkrecht:"_s, FGapY);
    // 5000 is the largest page the boxes above allow, 50 columns by 100 rows; Rebuild lowers the
    // limit to the current format's labels per page.
    FStart = CountBox(sheet, 1, 5000, u"Startposition"_s);
    FStart->setToolTip(u"Das erste freie Etikett des Bogens, zeilenweise von links oben gezählt"_s);
    AddRow(sheetForm, u"S&tartposition:"_s, FStart);
    FSheetGroup = sheet;
    form->addRow(sheet);

    FQr = new QCheckBox(u"&QR-Code (Fahnenetikett, ab 12-mm-Band)"_s, settings);
    form->addRow(FQr);

    FPreview = new TLabelPreview(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(FPreview);
    scroll->setAccessibleName(u"Vorschau"_s);
    scroll->setBackgroundRole(QPalette::Dark);
    FReport = new QPlainTextEdit(this);
    FReport->setReadOnly(true);
    FReport->setAccessibleName(u"Hinweise"_s);
    // Without this the Tab key would not lead out of the text field for keyboard users.
    FReport->setTabChangesFocus(true);
    FReport->setMaximumHeight(140);
    auto* reportLabel = new QLabel(u"&Hinweise:"_s, this);
    reportLabel->setBuddy(FReport);

    auto* buttons = new QDialogButtonBox(this);
    FPdf = buttons->addButton(u"&PDF speichern…"_s, QDialogButtonBox::ActionRole);
    FCsv = buttons->addButton(u"&CSV speichern…"_s, QDialogButtonBox::ActionRole);
    FPrint = buttons->addButton(u"&Drucken…"_s, QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(u"Schließen"_s);
    // Buttons in a dialog are auto-default, so Enter in one of the number fields could otherwise
    // start saving or printing.
    for (QPushButton* b : {FPdf, FCsv, FPrint})
        b->setAutoDefault(false);
    connect(FPdf, &QPushButton::clicked, this, &TLabelWindow::SavePdfClick);
    connect(FCsv, &QPushButton::clicked, this, &TLabelWindow::SaveCsvClick);
    connect(FPrint, &QPushButton::clicked, this, &TLabelWindow::PrintClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* right = new QVBoxLayout;
    right->addWidget(scroll, 1);
    right->addWidget(reportLabel);
    right->addWidget(FReport);
    auto* columns = new QHBoxLayout;
    columns->addWidget(settings);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(buttons);

    // Shared by the controls whose change only needs a new layout. FUpdating keeps it quiet while
    // the program itself sets values. The preset box has its own handler, because it first has to
    // overwrite the sheet fields.
    const auto changed = [this] {
        if (!FUpdating)
            Rebuild();
    };
    for (QComboBox* box : {FKind, FPorts, FMedium, FTape})
        connect(box, &QComboBox::currentIndexChanged, this, changed);
    for (QDoubleSpinBox* box :
         {FMargin, FMinLen, FMaxLen, FWidth, FHeight, FLeft, FTop, FGapX, FGapY})
        connect(box, &QDoubleSpinBox::valueChanged, this, changed);
    for (QSpinBox* box : {FCols, FRowsBox, FStart})
        connect(box, &QSpinBox::valueChanged, this, changed);
    connect(FQr, &QCheckBox::toggled, this, changed);
    connect(FPreset, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Choosing "Eigenes Format" changes no sizes: its index lies behind the presets. The flag
        // also stops the selection that Rebuild makes itself from coming back here.
        if (FUpdating || i < 0 || i >= static_cast<int>(SheetPresets().size()))
            return;
        ReadControls();
        FOptions.Sheet = SheetPresets()[static_cast<size_t>(i)];
        ShowOptions();
        Rebuild();
    });
}

void TLabelWindow::ShowOptions()
{
    // Each setter below may emit a change signal. Without the flag the first one would run
    // Rebuild, and ReadControls would overwrite FOptions with values from controls not yet set.
    FUpdating = true;
    const TLabelOptions& o = FOptions;
    FKind->setCurrentIndex(static_cast<int>(o.Kind));
    FPorts->setCurrentIndex(o.UsedOnly ? 1 : 0);
    FMedium->setCurrentIndex(o.Medium == lmTape ? 0 : 1);
    const int tape = FTape->findData(o.Tape.TapeMm);
    // A width that the list does not offer falls back to the 12 mm entry, and the next
    // ReadControls takes that over into the options.
    FTape->setCurrentIndex(tape >= 0 ? tape : FTape->findData(12));
    // The boxes clamp to their ranges: a stored margin of 9 mm shows as 5, and Rebuild reads the 5
    // back into the options.
    FMargin->setValue(o.Tape.MarginMm);
    FMinLen->setValue(o.Tape.MinLengthMm);
    FMaxLen->setValue(o.Tape.MaxLengthMm);
    FCols->setValue(o.Sheet.Cols);
    FRowsBox->setValue(o.Sheet.Rows);
    FWidth->setValue(o.Sheet.LabelW);
    FHeight->setValue(o.Sheet.LabelH);
    FLeft->setValue(o.Sheet.Left);
    FTop->setValue(o.Sheet.Top);
    FGapX->setValue(o.Sheet.GapX);
    FGapY->setValue(o.Sheet.GapY);
    FStart->setValue(o.StartPos);
    FQr->setChecked(o.Qr);
    FUpdating = false;
}

void TLabelWindow::ReadControls()
{
    TLabelOptions& o = FOptions;
    // A combo box without a selection reports -1, which must not be cast to a kind.
    o.Kind = static_cast<TLabelKind>(std::max(0, FKind->currentIndex()));
    // The chosen rows are this opening's own; the file keeps "all" or "used".
    if (FPorts->currentIndex() < 2)
        o.UsedOnly = FPorts->currentIndex() == 1;
    o.Medium = FMedium->currentIndex() == 1 ? lmSheet : lmTape;
    o.Tape.TapeMm = FTape->currentData().toInt();
    o.Tape.MarginMm = FMargin->value();
    o.Tape.MinLengthMm = FMinLen->value();
    o.Tape.MaxLengthMm = FMaxLen->value();
    o.Sheet.Cols = FCols->value();
    o.Sheet.Rows = FRowsBox->value();
    o.Sheet.LabelW = FWidth->value();
    o.Sheet.LabelH = FHeight->value();
    o.Sheet.Left = FLeft->value();
    o.Sheet.Top = FTop->value();
    o.Sheet.GapX = FGapX->value();
    o.Sheet.GapY = FGapY->value();
    o.StartPos = FStart->value();
    o.Qr = FQr->isChecked();
}

// The one path from the controls to the result: reads the options, matches the preset, sets limits
// and enabled states, then builds set, run, preview and report in that order. Runs after a change
// in any of the connected controls and once on opening.
void TLabelWindow::Rebuild()
{
    ReadControls();
    const TLabelOptions& o = FOptions;
    FUpdating = true;
    // Starts at the index of "Eigenes Format", which stays selected unless a preset agrees in all
    // eight values.
    int preset = static_cast<int>(SheetPresets().size());
    for (size_t i = 0; i < SheetPresets().size(); ++i) {
        const TSheetFormat& p = SheetPresets()[i];
        // Half of the boxes' last decimal: a preset value of 48.504 comes back from its box as
        // 48.50 and still counts as the same.
        const auto same = [](double a, double b) { return std::abs(a - b) < 0.005; };
        if (p.Cols == o.Sheet.Cols && p.Rows == o.Sheet.Rows && same(p.LabelW, o.Sheet.LabelW) &&
            same(p.LabelH, o.Sheet.LabelH) && same(p.Left, o.Sheet.Left) &&
            same(p.Top, o.Sheet.Top) && same(p.GapX, o.Sheet.GapX) && same(p.GapY, o.Sheet.GapY))
            preset = static_cast<int>(i);
    }
    FPreset->setCurrentIndex(preset);
    FUpdating = false;
    FTapeGroup->setEnabled(o.Medium == lmTape);
    FSheetGroup->setEnabled(o.Medium == lmSheet);
    // Lowering the maximum may lower the value, and that signal runs a nested Rebuild: with start
    // 20 and a new format of 8 labels, the box drops to 8. Since o refers to FOptions, the rest of
    // this call already sees the new start.
    FStart->setMaximum(std::max(1, o.Sheet.PerPage()));
    // QR codes are for cables, and need 12 mm of tape.
    FQr->setEnabled(o.Kind == lkCable && (o.Medium == lmSheet || o.Tape.QrAllowed()));

    FProblem = o.Problem();
    const std::vector<TPortRef> ports =
        FPorts->currentIndex() == 2 ? FRows : LabelPorts(FNode, o.Kind, o.UsedOnly);
    // The set is built even when the options have a problem, because the CSV needs the labels but
    // no layout. The run is then left empty, which switches off PDF and printing.
    FSet = BuildLabelSet(ports, o.Kind);
    FRun = FProblem.isEmpty() ? LayoutLabels(FSet, o) : TLabelRun();
    // The addresses are the same each time; the call is needed for the new origins, the size and
    // the repaint.
    FPreview->Show(&FSet, &FRun);
    FReport->setPlainText(ReportText());
    const bool printable = FProblem.isEmpty() && FRun.Printed > 0;
    FPdf->setEnabled(printable);
    FPrint->setEnabled(printable);
    FCsv->setEnabled(!FSet.Labels.empty());
}

// The first line is the problem, a note that there are no labels, or the count, such as "10 von 12
// Etiketten, 1 Seite(n)." The left-out labels and the set's own notes follow in each case.
QString TLabelWindow::ReportText() const
{
    QStringList lines;
    if (!FProblem.isEmpty())
        lines << FProblem;
    else if (FSet.Labels.empty())
        lines << u"Keine Etiketten für die Auswahl."_s;
    else
        lines << u"%1 von %2 Etiketten, %3 Seite(n)."_s.arg(FRun.Printed)
                     .arg(FSet.Labels.size())
                     .arg(FRun.Pages);
    lines << FRun.TooLong << FSet.Report;
    return lines.join(u'\n');
}

void TLabelWindow::SavePdfClick()
{
    // The same condition that disables the button, tested again because the method is public and
    // can be called without it.
    if (!FProblem.isEmpty() || FRun.Printed == 0)
        return;
    QString file;
    if (!FPrompts.SaveFile(u"Etiketten als PDF speichern"_s, u"PDF-Dokument (*.pdf)|*.pdf"_s,
                           u"pdf"_s, FileBase(FNode, FOptions.Kind) + u".pdf"_s, file))
        return;
    try {
        // The PDF is rendered completely before the write begins, so an error while rendering
        // never touches an existing file.
        WriteFileAtomically(file, RenderLabelsPdf(FSet, FRun, FOptions));
    } catch (const std::exception& e) {
        FPrompts.ShowMessage(u"Die Etiketten konnten nicht gespeichert werden: "_s +
                             ErrorMessage(e));
    }
}

void TLabelWindow::SaveCsvClick()
{
    // Unlike the PDF, this needs only labels: it works even while the format has a problem or no
    // label fits.
    if (FSet.Labels.empty())
        return;
    QString file;
    if (!FPrompts.SaveFile(u"Etiketten als CSV speichern"_s, u"CSV-Datei (*.csv)|*.csv"_s, u"csv"_s,
                           FileBase(FNode, FOptions.Kind) + u".csv"_s, file))
        return;
    try {
        WriteFileAtomically(file, LabelsCsv(FSet));
    } catch (const std::exception& e) {
        FPrompts.ShowMessage(u"Die Etiketten konnten nicht gespeichert werden: "_s +
                             ErrorMessage(e));
    }
}

void TLabelWindow::PrintClick()
{
    if (!FProblem.isEmpty() || FRun.Printed == 0)
        return;
    if (!FPrinters.HasPrinter()) {
        FPrompts.ShowMessage(QString::fromUtf16(kNoPrinterInstalled));
        return;
    }
    std::unique_ptr<QPrinter> printer = FPrinters.NewPrinter();
    printer->setDocName(u"Rangiro – Etiketten"_s);
    // Puts the origin at the corner of the paper instead of the printable area, so that positions
    // can be counted from the sheet's edge.
    printer->setFullPage(true);
    if (!FPrinters.ExecDialog(*printer, this))
        return;
    try {
        PaintLabels(*printer, FSet, FRun, FOptions);
    } catch (const std::exception& e) {
        FPrompts.ShowMessage(u"Fehler beim Drucken: "_s + ErrorMessage(e));
    }
}

void TLabelWindow::SaveSettings()
{
    if (FSettingsFile.isEmpty())
        return;
    try {
        TIniFile ini(FSettingsFile);
        WriteLabelOptions(ini, FOptions);
        ini.UpdateFile();
    } catch (const std::exception&) {
        // As with the other settings: a file that cannot be written is not worth a message.
    }
}

// The close button, Esc and the title bar all end here through reject, so the choices are stored
// whichever way the window goes. They are saved before the base call, which closes the window and
// lets it be deleted.
void TLabelWindow::done(int result)
{
    ReadControls();
    SaveSettings();
    QDialog::done(result);
}
