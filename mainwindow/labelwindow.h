// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "print/labeloutput.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TDocNode;
class TLabelPreview;
class TPrinterAccess;
class TPrompts;

// "Etiketten…": outlet, panel port and patch cable labels of the ports below a node (or of the
// rows chosen in the port table) for tape or A4 sheets, with a preview at screen size, the
// report of labels left out and unresolved ends, PDF, CSV and printing. Application-modal: it
// holds plain pointers into the tree. Its choices live in the settings file's own section.
class TLabelWindow : public QDialog {
    Q_OBJECT
public:
    // Rows: the ports chosen in the port table (may be empty); FromTable chooses them at first.
    TLabelWindow(TDocNode* node, std::vector<TPortRef> rows, bool fromTable,
                 const QString& settingsFile, TPrompts& prompts, TPrinterAccess& printers,
                 QWidget* parent);

    const TLabelOptions& Options() const { return FOptions; }
    const TLabelSet& Labels() const { return FSet; }
    const TLabelRun& LabelRun() const { return FRun; }
    QString ReportText() const;

    void SavePdfClick();
    void SaveCsvClick();
    void PrintClick();

    QComboBox* KindBox() const { return FKind; }
    QComboBox* PortsBox() const { return FPorts; }
    QComboBox* MediumBox() const { return FMedium; }
    QComboBox* TapeBox() const { return FTape; }
    QComboBox* PresetBox() const { return FPreset; }
    QSpinBox* StartBox() const { return FStart; }
    QCheckBox* QrBox() const { return FQr; }
    TLabelPreview* Preview() const { return FPreview; }

public Q_SLOTS:
    void done(int result) override;

private:
    void BuildControls();
    void ShowOptions();
    void ReadControls();
    void Rebuild();
    void SaveSettings();

    TDocNode* FNode;
    std::vector<TPortRef> FRows;
    QString FSettingsFile;
    TPrompts& FPrompts;
    TPrinterAccess& FPrinters;
    TLabelOptions FOptions;
    TLabelSet FSet;
    TLabelRun FRun;
    QString FProblem;
    bool FUpdating = false;

    QComboBox* FKind = nullptr;
    QComboBox* FPorts = nullptr;
    QComboBox* FMedium = nullptr;
    QComboBox* FTape = nullptr;
    QDoubleSpinBox* FMargin = nullptr;
    QDoubleSpinBox* FMinLen = nullptr;
    QDoubleSpinBox* FMaxLen = nullptr;
    QComboBox* FPreset = nullptr;
    QSpinBox* FCols = nullptr;
    QSpinBox* FRowsBox = nullptr;
    QDoubleSpinBox* FWidth = nullptr;
    QDoubleSpinBox* FHeight = nullptr;
    QDoubleSpinBox* FLeft = nullptr;
    QDoubleSpinBox* FTop = nullptr;
    QDoubleSpinBox* FGapX = nullptr;
    QDoubleSpinBox* FGapY = nullptr;
    QSpinBox* FStart = nullptr;
    QCheckBox* FQr = nullptr;
    QWidget* FTapeGroup = nullptr;
    QWidget* FSheetGroup = nullptr;
    TLabelPreview* FPreview = nullptr;
    QPlainTextEdit* FReport = nullptr;
    QPushButton* FPdf = nullptr;
    QPushButton* FCsv = nullptr;
    QPushButton* FPrint = nullptr;
};

// The labels at screen size, one under the other, each framed; left-out labels are not shown.
class TLabelPreview : public QWidget {
    Q_OBJECT
public:
    explicit TLabelPreview(QWidget* parent);
    void Show(const TLabelSet* set, const TLabelRun* run);
    QSize sizeHint() const override;
    // The labels' top left corners in points, as painted (tests compare them with the layout).
    const std::vector<QPointF>& Origins() const { return FOrigins; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double Scale() const;

    const TLabelSet* FSet = nullptr;
    const TLabelRun* FRun = nullptr;
    std::vector<QPointF> FOrigins; // per label of the set; only those that fit are painted
    QSizeF FExtent;
};
