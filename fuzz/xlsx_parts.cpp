// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook reader from arbitrary sheet XML and shared strings: the input up to its first NUL
// byte is the shared strings part, the rest the sheet. Both go into a small workbook (with a
// style that shows dates), whose rows are then matched against a small site as the import does.
// The rows are also read through QXmlStreamReader: when both readers take the sheet, they must
// give the same rows, and the fast scanner must not refuse what QXmlStreamReader reads.
#include "fuzz/fuzzinput.h"

#include "model/errors.h"
#include "model/rack.h"
#include "storage/portimport.h"
#include "storage/xlsxreader.h"
#include "storage/zipfile.h"

#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Splits the input, packs both parts into a zip in memory and saves it under one scratch path that
// two TXlsxReader objects open in turn. ReadRows fills the list that also feeds the matcher,
// ReadRowsXml fills the second list. Each stage catches TError by itself, so a refusal in one does
// not keep the next from running. At the end the two lists are compared, and a difference prints
// both and aborts the process.
QByteArray Workbook(const QByteArray& shared, const QByteArray& sheet)
{
    TZipWriter zip;
    zip.AddStored(u"_rels/.rels"_s,
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                  "relationships\"><Relationship Id=\"rId1\" Type=\"http://"
                  "schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                  "Target=\"xl/workbook.xml\"/></Relationships>");
    zip.AddStored(u"xl/workbook.xml"_s,
                  "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships\"><sheets><sheet name=\"Ports\" sheetId=\"1\" r:id=\"rId1\"/>"
                  "</sheets></workbook>");
    // The ids tie the parts together: rId1 is the r:id of the sheet in workbook.xml. The targets
    // are relative to xl/ and must match the entry names added below.
    zip.AddStored(
        u"xl/_rels/workbook.xml.rels"_s,
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/styles\" Target=\"styles.xml\"/></Relationships>");
    // A cell's style is a zero-based index into cellXfs: 0 has no date format, 1 uses the built-in
    // date format 14, and 2 uses the custom format 164 declared here.
    zip.AddStored(u"xl/styles.xml"_s,
                  "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                  "<numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yy\"/></numFmts>"
                  "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
                  "</cellXfs></styleSheet>");
    // Added even when it is empty, because the relationships above name this part.
    zip.AddStored(u"xl/sharedStrings.xml"_s, shared);
    zip.AddStored(u"xl/worksheets/sheet1.xml"_s, sheet);
    return zip.Finish();
}

TSite* MakeSite(TProject& root)
{
    auto* site = static_cast<TSite*>(root.AddChild(CreateNode(ntSite)));
    site->Name = u"Werk"_s;
    TDocNode* rack = site->AddChild(CreateNode(ntRack));
    rack->Name = u"R1"_s;
    // PP-01 occurs twice in the same rack, so a row that names it fits two panels, while PP-02
    // stays unique.
    for (const QString& name : {u"PP-01"_s, u"PP-02"_s, u"PP-01"_s}) {
        auto* d = static_cast<TPatchPanel*>(rack->AddChild(CreateNode(ntPanel)));
        d->Name = name;
        d->SetPortCount(24);
    }
    return site;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzApplication(false);
    const QByteArray input = Bytes(data, size);
    // Only the first NUL splits: the bytes AB, NUL, CD, NUL, E give AB as shared strings and CD,
    // NUL, E as the sheet. Without a NUL the shared strings are empty.
    const qsizetype split = input.indexOf('\0');
    const QByteArray shared = split < 0 ? QByteArray() : input.left(split);
    const QByteArray sheet = split < 0 ? input : input.mid(split + 1);
    const QByteArray book = Workbook(shared, sheet);
    const QString path = ScratchFile(u"Liste.xlsx"_s, reinterpret_cast<const uint8_t*>(book.data()),
                                     static_cast<size_t>(book.size()));
    TProject root;
    TSite* site = MakeSite(root);
    std::vector<std::pair<qint64, TSheetRow>> scanned, parsed;
    // Rows delivered before an error stay in the lists, so these flags are what tells a complete
    // read from a broken one.
    bool scannerRead = false, qtRead = false;
    QString refusal;
    try {
        TXlsxReader reader(path);
        reader.ReadRows(
            [&](qint64 number, const TSheetRow& cells) { scanned.emplace_back(number, cells); });
        scannerRead = true;
    } catch (const TError& e) {
        refusal = e.Message();
    }
    try {
        // Works on the rows gathered so far even when the scanner gave up midway, so the matcher
        // sees cut-off lists too.
        TPortListMatcher matcher(site, true);
        for (const auto& [number, cells] : scanned)
            matcher.Row(number, cells);
        ApplyPortChanges(matcher.Take());
    } catch (const TError&) {
    }
    try {
        TXlsxReader reader(path);
        reader.ReadRowsXml(
            [&](qint64 number, const TSheetRow& cells) { parsed.emplace_back(number, cells); });
        qtRead = true;
    } catch (const TError&) {
    }
    // Rows are equal when number, cell count, texts and date marks agree; rows numbered 1, 3
    // differ from 1, 2 even with the same cells. The sizes are compared first because the loops
    // index b by the sizes of a.
    const auto same = [](const std::vector<std::pair<qint64, TSheetRow>>& a,
                         const std::vector<std::pair<qint64, TSheetRow>>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].first != b[i].first || a[i].second.size() != b[i].second.size())
                return false;
            for (size_t k = 0; k < a[i].second.size(); ++k)
                if (a[i].second[k].Text != b[i].second[k].Text ||
                    a[i].second[k].IsDate != b[i].second[k].IsDate)
                    return false;
        }
        return true;
    };
    // One-sided on purpose: a sheet that only the scanner accepts passes. If only QXmlStreamReader
    // finishes, it is reported even when the rows gathered so far are equal.
    if (qtRead && (!scannerRead || !same(scanned, parsed))) {
        const auto print = [](const char* who,
                              const std::vector<std::pair<qint64, TSheetRow>>& rows) {
            std::fprintf(stderr, "%s:\n", who);
            for (const auto& [n, cells] : rows) {
                QStringList texts;
                // A leading # marks a date cell: a date with the text 5 followed by a plain x
                // prints as #5|x.
                for (const TSheetCell& c : cells)
                    texts << (c.IsDate ? u"#"_s : QString()) + c.Text;
                std::fprintf(stderr, "  %lld: %s\n", n, qPrintable(texts.join(u'|')));
            }
        };
        std::fprintf(stderr, "%s\n", qPrintable(refusal));
        print("scanner", scanned);
        print("QXmlStreamReader", parsed);
        std::abort();
    }
    return 0;
}
