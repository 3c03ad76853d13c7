// SPDX-License-Identifier: GPL-3.0-or-later
// Port lists in spreadsheets: the rows, CSV written and read, workbooks written and read, the
// import's matching and the round trip through both formats.
#include "model/connection.h"
#include "model/errors.h"
#include "model/rack.h"
#include "storage/csvtable.h"
#include "storage/portimport.h"
#include "storage/portlist.h"
#include "storage/portlistfile.h"
#include "storage/safefile.h"
#include "storage/xlsxreader.h"
#include "storage/zipfile.h"
#include "tests/common/memorymark.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <iostream>
#include <random>

using namespace Qt::StringLiterals;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMeasureMemory = false; // the sanitizers' own bookkeeping swamps the figures
#else
constexpr bool kMeasureMemory = true;
#endif

// The node is moved into its parent, so the pointer returned does not own it and is good only as
// long as the tree lives.
template <class T> T* Add(TDocNode* parent, const QString& name)
{
    auto n = std::make_unique<T>();
    n->Name = name;
    return parent->AddChild(std::move(n));
}

// pos is the lowest unit the device takes: position 3 with height 2 is shown as "HE 3–4". The
// ports exist only after SetPortCount, so callers may fill Port(0) to Port(ports - 1) once this
// returns.
TPatchPanel* AddDevice(TDocNode* rack, const QString& name, int pos, int ports,
                       TPanelKind kind = pkCopper, int height = 1)
{
    TPatchPanel* d = Add<TPatchPanel>(rack, name);
    d->PosHE = pos;
    d->HeightHE = height;
    d->Kind = kind;
    d->SetPortCount(ports);
    return d;
}

// Werk / Halle 1 / EG / Technik / R1 with a switch (HE 3–4) and a patch panel (HE 10), and R2
// in the same room with a second "PP-01".
struct TSite2 {
    // Root owns the whole tree; the raw pointers below only point into it.
    std::unique_ptr<TProject> Root = std::make_unique<TProject>();
    TSite* Site;
    TFloor* Floor;
    TRack* R1;
    TRack* R2;
    TPatchPanel* Switch;
    TPatchPanel* Panel;
    TPatchPanel* Panel2;

    TSite2()
    {
        Site = Add<TSite>(Root.get(), u"Werk"_s);
        auto* b = Add<TBuilding>(Site, u"Halle 1"_s);
        Floor = Add<TFloor>(b, u"EG"_s);
        auto* room = Add<TRoom>(Floor, u"Technik"_s);
        R1 = Add<TRack>(room, u"R1"_s);
        R2 = Add<TRack>(room, u"R2"_s);
        Switch = AddDevice(R1, u"SW-01"_s, 3, 4, pkSwitch, 2);
        Panel = AddDevice(R1, u"PP-01"_s, 10, 3);
        // Has no ports and therefore no rows in a list, but as the top unit of R1 it serves the
        // test of a sheet without data.
        AddDevice(R1, u"Blende"_s, 12, 0, pkBlank);
        Panel2 = AddDevice(R2, u"PP-01"_s, 1, 2);
        Panel->Port(0)->Caption = u"A-01"_s;
        Panel->Port(0)->Remote = u"SW-01/2"_s;
        Panel->Port(0)->PlanFloor = Floor->Id;
        // An id that no floor has. The port still counts as placed in the use sheet, and its plan
        // column shows "?".
        Panel->Port(1)->PlanFloor = u"weg"_s;
        Panel->Port(1)->Color = u"Blau"_s;
    }
};

// Keeps only the texts. Row numbers and date marks are dropped, so tests that need those call a
// reader directly.
std::vector<QStringList> Rows(const QString& path)
{
    std::vector<QStringList> rows;
    ReadPortListRows(path, [&](qint64, const TSheetRow& cells) {
        QStringList r;
        for (const TSheetCell& c : cells)
            r << c.Text;
        rows.push_back(r);
    });
    return rows;
}

QString PortListData(const QString& name)
{
    return TestDataPath(u"portlists/"_s + name);
}

// The message a reading refuses with; empty when it read.
QString Refusal(const std::function<void()>& read)
{
    // Only a TError counts as a refusal; any other exception passes through and fails the test. As
    // an empty result means success, a refusal has to carry a text to be noticed.
    try {
        read();
    } catch (const TError& e) {
        return e.Message();
    }
    return {};
}

// A row that was read can end before the last column when the cells there are empty, so it is
// filled up before it is compared with a full row. Longer rows stay as they are.
QStringList Padded(QStringList r, qsizetype n)
{
    while (r.size() < n)
        r << QString();
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rows

TEST(PortListRows, OneRowPerPortWithItsPlaceAndFields)
{
    TSite2 s;
    const std::vector<QStringList> rows = PortListRows(s.Site);
    ASSERT_EQ(rows.size(), 4u + 3u + 2u); // the blank plate has no ports
    EXPECT_EQ(PortListHeaders().size(), kPortColumnCount);
    // R1 from the top unit down: the panel at HE 10 first.
    const QStringList& first = rows[0];
    // The 19 fields in column order. The last is the key that the import matches by: the device's
    // id, "#" and the port number counted from one, so Port(0) ends in "#1".
    EXPECT_EQ(first,
              (QStringList{u"Werk"_s, u"Halle 1"_s, u"EG"_s, u"Technik"_s, u"R1"_s, u"HE 10"_s,
                           u"PP-01"_s, KindCaption(pkCopper), u"1"_s, u"A-01"_s, QString(),
                           u"SW-01/2"_s, QString(), QString(), QString(), QString(),
                           ConnectionText(ConnectionOf(s.Panel, s.Panel->Port(0))), u"EG"_s,
                           s.Panel->Id + u"#1"_s}));
    EXPECT_FALSE(first[int(TPortColumn::Connection)].isEmpty());
    EXPECT_EQ(rows[1][int(TPortColumn::Plan)], u"?"_s); // placed on a floor that is gone
    EXPECT_EQ(rows[1][int(TPortColumn::Color)], u"Blau"_s);
    // Rows 0 to 2 are the panel's three ports, 3 to 6 the switch's four, and 7 and 8 belong to R2.
    EXPECT_EQ(rows[3][int(TPortColumn::Units)], u"HE 3–4"_s);
    EXPECT_EQ(rows[3][int(TPortColumn::Device)], u"SW-01"_s);
    EXPECT_EQ(rows[7][int(TPortColumn::Rack)], u"R2"_s);

    // Below a device: only its ports.
    EXPECT_EQ(PortListRows(s.Panel2).size(), 2u);
    // The panel's 3 ports and the switch's 4, without those of the other rack.
    EXPECT_EQ(PortListRows(s.R1).size(), 7u);
}

// ---------------------------------------------------------------------------------------------
// CSV

TEST(PortListCsv, WrittenForSpreadsheetsWithBomCrlfQuotesAndFormulaGuard)
{
    // The fields cover the two treatments separately. "=1+1" and "-5" begin like a formula and get
    // an apostrophe in front. A separator, a quote, a line break or a leading blank puts the field
    // in quotes, with inner quotes doubled.
    const QByteArray text = CsvText({u"A"_s, u"B"_s}, {{u"=1+1"_s, u"x;y"_s},
                                                       {u"Zeile\nzwei"_s, u" Rand"_s},
                                                       {u"\"zitiert\""_s, u"-5"_s},
                                                       {u"Grün"_s, QString()}});
    // The line break inside a field stays a bare LF although records end in CRLF, and an empty
    // last field still gets its separator before it.
    EXPECT_EQ(text, QByteArray("\xEF\xBB\xBF"
                               "A;B\r\n"
                               "'=1+1;\"x;y\"\r\n"
                               "\"Zeile\nzwei\";\" Rand\"\r\n"
                               "\"\"\"zitiert\"\"\";'-5\r\n"
                               "Gr\xC3\xBCn;\r\n"));
}

TEST(PortListCsv, FormulaGuardIsTakenOffExactlyOnce)
{
    // The hard cases already begin with an apostrophe. "'=x" has to gain another one, because
    // "'=x" is also what a guarded "=x" looks like; without it, reading would take off a quote
    // that the user typed.
    const QString cases[] = {u"=SUMME(A1)"_s, u"+49 30"_s, u"-"_s,    u"@home"_s, u"\tTab"_s,
                             u"\rCR"_s,       u"'=x"_s,    u"''+y"_s, u"'text"_s, u"'"_s,
                             u"a=b"_s,        QString(),   u"''"_s};
    for (const QString& c : cases) {
        const QString guarded = CsvGuard(c);
        EXPECT_EQ(CsvUnguard(guarded), c) << c.toStdString();
        // The emptiness test comes first because an empty text has no first character to look at.
        EXPECT_TRUE(guarded.isEmpty() || !QStringLiteral("=+-@\t\r").contains(guarded[0]))
            << c.toStdString();
    }
    EXPECT_EQ(CsvGuard(u"'text"_s), u"'text"_s);
    EXPECT_EQ(CsvUnguard(u"'text"_s), u"'text"_s); // a quote the user wrote stays
}

TEST(PortListCsv, DecodesUtf8WithAndWithoutBomElseWindows1252)
{
    EXPECT_EQ(DecodeCsvBytes("\xEF\xBB\xBFGr\xC3\xBCn"), u"Grün"_s);
    EXPECT_EQ(DecodeCsvBytes("Gr\xC3\xBCn \xF0\x9F\x98\x80"), u"Grün 😀"_s);
    // The byte FC followed by "n" is not valid UTF-8, so the whole text is read as Windows-1252,
    // where 80 is the euro sign and 93 and 94 are the curly quotes.
    EXPECT_EQ(DecodeCsvBytes("Gr\xFCn \x80 \x93x\x94 \x9F"), u"Grün € “x” Ÿ"_s);
}

TEST(PortListCsv, SeparatorIsTheOneMostOftenOutsideQuotesInTheFirstRecord)
{
    // The first case has two semicolons in its first record; the commas of the second record do
    // not count. On a tie the semicolon goes before the comma and the comma before the tab, and a
    // text without a separator gives the semicolon. In the last case the quoted line break does
    // not end the record, so its only separator outside quotes is the comma.
    const std::pair<const char*, char16_t> cases[] = {
        {"a;b;c\n1,2,3,4,5", u';'},
        {"a,b,c", u','},
        {"a\tb\tc", u'\t'},
        {"\"x;y;z\",b,c", u','},
        {"a", u';'},
        {"a,b;c", u';'},
        {"a\tb,c", u','},
        {"\"a\nb;c;d\",e", u','},
    };
    for (const auto& [text, sep] : cases)
        EXPECT_EQ(DetectCsvSeparator(QString::fromUtf8(text)), QChar(sep)) << text;
}

TEST(PortListCsv, ReadsQuotedFieldsWithLineBreaksAndSkipsEmptyRecords)
{
    std::vector<std::pair<qint64, QStringList>> got;
    // One text with the awkward forms together: a quoted CRLF, a doubled quote, an empty record, a
    // record of separators only, guarded fields, a trailing separator, a lone CR as record end and
    // a last record without one.
    ReadCsvRows("a;\"b\r\nc\";\"d\"\"e\"\r\n\r\n;;\n'=x;'-1;\"\";\rlast",
                [&](qint64 n, const TSheetRow& r) {
                    QStringList cells;
                    for (const TSheetCell& c : r)
                        cells << c.Text;
                    got.emplace_back(n, cells);
                });
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].second, (QStringList{u"a"_s, u"b\r\nc"_s, u"d\"e"_s}));
    // Records are counted, not lines of text. The first record spans two lines, and the two empty
    // records are skipped but still numbered, so "'=x" is record 4 although it stands in the fifth
    // line.
    EXPECT_EQ(got[1].first, 4);
    // The guards are off again, and the trailing separator gives a fourth, empty field after the
    // quoted empty one.
    EXPECT_EQ(got[1].second, (QStringList{u"=x"_s, u"-1"_s, QString(), QString()}));
    EXPECT_EQ(got[2].second, (QStringList{u"last"_s}));
}

