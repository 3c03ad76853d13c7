// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/portlistfile.h"

#include "model/errors.h"
#include "model/rack.h"
#include "storage/csvtable.h"
#include "storage/portlist.h"
#include "storage/safefile.h"
#include "storage/xlsxreader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cctype>

using namespace Qt::StringLiterals;

namespace {

// Writes the port list as a workbook or as CSV and reads the rows of either back. Both writers
// take their rows from ForEachPortListRow and pass the finished bytes to WriteFileAtomically, so
// the target is touched only after everything else has worked. The workbook is first built in a
// temporary folder, sheet by sheet, with small helpers that turn a failed library call into a
// TError through ThrowXlsx. Rows must be written from top to bottom, because the library runs in
// its constant-memory mode. ReadPortListRows picks the CSV or the workbook reader and hands the
// caller's sink to it.
[[noreturn]] void ThrowXlsx(const QString& path, lxw_error code)
{
    throw TError(u"Die Arbeitsmappe \"%1\" kann nicht geschrieben werden: %2"_s.arg(
        QFileInfo(path).fileName(), QString::fromUtf8(lxw_strerror(code))));
}

// Closes the workbook when an exception leaves the writer early, which also frees it. On the
// normal path WritePortListXlsx releases the pointer and closes the workbook itself.
struct TWorkbookCloser {
    void operator()(lxw_workbook* w) const { workbook_close(w); }
};

// Characters wide, by column.
constexpr double kWidths[kPortColumnCount] = {16, 16, 12, 12, 14, 9,  20, 16, 6, 20,
                                              24, 26, 10, 10, 8,  30, 34, 14, 42};

// The non-empty entries of a pick list, as libxlsxwriter wants them: NUL-terminated texts and a
// null after the last.
struct TPickList {
    explicit TPickList(const QStringList& entries)
    {
        for (const QString& e : entries)
            if (!e.isEmpty())
                Texts.push_back(e.toUtf8());
        // Pointers borrow the buffers in Texts, so they are taken once Texts is complete, and the
        // object must outlive every use of them.
        for (QByteArray& t : Texts)
            Pointers.push_back(t.data());
        Pointers.push_back(nullptr);
    }
    std::vector<QByteArray> Texts;
    std::vector<char*> Pointers;
};

void AddPickList(lxw_worksheet* sheet, TPortColumn column, const QStringList& entries,
                 const QString& path)
{
    TPickList list(entries);
    lxw_data_validation v{};
    v.validate = LXW_VALIDATION_TYPE_LIST;
    v.value_list = list.Pointers.data();
    v.error_type = LXW_VALIDATION_ERROR_TYPE_WARNING;
    v.ignore_blank = LXW_VALIDATION_ON;
    const auto col = static_cast<lxw_col_t>(column);
    // The whole column below the header: rows a user adds get the list as well.
    if (const lxw_error e =
            worksheet_data_validation_range(sheet, 1, col, LXW_ROW_MAX - 1, col, &v))
        ThrowXlsx(path, e);
}

// A text that already reads like Excel's escape "_xHHHH_" keeps its "_" as "_x005F_", so that a
// reader's unescaping gives it back unchanged.
QString ProtectEscapes(const QString& s)
{
    if (!s.contains(u"_x"_s))
        return s;
    QString out;
    out.reserve(s.size() + 7);
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Looks for the full seven characters with four hex digits: "_x0041_" becomes
        // "_x005F_x0041_", while "_x41_" stays as it is. Only the leading "_" is replaced and i
        // moves on by one, so a closing "_" that opens another escape is checked as well.
        bool hex = s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_';
        // The test for ASCII comes first, as std::isxdigit is undefined for values beyond an
        // unsigned char.
        for (qsizetype k = i + 2; hex && k < i + 6; ++k)
            hex = s[k].unicode() < 128 && std::isxdigit(s[k].unicode()) != 0;
        out += hex ? u"_x005F"_s + s[i] : QString(s[i]);
    }
    return out;
}

void WriteText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const QString& text,
               lxw_format* format, const QString& path)
{
    // An empty text writes no cell; on the sheet "Ports" the column's own text format still covers
    // the gap.
    if (text.isEmpty())
        return;
    if (text.size() > kMaxCellText)
        throw TError(u"Zeile %1, Spalte \"%2\": der Text ist länger als %3 Zeichen und passt in "
                     u"keine Tabellenzelle."_s.arg(QString::number(row + 1),
                                                   PortListHeaders().value(col),
                                                   QString::number(kMaxCellText)));
    // One buffer for every cell: there are millions of them.
    static thread_local QByteArray utf8;
    utf8.resize(0);
    AppendUtf8(utf8, ProtectEscapes(text));
    if (const lxw_error e = worksheet_write_string(sheet, row, col, utf8.constData(), format))
        ThrowXlsx(path, e);
}

void WriteNumber(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, double value,
                 lxw_format* format, const QString& path)
{
    if (const lxw_error e = worksheet_write_number(sheet, row, col, value, format))
        ThrowXlsx(path, e);
}

