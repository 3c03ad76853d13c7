// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <vector>

// One cell of a spreadsheet row as the port list import sees it: its text, and whether the
// spreadsheet holds a date there (which a port field never is).
struct TSheetCell {
    QString Text;
    bool IsDate = false;
};
using TSheetRow = std::vector<TSheetCell>;
// Gets each row with a value, its number in the sheet (1-based) and its cells from column A on
// (gaps as empty cells).
using TRowSink = std::function<void(qint64 number, const TSheetRow& cells)>;

// Lists beyond these are refused before they fill the memory.
constexpr qint64 kMaxSheetRows = 1'000'000;
constexpr int kMaxSheetColumns = 200;
// The longest text a spreadsheet cell holds.
constexpr qsizetype kMaxCellText = 32767;