TEST(PortListCsv, FilesInTheThreeSeparatorsAndBothEncodingsReadAlike)
{
    // The same table for the three files. A semicolon inside a field must not split it in the
    // semicolon file, the CRLF must stay within its field, "=1+1" must arrive without a guard, and
    // the euro sign must come out alike from both encodings.
    const std::vector<QStringList> expected = {
        {u"Gerät"_s, u"Nr."_s, u"Bezeichnung"_s, u"Bemerkung"_s},
        {u"PP-01"_s, u"1"_s, u"Büro; Süd"_s, u"Zeile 1\r\nZeile 2"_s},
        {u"PP-01"_s, u"2"_s, u"=1+1"_s, u"Preis 5 €"_s},
    };
    for (const char* name : {"semicolon-bom.csv", "comma.csv", "tab-cp1252.csv"})
        EXPECT_EQ(Rows(PortListData(QString::fromLatin1(name))), expected) << name;
}

TEST(PortListCsv, RefusesListsBeyondTheLimits)
{
    QByteArray wide;
    // The loop includes the limit itself, so the record has at least one field too many.
    for (int i = 0; i <= kMaxSheetColumns; ++i)
        wide += "x;";
    EXPECT_NE(Refusal([&] { ReadCsvRows(wide, [](qint64, const TSheetRow&) {}); }), QString());
    const QByteArray longField = "a;" + QByteArray(kMaxCellText + 1, 'x');
    EXPECT_TRUE(Refusal([&] {
                    ReadCsvRows(longField, [](qint64, const TSheetRow&) {});
                }).contains(u"Zeichen"_s));
    QByteArray deep;
    // Two bytes for each record, reserved at once so that the million appends below do not keep
    // moving the buffer.
    deep.reserve(2 * (kMaxSheetRows + 1));
    for (qint64 i = 0; i <= kMaxSheetRows; ++i)
        deep += "1\n";
    EXPECT_TRUE(Refusal([&] {
                    ReadCsvRows(deep, [](qint64, const TSheetRow&) {});
                }).contains(u"1000000 Zeilen"_s));
}

// ---------------------------------------------------------------------------------------------
// Workbooks written here

TEST(PortListXlsx, WritesPortsAndInfoThatReadBackCellForCell)
{
    TSite2 s;
    // Looks like a formula but has to be stored as text. The rows are compared with the plain port
    // texts, so an apostrophe added as in CSV would fail here too.
    s.Panel->Port(2)->Notes = u"=A1+1"_s;
    s.Panel->Port(2)->Caption = u"Raum 3–4 ✓ 😀"_s;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"liste.xlsx"_s);
    WritePortListXlsx(s.Site, path);

    std::vector<QStringList> expected = PortListRows(s.Site);
    // PortListRows gives the ports only, while the file starts with the header row.
    expected.insert(expected.begin(), PortListHeaders());
    std::vector<QStringList> got = Rows(path);
    for (QStringList& r : got)
        r = Padded(r, kPortColumnCount);
    EXPECT_EQ(got, expected);

    // Opened without a sheet name, the reader settles on "Ports" in a workbook that holds three
    // sheets.
    TXlsxReader reader(path);
    EXPECT_EQ(reader.SheetName(), u"Ports"_s);
    TZipReader zip(path);
    const QString sheet = QString::fromUtf8(zip.ReadEntry(u"xl/worksheets/sheet1.xml"_s));
    EXPECT_TRUE(sheet.contains(u"<pane ySplit=\"1\""_s)) << "frozen header row";
    // S is the nineteenth column, and row 10 is the header plus nine ports.
    EXPECT_TRUE(sheet.contains(u"<autoFilter ref=\"A1:S10\"/>"_s));
    // With this style a spreadsheet program asks but lets the user keep a value outside the list,
    // which fits the import: it takes such values and only notes them.
    EXPECT_TRUE(sheet.contains(u"errorStyle=\"warning\""_s));
    EXPECT_TRUE(
        sheet.contains(u"\"Cat5e,Cat6,Cat6A,Cat7,Cat7A,Cat8,LWL OM3,LWL OM4,LWL OS2,Telefon\""_s));
    EXPECT_TRUE(
        sheet.contains(u"Grau,Blau,Gelb,Grün,Rot,Orange,Weiß,Schwarz,Violett,Pink,Türkis"_s));
    EXPECT_FALSE(sheet.contains(u"<f>"_s)) << "no cell is a formula";
    const QString info = QString::fromUtf8(zip.ReadEntry(u"xl/worksheets/sheet3.xml"_s));
    EXPECT_TRUE(info.contains(u"Werk"_s));
    // RANGIRO_VERSION is a plain string literal. Joined with its neighbours it takes the u prefix
    // of the first and the _s suffix of the last.
    EXPECT_TRUE(info.contains(u"Rangiro " RANGIRO_VERSION ""_s));
    const QString styles = QString::fromUtf8(zip.ReadEntry(u"xl/styles.xml"_s));
    EXPECT_TRUE(styles.contains(u"<b/>"_s)) << "bold header";
}