// The sheet "Belegung": a row per device with ports and the sums, the used share as a number
// with a data bar that runs from 0 to 100 % (not from the smallest to the largest share, which
// would draw a half-used device as empty).
void WriteUseSheet(lxw_worksheet* sheet, TDocNode* node, lxw_format* boldText, lxw_format* text,
                   lxw_format* bold, lxw_format* percent, lxw_format* boldPercent,
                   const QString& path)
{
    // The order must match PortUseHeaders: the headers are written by index, the values by these
    // names.
    enum : lxw_col_t { colPath, colName, colPorts, colUsed, colFree, colPlaced, colShare };
    worksheet_set_column(sheet, colPath, colPath, 48, nullptr);
    worksheet_set_column(sheet, colName, colName, 22, nullptr);
    worksheet_set_column(sheet, colPorts, colPlaced, 12, nullptr);
    worksheet_set_column(sheet, colShare, colShare, 16, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    const QStringList& headers = PortUseHeaders();
    for (qsizetype c = 0; c < headers.size(); ++c)
        WriteText(sheet, 0, static_cast<lxw_col_t>(c), headers[c], boldText, path);
    // The next row to write; once the loop is done, r - 1 is the last row filled, which the ranges
    // below rely on.
    lxw_row_t r = 1;
    for (const TPortUseRow& row : PortUseRows(node)) {
        if (r >= LXW_ROW_MAX)
            throw TError(u"Die Liste hat mehr Zeilen, als eine Arbeitsmappe fasst."_s);
        lxw_format* number = row.Sum ? bold : nullptr;
        // Each name fits a cell (the sheet "Ports" holds them), their joined path may not.
        const QString where = row.Path.size() > kMaxCellText
                                  ? u"…"_s + row.Path.right(kMaxCellText - 1)
                                  : row.Path;
        // A path that is too long keeps its end, the part nearest the device, and with the "…"
        // comes to exactly kMaxCellText characters.
        WriteText(sheet, r, colPath, where, row.Sum ? boldText : text, path);
        WriteText(sheet, r, colName, row.Name, row.Sum ? boldText : text, path);
        WriteNumber(sheet, r, colPorts, row.Use.Ports, number, path);
        WriteNumber(sheet, r, colUsed, row.Use.Used, number, path);
        WriteNumber(sheet, r, colFree, row.Use.Free(), number, path);
        WriteNumber(sheet, r, colPlaced, row.Use.Placed, number, path);
        WriteNumber(sheet, r, colShare, row.Use.Fraction(), row.Sum ? boldPercent : percent,
                    path);
        ++r;
    }
    if (r == 1)
        return;
    if (const lxw_error e = worksheet_autofilter(sheet, 0, 0, r - 1, colShare))
        ThrowXlsx(path, e);
    lxw_conditional_format bar{};
    bar.type = LXW_CONDITIONAL_DATA_BAR;
    bar.min_rule_type = LXW_CONDITIONAL_RULE_TYPE_NUMBER;
    bar.min_value = 0;
    bar.max_rule_type = LXW_CONDITIONAL_RULE_TYPE_NUMBER;
    // Shares are stored as fractions, so 1 is the full bar: 0.5 shows as 50% and fills half.
    bar.max_value = 1;
    if (const lxw_error e =
            worksheet_conditional_format_range(sheet, 1, colShare, r - 1, colShare, &bar))
        ThrowXlsx(path, e);
}

} // namespace

