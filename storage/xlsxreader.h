// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "storage/sheetrows.h"

#include <QString>

#include <memory>
#include <vector>

class TZipReader;

// No part of a workbook (sheet, shared strings, styles) is inflated beyond this.
constexpr qint64 kMaxXlsxPart = 1LL << 30;

// Reads the rows of one sheet of an XLSX workbook: the sheet "Ports" (or the one asked for), else
// the first worksheet.
// The file is untrusted. The constructor reads the workbook's sheet list and relationships, the
// shared strings (rich-text runs joined, phonetic runs left out) and which cell styles are dates;
// ReadRows then streams the sheet, one row at a time. Numbers come as their shortest text
// ("48", not "48.0"), booleans as "WAHR"/"FALSCH", dates marked. Every refusal is a TError with
// a German message naming the file: not a ZIP; a compound file (encrypted workbook or old .xls);
// an OpenDocument spreadsheet; a binary workbook; no worksheet; more than kMaxSheetRows rows or
// kMaxSheetColumns columns with values; a part larger than kMaxXlsxPart unpacked; a cell longer
// than kMaxCellText; damaged XML or a DTD.
class TXlsxReader {
public:
    // MaxPart: the unpacked size no part may pass (smaller in tests). Sheet: the sheet read when
    // the workbook has one of that name.
    explicit TXlsxReader(const QString& path, qint64 maxPart = kMaxXlsxPart,
                         const QString& sheet = QStringLiteral("Ports"));
    ~TXlsxReader();
    TXlsxReader(const TXlsxReader&) = delete;
    TXlsxReader& operator=(const TXlsxReader&) = delete;

    QString SheetName() const { return FSheetName; }
    qsizetype SharedStringCount() const { return static_cast<qsizetype>(FStarts.size()); }
    // Streams the rows. A sheet in UTF-8 (what every spreadsheet program writes) is read by a
    // small strict scanner several times faster than QXmlStreamReader, which reads the others.
    void ReadRows(const TRowSink& sink);
    // The same rows, always through QXmlStreamReader: the tests hold both readers to each other.
    void ReadRowsXml(const TRowSink& sink);

private:
    [[noreturn]] void Refuse(const QString& why) const;
    // Puts a cell that holds something into Row at Col (1-based), refusing what passes the
    // limits; false for an empty cell.
    bool PlaceCell(TSheetRow& row, int col, qint64 rowNumber, TSheetCell cell) const;
    void ReadSharedStrings(const QString& part);
    void ReadStyles(const QString& part);
    // The cell's text as ReadRows gives it, from its type, style and contents.
    TSheetCell MakeCell(int type, bool dateStyle, const QString& value, bool hasValue,
                        const QString& inlineText, bool hasInline) const;
    QString SharedString(qint64 index) const;

    QString FFileName;
    std::unique_ptr<TZipReader> FZip;
    QString FSheetName;
    QString FSheetPart;
    // All shared strings in one text, each starting at its offset: a string costs its characters
    // and one offset, however many there are.
    QString FPool;
    std::vector<quint32> FStarts;  // the pool stays below 2^32 characters: parts are smaller
    std::vector<bool> FDateStyles; // by cell style index
};