// TSite2 with used and placed ports on every device with ports:
//   R1 PP-01 (HE 10): 3 ports, 1 used, 2 placed;  R1 SW-01 (HE 3–4): 4 ports, 2 used, 1 placed;
//   R2 PP-01: 2 ports, both used, none placed.
struct TUseSite : TSite2 {
    // TSite2's constructor has already run, so the devices exist. The ports show what counts as
    // used: a target alone, a remote end alone or a caption alone is enough. The panel's second
    // port has only a colour and a floor and counts as placed but not as used.
    TUseSite()
    {
        Switch->Port(0)->Target = u"Dose 1"_s;
        Switch->Port(3)->Remote = u"Core/1"_s;
        Switch->Port(3)->PlanFloor = Floor->Id;
        Panel2->Port(0)->Caption = u"B-01"_s;
        Panel2->Port(1)->Target = u"Dose 2"_s;
    }
};

// The sheet "Belegung" of a workbook, as its cells' texts; the share column as a number apart.
struct TUseSheet {
    // The header row keeps its seven texts, while the rows after it have six because the share
    // goes to Shares. Shares is therefore one shorter: Shares[0] belongs to Rows[1].
    std::vector<QStringList> Rows;
    std::vector<double> Shares;
};

TUseSheet ReadUseSheet(const QString& path)
{
    // The size limit is passed as well because the sheet name is the argument after it.
    TXlsxReader reader(path, kMaxXlsxPart, u"Belegung"_s);
    EXPECT_EQ(reader.SheetName(), u"Belegung"_s);
    TUseSheet sheet;
    reader.ReadRows([&](qint64, const TSheetRow& cells) {
        QStringList r;
        for (const TSheetCell& c : cells) {
            EXPECT_FALSE(c.IsDate) << c.Text.toStdString();
            r << c.Text;
        }
        // Filled up before the last cell is taken off; in a shorter row takeLast would remove a
        // count in place of the share.
        r = Padded(r, 7);
        if (!sheet.Rows.empty()) {
            bool ok = false;
            sheet.Shares.push_back(r.takeLast().toDouble(&ok));
            EXPECT_TRUE(ok) << r.join(u'|').toStdString();
        }
        sheet.Rows.push_back(r);
    });
    return sheet;
}

TEST(PortListXlsx, UseSheetCountsEveryDeviceAndSumsRacksAndSite)
{
    TUseSite s;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"liste.xlsx"_s);
    WritePortListXlsx(s.Site, path);

    const QString r1 = u"Werk / Halle 1 / EG / Technik / R1"_s;
    const QString r2 = u"Werk / Halle 1 / EG / Technik / R2"_s;
    const TUseSheet sheet = ReadUseSheet(path);
    // Free is ports minus used, for instance 3 - 1 = 2 for the first panel. The sums add up the
    // device rows above them: 3 + 4 = 7 ports in R1, and with the 2 of R2 the site has 9.
    const std::vector<QStringList> expected = {
        {u"Pfad"_s, u"Gerät"_s, u"Ports"_s, u"Belegt"_s, u"Frei"_s, u"Im Grundriss"_s,
         u"Belegung"_s},
        {r1, u"PP-01"_s, u"3"_s, u"1"_s, u"2"_s, u"2"_s},
        {r1, u"SW-01"_s, u"4"_s, u"2"_s, u"2"_s, u"1"_s},
        {r1, u"Summe Schrank"_s, u"7"_s, u"3"_s, u"4"_s, u"3"_s},
        {r2, u"PP-01"_s, u"2"_s, u"2"_s, u"0"_s, u"0"_s},
        {r2, u"Summe Schrank"_s, u"2"_s, u"2"_s, u"0"_s, u"0"_s},
        {u"Werk"_s, u"Summe Standort"_s, u"9"_s, u"5"_s, u"4"_s, u"3"_s},
    };
    EXPECT_EQ(sheet.Rows, expected);
    // A sum's share is worked out from the summed counts and is not the mean of the shares above
    // it: R1 has 3 used of 7, about 0.429, where the mean of 1/3 and 1/2 would be about 0.417.
    const std::vector<double> shares = {1.0 / 3, 0.5, 3.0 / 7, 1.0, 1.0, 5.0 / 9};
    ASSERT_EQ(sheet.Shares.size(), shares.size());
    // Share 0 stands in sheet row 2, below the header, hence the 2 added in the message.
    for (size_t i = 0; i < shares.size(); ++i)
        EXPECT_NEAR(sheet.Shares[i], shares[i], 1e-12) << "row " << i + 2;

    // The share is shown in percent with a bar that runs from 0 to 100 %, whatever the shares.
    TZipReader zip(path);
    const QString xml = QString::fromUtf8(zip.ReadEntry(u"xl/worksheets/sheet2.xml"_s));
    // Six data rows, 2 to 7, without the header.
    EXPECT_TRUE(xml.contains(u"<conditionalFormatting sqref=\"G2:G7\">"_s)) << xml.toStdString();
    EXPECT_TRUE(xml.contains(u"<cfRule type=\"dataBar\""_s));
    EXPECT_TRUE(xml.contains(u"<cfvo type=\"num\" val=\"0\"/><cfvo type=\"num\" val=\"1\"/>"_s));
    EXPECT_TRUE(xml.contains(u"<autoFilter ref=\"A1:G7\"/>"_s));
    EXPECT_TRUE(xml.contains(u"<pane ySplit=\"1\""_s)) << "frozen header row";
    EXPECT_FALSE(xml.contains(u"<f>"_s)) << "no cell is a formula";
    const QString styles = QString::fromUtf8(zip.ReadEntry(u"xl/styles.xml"_s));
    EXPECT_TRUE(styles.contains(u"<xf numFmtId=\"9\""_s)) << "share formatted as 0 %";
}

TEST(PortListXlsx, UseSheetOfANodeWithoutPortsHasItsHeaderOnly)
{
    TUseSite s;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"blende.xlsx"_s);
    TDocNode* blank = s.R1->SortedPanels().front(); // the top unit
    ASSERT_EQ(blank->Name, u"Blende"_s);
    WritePortListXlsx(blank, path);
    const TUseSheet sheet = ReadUseSheet(path);
    ASSERT_EQ(sheet.Rows.size(), 1u);
    EXPECT_EQ(sheet.Rows[0], PortUseHeaders());
    TZipReader zip(path);
    const QString xml = QString::fromUtf8(zip.ReadEntry(u"xl/worksheets/sheet2.xml"_s));
    // Without data rows there is no range for the bar to cover, so the element is left out.
    EXPECT_FALSE(xml.contains(u"conditionalFormatting"_s));
}

