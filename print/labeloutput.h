// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "draw/labellayout.h"
#include "model/labels.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class TIniFile;

enum class TLabelMedium { lmTape, lmSheet };
using enum TLabelMedium;

// Everything the label window (and rangiro-cli labels) lets the user choose; remembered in
// the settings file's own section.
struct TLabelOptions {
    TLabelKind Kind = lkCable;
    bool UsedOnly = true;
    TLabelMedium Medium = lmTape;
    TTapeFormat Tape;
    TSheetFormat Sheet;
    int StartPos = 1; // first cell used on the first sheet, 1-based
    bool Qr = false;

    // QR codes when chosen, for cable labels, on tapes from 12 mm up.
    bool QrUsed() const;
    // German message for settings that give no label; empty when usable.
    QString Problem() const;
};

// The settings file section the window keeps its choices in.
inline constexpr char16_t kLabelSection[] = u"Etiketten";
// Missing or unreadable values keep what Options holds.
void ReadLabelOptions(const TIniFile& ini, TLabelOptions& options);
void WriteLabelOptions(TIniFile& ini, const TLabelOptions& options);

// The labels of a set laid out for the chosen medium, measured like the PDF and the printer
// draw them. Labels whose text does not fit at the smallest size are left out and reported.
struct TLabelRun {
    std::vector<TLabelLayout> Layouts; // one per label of the set, Fits false when left out
    QStringList TooLong;               // report lines of the labels left out
    int Printed = 0;
    int Pages = 0;
};
TLabelRun LayoutLabels(const TLabelSet& set, const TLabelOptions& options);

// Paints the printed labels onto Device (a PDF writer, or a printer set to full page): a page per
// tape label, as large as the label, or A4 sheets. Device must not be painted on yet. Progress,
// when given, is asked before every label with the number done; false stops (returns false).
// Raises TError when the device cannot be painted on.
bool PaintLabels(QPagedPaintDevice& device, const TLabelSet& set, const TLabelRun& run,
                 const TLabelOptions& options, const std::function<bool(int done)>& progress = {});

// The PDF document of the printed labels; null when Progress stopped it. Raises TError.
QByteArray RenderLabelsPdf(const TLabelSet& set, const TLabelRun& run, const TLabelOptions& options,
                           const std::function<bool(int done)>& progress = {});

// For label printers' own software (database import): a header, one row per label, one column
// per line, and for cable labels the QR text (whether or not QR codes are printed); ";"
// separated, CRLF, UTF-8 with BOM.
QByteArray LabelsCsv(const TLabelSet& set);