void WritePortListXlsx(TDocNode* node, const QString& path)
{
    // Declared before the workbook, so it is destroyed after it: when an exception closes the
    // book, its folder still exists. The folder and the unfinished file are then removed together.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw TError(u"Für die Arbeitsmappe kann kein temporärer Ordner angelegt werden: %1"_s.arg(
            dir.errorString()));
    const QString temp = dir.filePath(u"Portliste.xlsx"_s);
    QByteArray tmpdir = QFile::encodeName(dir.path());
    {
        lxw_workbook_options options{};
        // Each row is flushed when a later one begins, so a sheet's cells have to be written row
        // by row; going back to an earlier row would lose them.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir.data();
        std::unique_ptr<lxw_workbook, TWorkbookCloser> book(
            workbook_new_opt(QFile::encodeName(temp).constData(), &options));
        if (!book)
            ThrowXlsx(path, LXW_ERROR_CREATING_XLSX_FILE);
        lxw_format* bold = workbook_add_format(book.get());
        format_set_bold(bold);
        // Text format: what a user types into the list stays text, too.
        lxw_format* text = workbook_add_format(book.get());
        format_set_num_format(text, "@");
        lxw_format* boldText = workbook_add_format(book.get());
        format_set_bold(boldText);
        format_set_num_format(boldText, "@");

        lxw_format* percent = workbook_add_format(book.get());
        format_set_num_format_index(percent, 9); // Excel's built-in "0%"
        lxw_format* boldPercent = workbook_add_format(book.get());
        format_set_bold(boldPercent);
        format_set_num_format_index(boldPercent, 9);

        lxw_worksheet* ports = workbook_add_worksheet(book.get(), "Ports");
        lxw_worksheet* use = workbook_add_worksheet(book.get(), "Belegung");
        lxw_worksheet* info = workbook_add_worksheet(book.get(), "Info");
        if (!ports || !use || !info)
            ThrowXlsx(path, LXW_ERROR_MEMORY_MALLOC_FAILED);
        // The format is set for whole columns, so cells left empty and rows added below are text
        // as well.
        for (int c = 0; c < kPortColumnCount; ++c)
            worksheet_set_column(ports, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 kWidths[c], text);
        worksheet_freeze_panes(ports, 1, 0);
        const QStringList& headers = PortListHeaders();
        for (int c = 0; c < kPortColumnCount; ++c)
            WriteText(ports, 0, static_cast<lxw_col_t>(c), headers[c], boldText, path);
        lxw_row_t r = 1;
        ForEachPortListRow(node, [&](const TPortListCells& row) {
            // r counts from 0 and row 0 is the header, so at most LXW_ROW_MAX - 1 ports fit. The
            // exception passes out through ForEachPortListRow, and the closer ends the workbook.
            if (r >= LXW_ROW_MAX)
                throw TError(u"Die Liste hat mehr Zeilen, als eine Arbeitsmappe fasst."_s);
            for (int c = 0; c < kPortColumnCount; ++c)
                WriteText(ports, r, static_cast<lxw_col_t>(c), row[static_cast<size_t>(c)], text,
                          path);
            ++r;
        });
        if (const lxw_error e = worksheet_autofilter(ports, 0, 0, r - 1,
                                                     static_cast<lxw_col_t>(kPortColumnCount - 1)))
            ThrowXlsx(path, e);
        AddPickList(ports, TPortColumn::Cable, CableTypes(), path);
        AddPickList(ports, TPortColumn::Color, ColorNames(), path);

        WriteUseSheet(use, node, boldText, text, bold, percent, boldPercent, path);

        worksheet_set_column(info, 0, 0, 18, nullptr);
        worksheet_set_column(info, 1, 1, 40, nullptr);
        const QString date = QDateTime::currentDateTime().toString(u"dd.MM.yyyy HH:mm"_s);
        const QString lines[][2] = {
            {u"Standort"_s, PortListSiteName(node)},
            {u"Datum"_s, date},
            {u"Programmversion"_s, u"Rangiro " RANGIRO_VERSION ""_s},
        };
        lxw_row_t ir = 0;
        for (const auto& line : lines) {
            WriteText(info, ir, 0, line[0], bold, path);
            WriteText(info, ir, 1, line[1], text, path);
            ++ir;
        }
        // Much of the file is put together only on closing, so an error such as a full disk may
        // show up here and has to be checked. workbook_close frees the workbook even when it
        // fails; releasing it first keeps the closer from closing it twice.
        lxw_workbook* raw = book.release();
        if (const lxw_error e = workbook_close(raw))
            ThrowXlsx(path, e);
    }
    QFile file(temp);
    if (!file.open(QIODevice::ReadOnly))
        throw TError(u"Die Arbeitsmappe kann nicht gelesen werden: %1"_s.arg(file.errorString()));
    WriteFileAtomically(path, file.readAll());
}

void WritePortListCsv(TDocNode* node, const QString& path)
{
    TCsvWriter csv;
    csv.Row(PortListHeaders());
    ForEachPortListRow(node, [&csv](const TPortListCells& cells) { csv.Row(cells); });
    WriteFileAtomically(path, csv.Take());
}

void ReadPortListRows(const QString& path, const TRowSink& sink, QString* sheetName)
{
    const QFileInfo info(path);
    const QString ext = info.suffix().toLower();
    if (ext == u"csv"_s || ext == u"txt"_s || ext == u"tsv"_s) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw TError(u"\"%1\" kann nicht geöffnet werden: %2"_s.arg(info.fileName(),
                                                                        file.errorString()));
        // peek does not move the read position, so readAll below still starts at the first byte.
        // When a signature matches, control leaves this block and the workbook reader opens the
        // path instead.
        const QByteArray head = file.peek(8);
        // A workbook saved under a CSV name: the workbook reader says what it is.
        if (!head.startsWith("PK") && !head.startsWith("\xD0\xCF\x11\xE0")) {
            // Checked before readAll, which takes the whole file into memory; a file of exactly
            // kMaxXlsxPart bytes still passes.
            if (file.size() > kMaxXlsxPart)
                throw TError(u"\"%1\" ist größer als %2 Bytes."_s.arg(
                    info.fileName(), QString::number(kMaxXlsxPart)));
            // The caller's sheetName is left as it was on this path, so it has to start out empty
            // to mean CSV.
            ReadCsvRows(file.readAll(), sink);
            return;
        }
    }
    TXlsxReader reader(path);
    if (sheetName)
        *sheetName = reader.SheetName();
    reader.ReadRows(sink);
}
