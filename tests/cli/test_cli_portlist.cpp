// SPDX-License-Identifier: GPL-3.0-or-later
// rangiro-cli export-ports and import-ports, run as a separate process on the sample site.
#include "appearance/sample.h"
#include "model/rack.h"
#include "storage/csvtable.h"
#include "storage/portlist.h"
#include "storage/portlistfile.h"
#include "storage/safefile.h"
#include "storage/workspace.h"
#include "tests/common/testpaths.h"
#include "clirun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

using TRun = TCliResult<QString>;

// RunCli without a template argument gives QString output, which suits these tests: they split and
// compare the printed change lines as text.
TRun Cli(const QStringList& args)
{
    return RunCli(args);
}

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads an .xlsx or .csv list back as plain texts, header row first. Rows that come short are
// filled up with empty strings to kPortColumnCount, so they compare equal to PortListRows() and
// can be indexed with any TPortColumn.
std::vector<QStringList> ListRows(const QString& path)
{
    std::vector<QStringList> rows;
    ReadPortListRows(path, [&](qint64, const TSheetRow& cells) {
        QStringList r;
        for (const TSheetCell& c : cells)
            r << c.Text;
        while (r.size() < kPortColumnCount)
            r << QString();
        rows.push_back(r);
    });
    return rows;
}

struct TSampleFiles {
    QTemporaryDir Dir;
    QString Site = Dir.filePath(u"Hauptsitz.lvsite"_s);
    QString Xlsx = Dir.filePath(u"Ports.xlsx"_s);
    QString Csv = Dir.filePath(u"Ports.csv"_s);

    // The temporary returned by SampleSite() lives until the end of the statement, so the pointer
    // from get() is valid during the write. Xlsx and Csv are just paths until a test exports to
    // them.
    TSampleFiles() { TWorkspace::WriteSiteFile(SampleSite().get(), Site); }
};

} // namespace

TEST(CliPortList, ExportedListsImportWithoutAChange)
{
    TSampleFiles f;
    for (const QString& out : {f.Xlsx, f.Csv}) {
        const TRun e = Cli(
            {u"export-ports"_s, f.Site, out.endsWith(u"xlsx"_s) ? u"--xlsx"_s : u"--csv"_s, out});
        ASSERT_EQ(e.Status, 0) << e.Err.toStdString();
        // Taken after the export and before the import: a list without changes must leave the site
        // file as it is, byte for byte.
        const QByteArray before = Bytes(f.Site);
        const TRun i = Cli({u"import-ports"_s, f.Site, out});
        EXPECT_EQ(i.Status, 0) << i.Err.toStdString();
        EXPECT_EQ(i.Out, QString());
        EXPECT_EQ(Bytes(f.Site), before) << "nothing to write";
    }
    const std::unique_ptr<TSite> site = TWorkspace::LoadSiteFile(f.Site);
    // The expected rows are built in this process from the same site file, and the header is put
    // in front because ListRows() returns it as well.
    std::vector<QStringList> expected = PortListRows(site.get());
    expected.insert(expected.begin(), PortListHeaders());
    EXPECT_EQ(ListRows(f.Xlsx), expected);
    EXPECT_EQ(ListRows(f.Csv), expected);
    // Guards against two empty or nearly empty lists that would agree with each other.
    EXPECT_GT(expected.size(), 40u);
}

