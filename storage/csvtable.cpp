// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/csvtable.h"

#include "model/errors.h"

#include <QStringDecoder>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// Turns rows of text into CSV bytes and CSV bytes back into rows. Writing goes through TCsvWriter,
// which settles guard and quotes for each field and encodes it straight into its buffer. Reading
// decodes the whole input first, picks the separator from the first record, then walks the
// characters once and hands finished records to the sink. Both directions share one test for
// formula-like text, so a guard put on while writing comes off again while reading.
bool StartsFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// Starts like a formula, possibly behind a run of "'".
bool LooksGuardable(QStringView s)
{
    // Looking behind the leading "'"s keeps guarding reversible: '=1 is written as ''=1 and reads
    // back as '=1, not as =1. Text of "'"s alone runs to the end and is not guardable.
    qsizetype i = 0;
    while (i < s.size() && s[i] == u'\'')
        ++i;
    return i < s.size() && StartsFormula(s[i]);
}

// The code points of the bytes 0x80–0x9F in Windows-1252; the undefined ones map as in Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString CsvGuard(const QString& s)
{
    return LooksGuardable(s) ? u'\'' + s : s;
}

QString CsvUnguard(const QString& s)
{
    // The "'" goes only if the rest would have been guarded: '-5 becomes -5, while 'abc keeps its
    // "'".
    if (s.startsWith(u'\'') && LooksGuardable(QStringView(s).mid(1)))
        return s.mid(1);
    return s;
}

TCsvWriter::TCsvWriter()
{
    FOut = "\xEF\xBB\xBF";
}

void TCsvWriter::Append(QStringView s)
{
    AppendUtf8(FOut, s);
}

void TCsvWriter::Row(std::span<const QString> fields)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            FOut += ';';
        const QStringView f = fields[i];
        // Guard and quotes are settled before a byte is written, since the opening quote comes
        // before the guard: =a;b goes out as "'=a;b".
        const bool guard = LooksGuardable(f);
        // The guard's "'" is neither a blank nor a character that needs quotes.
        bool quote = !f.isEmpty() && ((!guard && f.front().isSpace()) || f.back().isSpace());
        for (qsizetype k = 0; k < f.size() && !quote; ++k) {
            const char16_t c = f[k].unicode();
            quote = c == u';' || c == u'"' || c == u'\n' || c == u'\r';
        }
        if (quote)
            FOut += '"';
        if (guard)
            FOut += '\'';
        if (quote) {
            // Quotes inside are doubled.
            qsizetype from = 0;
            // Each piece is copied up to and including its quote, then one more quote follows, so
            // a"b becomes a""b.
            for (qsizetype q = f.indexOf(u'"'); q >= 0; q = f.indexOf(u'"', from)) {
                Append(f.mid(from, q + 1 - from));
                FOut += '"';
                from = q + 1;
            }
            Append(f.mid(from));
            FOut += '"';
        } else {
            Append(f);
        }
    }
    FOut += "\r\n";
}

QByteArray CsvText(const QStringList& header, const std::vector<QStringList>& rows)
{
    TCsvWriter csv;
    csv.Row(header);
    for (const QStringList& r : rows)
        csv.Row(r);
    // Take moves the buffer out, so it has to come after the last row.
    return csv.Take();
}

QString DecodeCsvBytes(const QByteArray& bytes)
{
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    // Stateless makes a sequence cut off at the end of the data count as an error. The decoding
    // itself runs on conversion to QString, so hasError is asked only after that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(data.size());
    for (const char b : data) {
        const auto u = static_cast<unsigned char>(b);
        // Byte 0x80 takes entry 0, the euro sign; bytes outside 0x80–0x9F equal their code point,
        // as 0xFC for ü.
        text += u >= 0x80 && u < 0xA0 ? QChar(kCp1252High[u - 0x80]) : QChar(char16_t(u));
    }
    return text;
}

QChar DetectCsvSeparator(QStringView text)
{
    int semicolons = 0, commas = 0, tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        // A doubled quote flips the state twice and so changes nothing; line breaks inside quotes
        // do not end the first record.
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\n' || c == u'\r')
            break;
        else if (c == u';')
            ++semicolons;
        else if (c == u',')
            ++commas;
        else if (c == u'\t')
            ++tabs;
    }
    // Between commas and tabs the comma wins a tie: 2 commas, 2 tabs and 1 semicolon give a comma.
    if (commas > semicolons && commas >= tabs)
        return u',';
    if (tabs > semicolons && tabs > commas)
        return u'\t';
    return u';';
}

void ReadCsvRows(const QByteArray& bytes, const TRowSink& sink)
{
    const QString text = DecodeCsvBytes(bytes);
    const QChar sep = DetectCsvSeparator(text);
    TSheetRow row;
    QString field;
    qint64 number = 1;
    bool quoted = false;
    bool wasQuoted = false;
    bool any = false; // the record holds a character
    const auto endField = [&] {
        if (row.size() >= static_cast<size_t>(kMaxSheetColumns))
            throw TError(
                u"Zeile %1 der Liste hat mehr als %2 Spalten."_s.arg(number).arg(kMaxSheetColumns));
        row.push_back({CsvUnguard(field), false});
        field.clear();
        wasQuoted = false;
    };
    const auto endRecord = [&] {
        if (any) {
            endField();
            // The number counts blank records too, but not line breaks inside quotes. Blank lines
            // past the limit do not throw, as they hold no character.
            if (number > kMaxSheetRows)
                throw TError(u"Die Liste hat mehr als %1 Zeilen."_s.arg(kMaxSheetRows));
            bool empty = true;
            for (const TSheetCell& c : row)
                empty = empty && c.Text.isEmpty();
            // The row is cleared right after this call and reused for the next record.
            if (!empty)
                sink(number, row);
        }
        row.clear();
        field.clear();
        any = false;
        wasQuoted = false;
        ++number;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // Inside quotes a pair stands for one quote and both are consumed; a single one
                // closes the quoted part, and text behind it still joins the field.
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
            any = true;
        } else if (c == sep) {
            any = true;
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // CRLF is taken as one break, otherwise each line would advance the record number by
            // two.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRecord();
        } else {
            field += c;
            any = true;
        }
        // Checked after every character, so an unclosed quote cannot gather the rest of a large
        // input into one field.
        if (field.size() > kMaxCellText)
            throw TError(
                u"Zeile %1 der Liste hat ein Feld mit mehr als %2 Zeichen."_s.arg(number).arg(
                    kMaxCellText));
    }
    // Delivers a last record without a line break; after a final break it finds no character and
    // does nothing.
    endRecord();
}

void AppendUtf8(QByteArray& out, QStringView s)
{
    // Three bytes per UTF-16 unit is the upper bound: a surrogate pair needs four bytes for two
    // units. The surplus is cut off at the end.
    const qsizetype at = out.size();
    out.resize(at + 3 * s.size());
    auto* o = reinterpret_cast<unsigned char*>(out.data() + at);
    const char16_t* p = s.utf16();
    const char16_t* const end = p + s.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            *o++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            *o++ = static_cast<unsigned char>(0xF0 | (u >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            *o++ = '?';
        } else {
            *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(reinterpret_cast<char*>(o) - out.constData());
}