TEST(PortUseRows, EndsWithTheSumOfTheNodeListedAndOneBlockPerSite)
{
    // A second site beside the first: one rack, one device with five ports and only the last of
    // them used. It makes the project case end in two separate site blocks.
    TUseSite s;
    auto* other = Add<TSite>(s.Root.get(), u"Lager"_s);
    auto* rack = Add<TRack>(Add<TRoom>(Add<TFloor>(Add<TBuilding>(other, u"B"_s), u"OG"_s),
                                       u"Büro"_s),
                            u"R9"_s);
    TPatchPanel* far = AddDevice(rack, u"PP-09"_s, 1, 5);
    far->Port(4)->Caption = u"X"_s;
    const auto room = s.R1->Parent();
    // Per case: the node listed, then the names of the rows with the path and counts of the sums.
    struct TCase {
        const char* What;
        TDocNode* Node;
        QStringList Names;
        QStringList Sums; // "path: ports/used/free/placed"
    };
    // The list closes with a sum for the node that was asked for, so room and floor give the same
    // counts under different names and paths. For a single device the rack sum covers only that
    // device: 4/2/2/1 for the switch, although its rack has 7 ports. The project gets a sum for
    // its sites one by one and no grand total.
    const TCase cases[] = {
        {"room", room,
         {u"PP-01"_s, u"SW-01"_s, u"Summe Schrank"_s, u"PP-01"_s, u"Summe Schrank"_s,
          u"Summe Raum"_s},
         {u"Werk / Halle 1 / EG / Technik / R1: 7/3/4/3"_s,
          u"Werk / Halle 1 / EG / Technik / R2: 2/2/0/0"_s,
          u"Werk / Halle 1 / EG / Technik: 9/5/4/3"_s}},
        {"floor", s.Floor,
         {u"PP-01"_s, u"SW-01"_s, u"Summe Schrank"_s, u"PP-01"_s, u"Summe Schrank"_s,
          u"Summe Etage"_s},
         {u"Werk / Halle 1 / EG / Technik / R1: 7/3/4/3"_s,
          u"Werk / Halle 1 / EG / Technik / R2: 2/2/0/0"_s, u"Werk / Halle 1 / EG: 9/5/4/3"_s}},
        // A rack's own sum is its rack sum, not repeated.
        {"rack", s.R2, {u"PP-01"_s, u"Summe Schrank"_s},
         {u"Werk / Halle 1 / EG / Technik / R2: 2/2/0/0"_s}},
        {"device", s.Switch, {u"SW-01"_s, u"Summe Schrank"_s},
         {u"Werk / Halle 1 / EG / Technik / R1: 4/2/2/1"_s}},
        {"project", s.Root.get(),
         {u"PP-01"_s, u"SW-01"_s, u"Summe Schrank"_s, u"PP-01"_s, u"Summe Schrank"_s,
          u"Summe Standort"_s, u"PP-09"_s, u"Summe Schrank"_s, u"Summe Standort"_s},
         {u"Werk / Halle 1 / EG / Technik / R1: 7/3/4/3"_s,
          u"Werk / Halle 1 / EG / Technik / R2: 2/2/0/0"_s, u"Werk: 9/5/4/3"_s,
          u"Lager / B / OG / Büro / R9: 5/1/4/0"_s, u"Lager: 5/1/4/0"_s}},
    };
    for (const TCase& c : cases) {
        QStringList names, sums;
        for (const TPortUseRow& r : PortUseRows(c.Node)) {
            names << r.Name;
            // The flag and the name must agree. This works as a test because no device here has a
            // name beginning with "Summe".
            EXPECT_EQ(r.Sum, r.Name.startsWith(u"Summe"_s)) << c.What;
            // Device rows are compared by name only; their counts are covered by the use sheet's
            // test.
            if (r.Sum)
                sums << u"%1: %2/%3/%4/%5"_s.arg(r.Path, QString::number(r.Use.Ports),
                                                 QString::number(r.Use.Used),
                                                 QString::number(r.Use.Free()),
                                                 QString::number(r.Use.Placed));
        }
        EXPECT_EQ(names, c.Names) << c.What;
        EXPECT_EQ(sums, c.Sums) << c.What;
    }
}

TEST(PortListXlsx, RefusesATextNoCellHolds)
{
    TSite2 s;
    // One character more than a cell may hold.
    s.Panel->Port(0)->Notes = QString(kMaxCellText + 1, u'x');
    QTemporaryDir dir;
    const QString path = dir.filePath(u"liste.xlsx"_s);
    EXPECT_TRUE(Refusal([&] { WritePortListXlsx(s.Site, path); }).contains(u"Bemerkung"_s));
    // The refusal comes before there is anything at the target path, so no half-written workbook
    // is left behind.
    EXPECT_FALSE(QFile::exists(path));
}

// ---------------------------------------------------------------------------------------------
// Workbooks of other programs

TEST(PortListXlsx, ReadsWhatOtherWritersWrite)
{
    // openpyxl: shared strings, numbers for "Nr." and "VLAN", a date, a gap row, a column after
    // empty ones, the sheet "Ports" after another.
    const std::vector<QStringList> openpyxl = {
        {u"Schrank"_s, QString(), u"Gerät"_s, u"Nr."_s, u"Bezeichnung"_s, u"VLAN"_s, u"Bemerkung"_s,
         u"Farbe"_s},
        {u"R1"_s, QString(), u"PP-01"_s, u"1"_s, u"Büro 1.01"_s, u"10"_s, u"ok"_s, u"Grün"_s},
        {u"R1"_s, QString(), u"PP-01"_s, u"2"_s, u"Büro 1.02"_s, u"20"_s, u"01.03.2024"_s,
         u"Blau"_s},
        {QString(), QString(), u"PP-01"_s, u"48"_s, u"Letzter"_s, QString(), QString(), QString(),
         u"hinter der letzten Spalte"_s},
    };
    // The gap row is not delivered, so the last of these four rows is row 5 of the sheet. The
    // ninth cell lies beyond the last header and is still handed on; ignoring it is left to the
    // matching.
    EXPECT_EQ(Rows(PortListData(u"openpyxl-shared.xlsx"_s)), openpyxl);
    // XlsxWriter: rich text joined, a boolean, a formula's value, a fraction, the first sheet.
    const std::vector<QStringList> xlsxwriter = {
        {u"Gerät"_s, u"Nr."_s, u"Bezeichnung"_s, u"Bemerkung"_s, u"VLAN"_s},
        {u"PP-01"_s, u"3"_s, u"Fett und rot"_s, u"WAHR"_s, u"10"_s},
        {u"PP-01"_s, u"4"_s, u"=SUMME(A1)"_s, QString(), u"1.5"_s},
    };
    EXPECT_EQ(Rows(PortListData(u"xlsxwriter-rich.xlsx"_s)), xlsxwriter);
    // By hand: inline strings, cells and a row without references, escapes, phonetic runs
    // left out, a custom date format, a sheet prefix.
    std::vector<std::pair<qint64, TSheetRow>> rows;
    // Read directly and not through Rows, because the row numbers and the date marks are checked
    // as well.
    TXlsxReader reader(PortListData(u"inline-gaps.xlsx"_s));
    reader.ReadRows([&](qint64 n, const TSheetRow& r) { rows.emplace_back(n, r); });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first, 2);
    EXPECT_EQ(rows[1].first, 4);
    EXPECT_EQ(rows[2].first, 5);
    const TSheetRow& r4 = rows[1].second;
    // The missing first cell is filled with an empty one, so a cell's index is always its column.
    // Without this the device name would slip into the first column.
    ASSERT_EQ(r4.size(), 5u);
    EXPECT_EQ(r4[0].Text, QString());
    EXPECT_EQ(r4[1].Text, u"PP-01"_s);
    EXPECT_EQ(r4[2].Text, u"7"_s);
    // Neither the carriage return nor the blank at the end is trimmed away.
    EXPECT_EQ(r4[3].Text, u"Zeile\r zwei "_s);
    EXPECT_EQ(r4[4].Text, u"=formelwert"_s);
    const TSheetRow& r5 = rows[2].second;
    ASSERT_EQ(r5.size(), 5u);
    EXPECT_EQ(r5[1].Text, u"PP-01"_s); // rich text in the shared strings
    // Dates are marked cell by cell: the plain neighbour stays unmarked, while the next cell is
    // marked and already turned into day, month and year.
    EXPECT_FALSE(r5[2].IsDate);
    EXPECT_TRUE(r5[3].IsDate);
    EXPECT_EQ(r5[3].Text, u"01.03.2024"_s);
    EXPECT_EQ(r5[4].Text, u"FALSCH"_s);
}

TEST(PortListXlsx, RefusesForeignAndHostileFilesSayingWhy)
{
    // The file and a part of the reason that its message must give. The loop also looks for the
    // file name in the message, so that the user can tell which file was turned down.
    const std::pair<const char*, const char*> cases[] = {
        {"not-a-zip.xlsx", "kein ZIP-Archiv"},
        {"compound.xlsx", "alten Excel-Format (.xls)"},
        {"opendocument.ods", "OpenDocument-Tabelle"},
        {"binary.xlsb", "binäre Arbeitsmappe"},
        {"no-sheet.xlsx", "kein Tabellenblatt"},
        {"wide.xlsx", "200 Spalten"},
        {"long.xlsx", "1000000 Zeilen"},
        {"dtd.xlsx", "(DTD)"},
        {"broken-xml.xlsx", "beschädigt"},
        {"bad-shared-index.xlsx", "Text, den es nicht gibt"},
    };
    for (const auto& [name, why] : cases) {
        const QString message = Refusal([&] { Rows(PortListData(QString::fromLatin1(name))); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(why)))
            << name << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(name))) << message.toStdString();
    }
    // Compound files are encrypted workbooks or old ones: both are named.
    EXPECT_TRUE(
        Refusal([] { Rows(PortListData(u"compound.xlsx"_s)); }).contains(u"verschlüsselte"_s));
    // Empty cells far out (formatting) are no values.
    EXPECT_EQ(Rows(PortListData(u"empty-far.xlsx"_s)).size(), 1u);
    // A part that inflates beyond the limit stops there.
    const QString big = Refusal([] {
        // The second argument is the largest size a part may unpack to, here 1048576 bytes. The
        // same file reads under the default limit below, so it is the limit that refuses it and
        // not damage.
        TXlsxReader(PortListData(u"big-part.xlsx"_s), 1 << 20)
            .ReadRows([](qint64, const TSheetRow&) {});
    });
    EXPECT_TRUE(big.contains(u"größer als 1048576 Bytes"_s)) << big.toStdString();
    EXPECT_EQ(Rows(PortListData(u"big-part.xlsx"_s)).size(), 1u);
    // A file that does not exist is refused through the same error type, with its name in the
    // message.
    EXPECT_TRUE(Refusal([] { Rows(PortListData(u"fehlt.xlsx"_s)); }).contains(u"fehlt.xlsx"_s));
}