TEST(CliPortList, ThreeCellsAndAVlanEditedAreExactlyTheChanges)
{
    TSampleFiles f;
    ASSERT_EQ(Cli({u"export-ports"_s, f.Site, u"--csv"_s, f.Csv}).Status, 0);
    std::vector<QStringList> rows = ListRows(f.Csv);
    const QStringList header = rows.front();
    // CsvText() takes the header separately; with it gone, rows[0] is the first port.
    rows.erase(rows.begin());
    rows[0][int(TPortColumn::Caption)] = u"Neu 1"_s;
    rows[1][int(TPortColumn::Target)] = u"Büro 2.17"_s;
    // Text that begins with "=" must come back as that same text, not as a formula.
    rows[2][int(TPortColumn::Notes)] = u"=geprüft"_s;
    rows[3][int(TPortColumn::Vlan)] = u"42"_s;
    WriteFileAtomically(f.Csv, CsvText(header, rows));

    const QByteArray before = Bytes(f.Site);
    // One edit in each of the first four rows has to give four lines in row order, and nothing for
    // the untouched rows.
    const TRun dry = Cli({u"import-ports"_s, f.Site, f.Csv, u"--dry-run"_s});
    EXPECT_EQ(dry.Status, 0) << dry.Err.toStdString();
    const QStringList lines = dry.Out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << dry.Out.toStdString();
    EXPECT_TRUE(lines[0].contains(u"· Bezeichnung: "_s) && lines[0].endsWith(u"→ \"Neu 1\""_s));
    EXPECT_TRUE(lines[1].endsWith(u"→ \"Büro 2.17\""_s));
    EXPECT_TRUE(lines[2].endsWith(u"→ \"=geprüft\""_s));
    EXPECT_TRUE(lines[3].contains(u"· VLAN: "_s) && lines[3].endsWith(u"→ \"42\""_s));
    EXPECT_EQ(Bytes(f.Site), before) << "a dry run writes nothing";

    const TRun real = Cli({u"import-ports"_s, f.Site, f.Csv});
    EXPECT_EQ(real.Status, 0) << real.Err.toStdString();
    // The dry run promises exactly what the real import then reports.
    EXPECT_EQ(real.Out, dry.Out);
    EXPECT_FALSE(QFile::exists(f.Site + u".tmp"_s));
    const TRun again = Cli({u"import-ports"_s, f.Site, f.Csv});
    EXPECT_EQ(again.Status, 0);
    EXPECT_EQ(again.Out, QString()) << "applied: the list now matches";
}

TEST(CliPortList, RowsThatMatchNothingBlockUnlessPartial)
{
    TSampleFiles f;
    ASSERT_EQ(Cli({u"export-ports"_s, f.Site, u"--csv"_s, f.Csv}).Status, 0);
    std::vector<QStringList> rows = ListRows(f.Csv);
    const QStringList header = rows.front();
    rows.erase(rows.begin());
    rows[0][int(TPortColumn::Caption)] = u"Geändert"_s;
    // With the key cleared, the row can be matched only by its other cells, and these name a
    // device that doesn't exist.
    rows[1][int(TPortColumn::Key)] = QString();
    rows[1][int(TPortColumn::Device)] = u"Gibt es nicht"_s;
    WriteFileAtomically(f.Csv, CsvText(header, rows));

    const QByteArray before = Bytes(f.Site);
    const TRun blocked = Cli({u"import-ports"_s, f.Site, f.Csv});
    EXPECT_EQ(blocked.Status, 1);
    EXPECT_TRUE(blocked.Err.contains(u"Zeile 3: kein Port gefunden"_s))
        << blocked.Err.toStdString();
    EXPECT_TRUE(blocked.Err.contains(u"Nichts geändert"_s));
    EXPECT_EQ(Bytes(f.Site), before);

    // --partial writes the rows that match, but the status stays 1 because one row was left over.
    const TRun partial = Cli({u"import-ports"_s, f.Site, f.Csv, u"--partial"_s});
    EXPECT_EQ(partial.Status, 1);
    EXPECT_NE(Bytes(f.Site), before);
    // No lines are printed since the caption is already in the site, while the unmatched row still
    // gives status 1.
    const TRun again = Cli({u"import-ports"_s, f.Site, f.Csv, u"--dry-run"_s});
    EXPECT_EQ(again.Out, QString()) << "the rest was applied";
    EXPECT_EQ(again.Status, 1);
}

TEST(CliPortList, WrongCallsAndRefusedFiles)
{
    TSampleFiles f;
    // In order: no output named, both formats at once, no list to import, and an unknown option.
    // f.Csv is never written in this test, so the last call must fail on its arguments before the
    // list is opened.
    const QStringList usage[] = {
        {u"export-ports"_s, f.Site},
        {u"export-ports"_s, f.Site, u"--xlsx"_s, f.Xlsx, u"--csv"_s, f.Csv},
        {u"import-ports"_s, f.Site},
        {u"import-ports"_s, f.Site, f.Csv, u"--egal"_s},
    };
    for (const QStringList& args : usage)
        EXPECT_EQ(Cli(args).Status, 2) << args.join(u' ').toStdString();
    const TRun node = Cli({u"export-ports"_s, f.Site, u"--node"_s, u"fehlt"_s, u"--csv"_s, f.Csv});
    EXPECT_EQ(node.Status, 1);
    EXPECT_TRUE(node.Err.contains(u"Kein Knoten"_s));
    // The message has to name the format, not merely report a list that can't be read.
    const TRun ods =
        Cli({u"import-ports"_s, f.Site, TestDataPath(u"portlists/opendocument.ods"_s)});
    EXPECT_EQ(ods.Status, 1);
    EXPECT_TRUE(ods.Err.contains(u"OpenDocument-Tabelle"_s)) << ods.Err.toStdString();
}
