// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "storage/sheetrows.h"

#include <QByteArray>
#include <QStringList>

#include <span>

// CSV as spreadsheet programs with German settings write and read it: ";" between fields, CRLF,
// UTF-8 with a byte order mark. Fields are quoted when they hold a separator, a quote, a line
// break or blanks at either end; a field a spreadsheet would run as a formula gets a leading "'".
QByteArray CsvText(const QStringList& header, const std::vector<QStringList>& rows);

// The same text built a row at a time, each field encoded straight into the one output buffer.
class TCsvWriter {
public:
    TCsvWriter(); // starts with the byte order mark
    void Row(std::span<const QString> fields);
    void Row(const QStringList& fields) { Row({fields.constData(), size_t(fields.size())}); }
    QByteArray Take() { return std::move(FOut); }

private:
    void Append(QStringView s);
    QByteArray FOut;
};

// Appends S to Out as UTF-8, byte for byte what QString::toUtf8 gives (a lone surrogate as "?"),
// without a QByteArray of its own.
void AppendUtf8(QByteArray& out, QStringView s);

// A cell text that starts like a formula ("=", "+", "-", "@", tab, CR), also behind "'"s, gets
// one more "'" in front; CsvUnguard takes exactly that one off again.
QString CsvGuard(const QString& s);
QString CsvUnguard(const QString& s);

// UTF-8 (its byte order mark dropped) when the bytes are valid UTF-8, else Windows-1252.
QString DecodeCsvBytes(const QByteArray& bytes);
// ";", "," or tab: the one found most often outside quotes in the first record (";" on a tie).
QChar DetectCsvSeparator(QStringView text);

// Reads every record of Bytes (separator detected, quoted fields with line breaks, formula guards
// removed) into Sink; empty records are skipped. Throws TError (German) beyond the row or column
// limits or for a field longer than a spreadsheet cell.
void ReadCsvRows(const QByteArray& bytes, const TRowSink& sink);