TEST(PortListXlsx, SharedStringsCostAtMostFourTimesTheirSizePlusAConstant)
{
    QTemporaryDir dir;
    // Long texts, and the smallest items there are (each still costs its offset).
    struct TCase {
        const char* Name;
        QByteArray Item;
        // The size the shared strings should reach. "<si/>" has 5 bytes, so 4 MB hold 838860 items
        // without any text, which shows what an item costs by itself.
        int MB;
    };
    const TCase cases[] = {
        {"long", "<si><t>Dose 1.01 im Büro mit Fenster zum Hof, Kabel Cat6A grün</t></si>", 8},
        {"empty", "<si/>", 4},
    };
    for (const auto& [name, item, mb] : cases) {
        QByteArray shared = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                            "main\">";
        const int count = static_cast<int>((qint64{mb} << 20) / item.size());
        shared.reserve(count * item.size() + 100);
        for (int i = 0; i < count; ++i)
            shared += item;
        shared += "</sst>";
        TZipWriter zip;
        // The smallest chain the reader can follow: the root relations name the workbook, whose
        // own relations name the sheet and the shared strings. The sheet has no rows, so nearly
        // all the memory measured goes to the strings.
        zip.AddDeflated(u"_rels/.rels"_s,
                        "<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" "
                        "Target=\"xl/workbook.xml\"/></Relationships>");
        zip.AddDeflated(u"xl/workbook.xml"_s,
                        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
                        "2006/relationships\"><sheets><sheet name=\"Ports\" r:id=\"s\"/>"
                        "</sheets></workbook>");
        zip.AddDeflated(u"xl/_rels/workbook.xml.rels"_s,
                        "<Relationships><Relationship Id=\"s\" Type=\"x/worksheet\" "
                        "Target=\"sheet.xml\"/><Relationship Id=\"t\" Type=\"x/sharedStrings\" "
                        "Target=\"strings.xml\"/></Relationships>");
        zip.AddDeflated(u"xl/sheet.xml"_s, "<worksheet><sheetData/></worksheet>");
        zip.AddDeflated(u"xl/strings.xml"_s, shared);
        const QString path = dir.filePath(QString::fromLatin1(name) + u".xlsx"_s);
        WriteFileAtomically(path, zip.Finish());
        // Taken now because the text is released in the next line.
        const double unpackedMB = shared.size() / 1048576.0;
        // Released before the mark is set, so that the test's own copy of the strings is not part
        // of the starting figure.
        shared = QByteArray();

        const TMemoryMark mark;
        {
            // The inner block ends the reader's life. The memory held is asked while it still
            // exists, the peak after it has gone. For 8 MB of text both bounds come to about 40
            // MB.
            TXlsxReader reader(path);
            EXPECT_EQ(reader.SharedStringCount(), count) << name;
            if (kMeasureMemory) {
                EXPECT_LE(mark.HeldMB(), 4 * unpackedMB + 8) << name;
            }
        }
        if (kMeasureMemory) {
            EXPECT_LE(mark.PeakMB(), 4 * unpackedMB + 8) << name << ": " << unpackedMB << " MB";
        }
        std::cout << name << ": " << unpackedMB << " MB of shared strings, peak " << mark.PeakMB()
                  << " MB\n";
    }
}

TEST(PortListXlsx, EveryRealWorldWorkbookReadsOrIsRefusedWithAMessage)
{
    const QString folder = CorporaPath(u"xlsx-calamine"_s);
    // The corpus is optional, so its absence skips the test and does not fail it.
    if (!QDir(folder).exists())
        GTEST_SKIP() << "corpus xlsx-calamine not found beside the clone: " << folder.toStdString();
    int read = 0, refused = 0;
    for (const QString& name : QDir(folder).entryList({u"*.xlsx"_s}, QDir::Files, QDir::Name)) {
        qint64 rows = 0;
        const QString message = Refusal([&] {
            ReadPortListRows(QDir(folder).filePath(name),
                             [&](qint64, const TSheetRow&) { ++rows; });
        });
        if (message.isEmpty()) {
            ++read;
        } else {
            ++refused;
            // Even a refusal must be a sentence about the file, not a bare parser error.
            EXPECT_TRUE(message.startsWith(u"Die Datei \""_s)) << message.toStdString();
            std::cout << name.toStdString() << ": " << message.toStdString() << '\n';
        }
    }
    std::cout << read << " read, " << refused << " refused\n";
    // A reader that refused everything would pass the loop above, so a minimum number of workbooks
    // must really be read.
    EXPECT_GE(read, 55);
    EXPECT_TRUE(Refusal([&] {
                    Rows(QDir(folder).filePath(u"pass_protected.xlsx"_s));
                }).contains(u"verschlüsselte"_s));
}

// ---------------------------------------------------------------------------------------------
// The sheet scanner held to QXmlStreamReader

namespace {

// The rows of Path through both readers, as text with "|" between cells and "#" marking dates,
// or the refusal.
std::pair<QString, QString> BothReaders(const QString& path)
{
    const auto read = [&path](bool scanner) {
        QStringList rows;
        const QString refusal = Refusal([&] {
            // Each pass opens the file anew, so neither reader works on what the other has left
            // behind.
            TXlsxReader reader(path);
            const TRowSink sink = [&rows](qint64 n, const TSheetRow& cells) {
                // The sheet's row number comes first, so a difference in numbering shows up as
                // well as one in the cells.
                QStringList texts{QString::number(n)};
                for (const TSheetCell& c : cells)
                    texts << (c.IsDate ? u"#"_s : QString()) + c.Text;
                rows << texts.join(u'|');
            };
            if (scanner)
                reader.ReadRows(sink);
            else
                reader.ReadRowsXml(sink);
        });
        // Refusals become one fixed word, as the two readers may describe the same damage
        // differently. Rows delivered before the refusal are dropped, so a partly read sheet
        // counts as refused.
        return refusal.isEmpty() ? rows.join(u'\n') : u"refused"_s;
    };
    return {read(true), read(false)};
}

// A workbook with the sheet Xml, a shared strings part (a plain and a rich text) and a style
// that shows dates (index 1).
QString SheetBook(const QString& folder, const QString& name, const QByteArray& xml)
{
    // The name must differ from call to call within a folder, as it becomes the file name and an
    // earlier workbook would be replaced.
    TZipWriter zip;
    zip.AddDeflated(u"_rels/.rels"_s,
                    "<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" "
                    "Target=\"xl/workbook.xml\"/></Relationships>");
    zip.AddDeflated(
        u"xl/workbook.xml"_s,
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships\"><sheets><sheet name=\"Ports\" r:id=\"s\"/></sheets></workbook>");
    zip.AddDeflated(
        u"xl/_rels/workbook.xml.rels"_s,
        "<Relationships><Relationship Id=\"s\" Type=\"x/worksheet\" Target=\"sheet.xml\"/>"
        "<Relationship Id=\"t\" Type=\"x/sharedStrings\" Target=\"strings.xml\"/>"
        "<Relationship Id=\"u\" Type=\"x/styles\" Target=\"styles.xml\"/>"
        "</Relationships>");
    // Index 0 is "geteilt" and index 1 is "Fett und rot", joined from two runs. The blank before
    // "und" is part of the second run and is kept.
    zip.AddDeflated(u"xl/strings.xml"_s,
                    "<sst><si><t>geteilt</t></si><si><r><t>Fett</t></r>"
                    "<r><t xml:space=\"preserve\"> und rot</t></r></si></sst>");
    // A cell with s="1" uses number format 14, the built-in short date, and is therefore read as a
    // date.
    zip.AddDeflated(u"xl/styles.xml"_s,
                    "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"
                    "</styleSheet>");
    zip.AddDeflated(u"xl/sheet.xml"_s, xml);
    const QString path = QDir(folder).filePath(name + u".xlsx"_s);
    WriteFileAtomically(path, zip.Finish());
    return path;
}

} // namespace

