// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "storage/sheetrows.h"

#include <QString>

class TDocNode;

// The port list of Node (PortListRows) as a workbook: sheet "Ports" (bold frozen header row,
// autofilter, every cell text, pick lists for "Kabel" and "Farbe" that only warn), sheet
// "Belegung" (PortUseRows as numbers, the used share with a data bar) and sheet "Info" (site,
// date, program version). Written in libxlsxwriter's constant-memory mode, then put in
// place atomically. Throws TError (German).
void WritePortListXlsx(TDocNode* node, const QString& path);
// The same rows as CSV (CsvText), atomically.
void WritePortListCsv(TDocNode* node, const QString& path);

// Reads the rows of a port list: ".csv" and ".txt" as CSV, anything else as a workbook (the
// reader says what it is when it is none). SheetName gets the workbook's sheet read (empty for
// CSV). Throws TError (German) for what it refuses.
void ReadPortListRows(const QString& path, const TRowSink& sink, QString* sheetName = nullptr);