TEST(PortListXlsx, SheetScannerReadsWhatQXmlStreamReaderReads)
{
    QTemporaryDir dir;
    // Put in front of most cases, so that their text holds only what they are about.
    const QByteArray ns =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    struct TCase {
        const char* What;
        QByteArray Xml;
        const char* Rows; // nullptr: refused
    };
    // In the expected text the row number comes first and an empty piece stands for a missing or
    // empty cell: "2|Büro||Fett und rot|48" has nothing in column B. The date 45352 counts days
    // and gives 01.03.2024; the empty row after it leaves no line. Escapes are decoded once:
    // "_x005F_" is an underscore, so "_x005F_x0041_" ends as the text "_x0041_" and not as "A". In
    // the fifth case "&#51;" is the digit 3, which makes it row 3.
    const TCase cases[] = {
        {"plain with declaration and BOM",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + ns +
             "<sheetData><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Büro</t></is></c>"
             "<c r=\"C2\" t=\"s\"><v>1</v></c><c r=\"D2\"><v>48</v></c></row></sheetData>"
             "</worksheet>",
         "2|Büro||Fett und rot|48"},
        {"prefixes, single quotes, blanks around =, self-closing elements",
         "<x:worksheet xmlns:x='urn:x'><x:sheetData><x:row r = '1' ><x:c r='B1' t='s' >"
         "<x:v>0</x:v></x:c><x:c r='C1'/><x:c r='D1' s='1'><x:v>45352</x:v></x:c></x:row>"
         "<x:row/></x:sheetData></x:worksheet>",
         "1||geteilt||#01.03.2024"},
        {"entities, character references, CDATA, comments, a processing instruction",
         ns + "<sheetData><!-- vorne --><row><c t=\"inlineStr\"><is><t>a&lt;b&amp;c&#228;&#x1F600;"
              "&quot;&apos;&gt;</t></is></c><?pi x?><c t=\"str\"><f>A1</f><v><![CDATA[<roh>&amp;]]>"
              "</v></c></row></sheetData></worksheet>",
         "1|a<b&cä😀\"'>|<roh>&amp;"},
        {"line breaks CRLF and CR read as LF, a reference keeps CR, escapes",
         ns + "<sheetData><row><c "
              "t=\"inlineStr\"><is><t>eins\r\nzwei\rdrei&#13;_x000D__x005F_x0041_</t>"
              "</is></c></row></sheetData></worksheet>",
         "1|eins\nzwei\ndrei\r\r_x0041_"},
        {"rich inline text, phonetic runs left out, a reference in an attribute",
         ns + "<sheetData><row r=\"&#51;\"><c r=\"&#66;3\" t=\"inlineStr\"><is><r><t>Fe</t></r><r>"
              "<t>tt</t></r><rPh><t>x</t></rPh></is></c><c t=\"b\"><v>1</v></c></row></sheetData>"
              "</worksheet>",
         "3||Fett|WAHR"},
        {"nothing after sheetData is read",
         ns + "<sheetData><row><c><v>1</v></c></row></sheetData>"
              "<kaputt>",
         "1|1"},
        {"end tag that does not match",
         ns + "<sheetData><row><c><v>1</c></row></sheetData></worksheet>", nullptr},
        {"premature end", ns + "<sheetData><row><c><v>1</v>", nullptr},
        {"unknown entity",
         ns + "<sheetData><row><c t=\"str\"><v>&nbsp;</v></c></row></sheetData>"
              "</worksheet>",
         nullptr},
        {"bytes that are not UTF-8",
         ns + "<sheetData><row><c t=\"str\"><v>B\xFCro</v></c></row>"
              "</sheetData></worksheet>",
         nullptr},
        {"a control character",
         ns + "<sheetData><row><c t=\"str\"><v>a\x01</v></c></row>"
              "</sheetData></worksheet>",
         nullptr},
        {"a reference to NUL",
         ns + "<sheetData><row><c t=\"str\"><v>&#0;</v></c></row>"
              "</sheetData></worksheet>",
         nullptr},
        {"an unquoted attribute",
         ns + "<sheetData><row r=1><c><v>1</v></c></row></sheetData>"
              "</worksheet>",
         nullptr},
        {"text before the root", "Text" + ns + "<sheetData/></worksheet>", nullptr},
        {"a DTD", "<!DOCTYPE x [<!ENTITY a \"b\">]>" + ns + "<sheetData/></worksheet>", nullptr},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const QString path = SheetBook(dir.path(), QString::number(++n), c.Xml);
        const auto [scanned, qt] = BothReaders(path);
        const QString want = c.Rows ? QString::fromUtf8(c.Rows) : u"refused"_s;
        // Both readers are held to the written expectation and not just to each other, so a
        // mistake they share is found too.
        EXPECT_EQ(scanned, want) << c.What;
        EXPECT_EQ(qt, want) << c.What << " (QXmlStreamReader)";
    }
    // A DTD is named as such; damage says where.
    EXPECT_TRUE(Refusal([&] {
                    // Index 14 is the DTD case at the end of the table; a case inserted before it
                    // would shift the index.
                    Rows(SheetBook(dir.path(), u"dtd"_s, cases[14].Xml));
                }).contains(u"(DTD)"_s));
    const QString damaged = Refusal([&] {
        Rows(SheetBook(dir.path(), u"tag"_s, ns + "\n\n<sheetData><row></c></row></sheetData>"));
    });
    EXPECT_TRUE(damaged.contains(u"beschädigt: \"xl/sheet.xml\", Zeile 3"_s))
        << damaged.toStdString();
    // A sheet in UTF-16 goes to QXmlStreamReader.
    const QString utf16 =
        QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + ns +
                          "<sheetData><row><c "
                          "t=\"inlineStr\"><is><t>Büro</t></is></c></row></sheetData></worksheet>");
    // The byte order mark of little-endian UTF-16. The text is then copied as it lies in memory,
    // two bytes for each unit, so this relies on a little-endian machine.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
    EXPECT_EQ(BothReaders(SheetBook(dir.path(), u"utf16"_s, bytes)),
              std::make_pair(u"1|Büro"_s, u"1|Büro"_s));
}

TEST(PortListXlsx, BothSheetReadersAgreeOnEveryWorkbookAtHand)
{
    QStringList files;
    for (const QString& name :
         QDir(PortListData(QString())).entryList({u"*.xlsx"_s}, QDir::Files, QDir::Name))
        files << PortListData(name);
    const QString corpus = CorporaPath(u"xlsx-calamine"_s);
    // A folder that does not exist lists no files, so this adds nothing when the corpus is absent.
    for (const QString& name : QDir(corpus).entryList({u"*.xlsx"_s}, QDir::Files, QDir::Name))
        files << QDir(corpus).filePath(name);
    if (!QDir(corpus).exists())
        std::cout << "corpus xlsx-calamine not found, only the test's own workbooks compared\n";
    QTemporaryDir dir;
    TSite2 s;
    // Text that is awkward in XML: markup characters, a CRLF, and characters that look like an
    // escape but are meant literally.
    s.Panel->Port(0)->Notes = u"<&>\r\n_x0041_ 😀"_s;
    const QString own = dir.filePath(u"eigene.xlsx"_s);
    WritePortListXlsx(s.Site, own);
    files << own;
    for (const QString& file : files) {
        const auto [scanned, qt] = BothReaders(file);
        // Two refusals also count as agreement; what matters is that neither reader accepts a
        // sheet the other turns down.
        EXPECT_EQ(scanned, qt) << file.toStdString();
    }
    // Guards against a wrong folder: with no files the loop would compare nothing and still pass.
    EXPECT_GT(files.size(), 15);
}

// ---------------------------------------------------------------------------------------------
// Matching

namespace {

// The cells are plain texts; a test that needs a date sets the mark itself.
TSheetRow SheetRow(const QStringList& texts)
{
    TSheetRow r;
    for (const QString& t : texts)
        r.push_back({t, false});
    return r;
}

// Rows are numbered from 1 as in a spreadsheet, so the header is row 1 and the first data row is
// 2. Take comes last because it hands over the result of the rows fed in before.
TPortImport Match(TDocNode* site, const std::vector<TSheetRow>& rows, bool emptyClears = false)
{
    TPortListMatcher m(site, emptyClears);
    qint64 n = 0;
    for (const TSheetRow& r : rows)
        m.Row(++n, r);
    return m.Take();
}

} // namespace

TEST(PortListImport, MatchesByKeyElseByPathAndListsEveryChange)
{
    TSite2 s;
    const QString key1 = PortListKey(s.Panel, s.Panel->Port(0));
    // Headers match despite case and surrounding blanks, and an unknown column is ignored. The
    // first data row is found by its key, so its differing device name plays no part, and since
    // its caption is already "A-01" only the VLAN is a change. The second is found by device and
    // rack in spite of the lower case.
    const TPortImport r = Match(
        s.Site, {SheetRow({u" schlüssel "_s, u"GERÄT"_s, u"Schrank"_s, u"nr."_s, u"Bezeichnung"_s,
                           u"VLAN"_s, u"Unbekannt"_s}),
                 SheetRow({key1, u"wird nie umbenannt"_s, QString(), QString(), u"A-01"_s, u"10"_s,
                           u"egal"_s}),
                 SheetRow({QString(), u"pp-01"_s, u"R2"_s, u"2"_s, u"B"_s}),
                 SheetRow({u"gibt-es-nicht#1"_s, u"SW-01"_s, QString(), u"4"_s, u"Uplink"_s})});
    EXPECT_TRUE(r.Issues.empty()) << r.IssueLines().join(u'\n').toStdString();
    EXPECT_FALSE(r.Blocking());
    EXPECT_EQ(r.Rows, 3);
    ASSERT_EQ(r.Changes.size(), 3u);
    EXPECT_EQ(r.Changes[0].Port, s.Panel->Port(0));
    EXPECT_EQ(r.Changes[0].Column, TPortColumn::Vlan);
    EXPECT_EQ(r.Changes[0].Old, QString());
    EXPECT_EQ(r.Changes[0].New, u"10"_s);
    EXPECT_EQ(r.Changes[1].Port, s.Panel2->Port(1));
    EXPECT_EQ(r.Changes[1].New, u"B"_s);
    EXPECT_EQ(r.Changes[2].Port, s.Switch->Port(3)); // an unknown key falls back to the path
    EXPECT_EQ(r.ChangeLines()[0],
              u"Werk / Halle 1 / EG / Technik / R1 / PP-01 · Port 1 · VLAN: \"\" → \"10\""_s);
    ApplyPortChanges(r);
    EXPECT_EQ(s.Panel->Port(0)->VLAN, u"10"_s);
    // The other device name in the keyed row was no change, so applying the result does not rename
    // the panel.
    EXPECT_EQ(s.Panel->Name, u"PP-01"_s);
    EXPECT_EQ(s.Panel2->Port(1)->Caption, u"B"_s);
}

TEST(PortListImport, ListsRowsThatMatchNothingOrTwoPortsAndProblems)
{
    TSite2 s;
    // Gives the port a note to start from, so "neu" in row 8 replaces a text.
    s.Panel->Port(0)->Notes = u"alt"_s;
    const TPortImport r = Match(
        s.Site,
        {SheetRow({u"Gerät"_s, u"Nr."_s, u"Schrank"_s, u"Bemerkung"_s, u"Kabel"_s, u"Farbe"_s}),
         SheetRow({u"PP-01"_s, u"1"_s, QString(), u"x"_s}),      // 2: two devices
         SheetRow({u"PP-02"_s, u"1"_s, u"R1"_s, u"x"_s}),        // 3: no such device
         SheetRow({u"PP-01"_s, u"9"_s, u"R1"_s, u"x"_s}),        // 4: no port 9
         SheetRow({u"PP-01"_s, u"eins"_s, u"R1"_s, u"x"_s}),     // 5: not a number
         SheetRow({QString(), QString(), QString(), u"x"_s}),    // 6: names nothing
         SheetRow({QString(), QString(), QString(), QString()}), // blank: skipped
         SheetRow({u"PP-01"_s, u"1"_s, u"R1"_s, u"neu"_s, u"Cat6"_s, u"lila"_s}), // 8
         SheetRow({u"PP-01"_s, u"1"_s, u"R1"_s, u"nochmal"_s}),           // 9: the same port again
         SheetRow({u"PP-01"_s, u"2"_s, u"R1"_s, QString(), u"Cat9"_s})}); // 10: not listed
    std::vector<std::pair<qint64, TImportIssueKind>> kinds;
    for (const TImportIssue& i : r.Issues)
        kinds.emplace_back(i.Row, i.Kind);
    using K = TImportIssueKind;
    // The blank row 7 raises no issue but keeps its number, so the rows after it are still named
    // as the user sees them. Row 9 is a problem because row 8 already spoke for that port.
    EXPECT_EQ(kinds, (std::vector<std::pair<qint64, K>>{{2, K::TwoPorts},
                                                        {3, K::NoMatch},
                                                        {4, K::NoMatch},
                                                        {5, K::NoMatch},
                                                        {6, K::NoMatch},
                                                        {8, K::PickList},
                                                        {9, K::Problem},
                                                        {10, K::PickList}}))
        << r.IssueLines().join(u'\n').toStdString();
    EXPECT_TRUE(r.Blocking());
    EXPECT_TRUE(r.Issues[0].Text.startsWith(u"Zeile 2: passt zu 2 Ports"_s));
    EXPECT_TRUE(r.Issues[1].Text.contains(u"\"PP-02\" im Schrank \"R1\""_s));
    EXPECT_TRUE(r.Issues[2].Text.contains(u"keinen Port 9"_s));
    EXPECT_TRUE(r.Issues[5].Text.contains(u"\"lila\""_s));
    // The values outside the pick lists are taken as typed, the problem row is not.
    QStringList changes;
    for (const TPortChange& c : r.Changes)
        changes << QString::number(c.Row) + u':' + c.New;
    // Within a row the changes follow the port list's own column order and not that of the file:
    // cable and colour come before the note although the note stands first in the sheet. "nochmal"
    // from row 9 is missing.
    EXPECT_EQ(changes, (QStringList{u"8:Cat6"_s, u"8:lila"_s, u"8:neu"_s, u"10:Cat9"_s}));

    // Without a pick-list note nothing blocks.
    const TPortImport ok =
        Match(s.Site, {SheetRow({u"Gerät"_s, u"Nr."_s, u"Schrank"_s, u"Kabel"_s}),
                       SheetRow({u"PP-01"_s, u"1"_s, u"R1"_s, u"Cat9"_s})});
    // "Cat9" is outside the pick list as in row 10 above, and on its own such a value does not
    // block the import.
    EXPECT_FALSE(ok.Blocking());
}

TEST(PortListImport, EmptyCellsChangeNothingUnlessTheyClear)
{
    TSite2 s;
    s.Panel->Port(0)->Target = u"Dose 1"_s;
    // Both cells are empty, but only the target holds a text in the project. That is why clearing
    // gives one change and not two: the note is empty already.
    const std::vector<TSheetRow> rows = {
        SheetRow({u"Schlüssel"_s, u"Ziel / Dose"_s, u"Bemerkung"_s}),
        SheetRow({PortListKey(s.Panel, s.Panel->Port(0)), QString(), QString()}),
    };
    EXPECT_TRUE(Match(s.Site, rows).Changes.empty());
    const TPortImport clearing = Match(s.Site, rows, true);
    ASSERT_EQ(clearing.Changes.size(), 1u);
    EXPECT_EQ(clearing.Changes[0].Old, u"Dose 1"_s);
    EXPECT_EQ(clearing.Changes[0].New, QString());
}

TEST(PortListImport, DatesAreProblemsNotValues)
{
    TSite2 s;
    TSheetRow row = SheetRow({u"PP-01"_s, u"1"_s, u"R1"_s, u"01.03.2024"_s, u"neu"_s});
    // SheetRow makes unmarked cells, so the date mark is set by hand on the note's cell.
    row[3].IsDate = true;
    const TPortImport r = Match(
        s.Site,
        {SheetRow({u"Gerät"_s, u"Nr."_s, u"Schrank"_s, u"Bemerkung"_s, u"Bezeichnung"_s}), row});
    ASSERT_EQ(r.Issues.size(), 1u);
    EXPECT_EQ(r.Issues[0].Kind, TImportIssueKind::Problem);
    EXPECT_TRUE(r.Issues[0].Text.contains(u"Datum (01.03.2024)"_s));
    // Only the dated cell is left out; the caption from the same row is still taken.
    ASSERT_EQ(r.Changes.size(), 1u);
    EXPECT_EQ(r.Changes[0].Column, TPortColumn::Caption);
}

TEST(PortListImport, TakesTheTraceListsHeaders)
{
    TSite2 s;
    // The trace list names the device "Patchpanel"; its "Gerät" is the other end.
    const TPortImport r = Match(s.Site, {SheetRow({u"Rack"_s, u"Patchpanel"_s, u"Port"_s, u"Dose"_s,
                                                   u"Gegenstelle"_s, u"Gerät"_s, u"Geräteport"_s}),
                                         SheetRow({u"R2"_s, u"PP-01"_s, u"1"_s, u"D-7"_s,
                                                   u"SW-01 3"_s, u"SW-01"_s, u"3"_s})});
    EXPECT_TRUE(r.Issues.empty()) << r.IssueLines().join(u'\n').toStdString();
    ASSERT_EQ(r.Changes.size(), 2u);
    EXPECT_EQ(r.Changes[0].Port, s.Panel2->Port(0));
    EXPECT_EQ(r.Changes[0].Column, TPortColumn::Target);
    EXPECT_EQ(r.Changes[1].Column, TPortColumn::Remote);
}

TEST(PortListImport, RefusesAListWithoutKeyColumns)
{
    TSite2 s;
    // "Gerät" alone is not enough without a port number, and there is no key column to stand in
    // for the two.
    EXPECT_TRUE(Refusal([&] {
                    Match(s.Site, {SheetRow({u"Gerät"_s, u"Bezeichnung"_s})});
                }).contains(u"Schlüssel"_s));
    EXPECT_NE(Refusal([&] { Match(s.Site, {}); }), QString());
}

TEST(PortListImport, ReadsNumbersAndDatesOfOtherWritersIntoTheRightPorts)
{
    TSite2 s;
    const QString path = PortListData(u"openpyxl-shared.xlsx"_s);
    const TPortImport r = ComparePortList(s.Site, path, false);
    EXPECT_EQ(r.SheetName, u"Ports"_s);
    // Row 3 carries a date in "Bemerkung"; row 5 names port 48, which PP-01 lacks.
    std::vector<std::pair<qint64, TImportIssueKind>> kinds;
    for (const TImportIssue& i : r.Issues)
        kinds.emplace_back(i.Row, i.Kind);
    // Row 5 gives no rack and both racks have a PP-01, so it is reported as ambiguous although
    // neither of them has a port 48. Rows 2 and 3 do name the rack R1.
    EXPECT_EQ(kinds, (std::vector<std::pair<qint64, TImportIssueKind>>{
                         {3, TImportIssueKind::Problem}, {5, TImportIssueKind::TwoPorts}}))
        << r.IssueLines().join(u'\n').toStdString();
    QStringList changes;
    for (const TPortChange& c : r.Changes)
        changes << PortColumnHeader(c.Column) + u'=' + c.New;
    // "Blau" from row 3 does not appear because that port is blue already, and the date in the
    // same row is left out. The order is again that of the port list's columns.
    EXPECT_EQ(changes, (QStringList{u"Bezeichnung=Büro 1.01"_s, u"Farbe=Grün"_s, u"VLAN=10"_s,
                                    u"Bemerkung=ok"_s, u"Bezeichnung=Büro 1.02"_s, u"VLAN=20"_s}));
}

// ---------------------------------------------------------------------------------------------
// Round trip

namespace {

// A site whose ports carry every kind of text a list must carry back unchanged.
std::unique_ptr<TProject> GeneratedSite(unsigned seed)
{
    // A fixed seed repeats the same texts from run to run, so a failure that names its seed can be
    // brought back.
    std::mt19937 random(seed);
    // Gives a number from 0 to n - 1; n must be at least 1.
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Pieces that one of the formats treats specially: separators, quotes and line breaks for CSV,
    // markup and an escape lookalike for workbooks, and characters beyond ASCII for both.
    static const QString pieces[] = {
        u"ä"_s,  u"Öß"_s,   u"😀"_s, u"€"_s,  u" "_s, u";"_s,   u"\""_s,      u"'"_s,
        u"\n"_s, u"\r\n"_s, u"a"_s, u"Z9"_s, u"–"_s, u"<&>"_s, u"_x0041_"_s, u"1"_s,
    };
    // Beginnings that call for the formula guard, one that already looks guarded, and a leading
    // blank, which needs quotes in CSV.
    static const QString starts[] = {QString(), u"="_s,  u"+"_s,  u"-"_s,
                                     u"@"_s,    u"'="_s, u"\t"_s, u" "_s};
    const auto text = [&] {
        // About a quarter of the fields stay empty, so empty cells take part in the round trip as
        // well.
        if (pick(4) == 0)
            return QString();
        QString s = starts[pick(std::size(starts))];
        for (int i = pick(8); i > 0; --i)
            s += pieces[pick(std::size(pieces))];
        // Now and then a very long text, so that long fields are carried through too.
        if (pick(20) == 0)
            s += QString(5000, u'L');
        return s;
    };
    auto root = std::make_unique<TProject>();
    auto* site = Add<TSite>(root.get(), u"Standort Süd 😀"_s);
    auto* b = Add<TBuilding>(site, u"Haus \"A\""_s);
    auto* f = Add<TFloor>(b, u"=1.OG"_s);
    auto* room = Add<TRoom>(f, u"Raum; 1"_s);
    auto* rack = Add<TRack>(room, u"R-Ü"_s);
    int no = 0;
    // Four devices with 24 ports each make the 96 rows the round trip counts. They are one unit
    // high and stand in units 2, 4, 6 and 8, so none overlap.
    for (TPanelKind kind : {pkCopper, pkFiber, pkSwitch, pkCopper}) {
        ++no;
        TPatchPanel* d = AddDevice(rack, u"Gerät %1 ä"_s.arg(no), no * 2, 24, kind);
        for (const auto& p : d->Ports()) {
            p->Caption = text();
            p->Target = text();
            p->Remote = text();
            // Cable and colour come from the lists only; any other value would be noted as an
            // issue, and the round trip expects none.
            p->CableType = CableTypes()[pick(CableTypes().size())];
            p->Color = ColorNames()[pick(ColorNames().size())];
            p->VLAN = pick(2) ? QString::number(pick(4095)) : text();
            p->Notes = text();
        }
    }
    return root;
}

} // namespace

TEST(PortListRoundTrip, AnUnchangedListChangesNothingInBothFormats)
{
    QTemporaryDir dir;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const std::unique_ptr<TProject> root = GeneratedSite(seed);
        TDocNode* site = root->Child(0);
        for (const QString& ext : {u"xlsx"_s, u"csv"_s}) {
            const QString path = dir.filePath(u"runde-%1.%2"_s.arg(seed).arg(ext));
            if (ext == u"xlsx"_s)
                WritePortListXlsx(site, path);
            else
                WritePortListCsv(site, path);
            // With clearing on, a text lost on the way would come back as an empty cell and show
            // up as a change. With it off, the same loss would pass unnoticed.
            for (const bool clears : {false, true}) {
                const TPortImport r = ComparePortList(site, path, clears);
                EXPECT_EQ(r.Rows, 96);
                EXPECT_TRUE(r.Changes.empty())
                    << ext.toStdString() << " seed " << seed << ":\n"
                    << r.ChangeLines().join(u'\n').left(2000).toStdString();
                EXPECT_TRUE(r.Issues.empty()) << r.IssueLines().join(u'\n').toStdString();
            }
        }
    }
}

TEST(PortListRoundTrip, ACellChangedInTheListIsTheOneChange)
{
    const std::unique_ptr<TProject> root = GeneratedSite(7);
    auto* site = root->Child(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"liste.csv"_s);
    std::vector<QStringList> rows = PortListRows(site);
    // Index 5 is row 7 of the file: the header is row 1 and index 0 is row 2. The value starts
    // like a formula, so it is guarded when written and has to come back without the guard.
    rows[5][int(TPortColumn::Vlan)] = u"=4711"_s;
    rows[6][int(TPortColumn::Notes)] = u"neu\r\nzweizeilig"_s;
    WriteFileAtomically(path, CsvText(PortListHeaders(), rows));
    const TPortImport r = ComparePortList(site, path, false);
    ASSERT_EQ(r.Changes.size(), 2u) << r.ChangeLines().join(u'\n').toStdString();
    EXPECT_EQ(r.Changes[0].New, u"=4711"_s);
    EXPECT_EQ(r.Changes[0].Row, 7);
    EXPECT_EQ(r.Changes[1].New, u"neu\r\nzweizeilig"_s);
}
