// SPDX-License-Identifier: GPL-3.0-or-later
// rangiro-cli labels, run as a separate process on a site file written here.
#include "../common/sitebuilder.h"
#include "storage/workspace.h"
#include "tests/common/testpaths.h"
#include "clirun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

using TRun = TCliResult<QByteArray>;

// Standard output stays a raw QByteArray here, so tests decode it with fromUtf8 before comparing
// German text, and the CSV and PDF files are read separately. Err is already text.
TRun Cli(const QStringList& args)
{
    return RunCli<QByteArray>(args);
}

// Returns -1 when pdfinfo is not installed, which the caller takes as a reason to leave the page
// check out, and 0 when its output has no "Pages:" line, so a PDF that pdfinfo can't read fails
// the comparison.
int PdfPages(const QString& file)
{
    const QString pdfinfo = QStandardPaths::findExecutable(u"pdfinfo"_s);
    if (pdfinfo.isEmpty())
        return -1;
    QProcess p;
    p.start(pdfinfo, {file});
    p.waitForFinished(60000);
    // A line such as "Pages:          3" loses its first six characters, then the padding, and
    // gives 3.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(u"Pages:"_s))
            return line.mid(6).trimmed().toInt();
    return 0;
}

// A panel with three cables (one to a device that does not exist) and a port whose caption is
// too long for any tape label.
struct TLabelSite : TSiteFixture {
    QTemporaryDir Dir;
    // Dir must stay declared above File: members are initialized in declaration order, and this
    // initializer calls Dir. The directory and the files in it go away with the fixture.
    QString File = Dir.filePath(u"Werk.lvsite"_s);
    TPatchPanel* Panel = nullptr;

    TLabelSite()
    {
        Panel = AddPanel(Rack, u"PP-1"_s, 42, 4);
        // Makes "SW-1/1" and "SW-1/3" resolvable; no SW-9 is added, so the cable on Port(1) points
        // nowhere. Port() counts from 0, messages from 1: Port(1) is "Port 2" in the output.
        AddPanel(Rack, u"SW-1"_s, 40, 4, pkSwitch);
        Panel->Port(0)->Caption = u"E.01"_s;
        Panel->Port(0)->Remote = u"SW-1/1"_s;
        Panel->Port(1)->Caption = u"E.02"_s;
        Panel->Port(1)->Remote = u"SW-9/1"_s;
        // No caption on this port, only a target, so the CSV test can see the target used as label
        // text.
        Panel->Port(2)->Target = u"Büro 1.03"_s;
        Panel->Port(2)->Remote = u"SW-1/3"_s;
        Panel->Port(3)->Caption = QString(300, u'L');
        // Must come after the last change to the ports, as the child process sees nothing but this
        // file.
        TWorkspace::WriteSiteFile(Site, File);
    }
};

} // namespace

// Three ports have a Remote, hence three labels, one to a tape page. The cable to SW-9 is reported
// on standard error but still printed, and the status stays 0. Port 4 has no Remote, so its long
// caption plays no part.
TEST(CliLabels, CableLabelsOnTapeWithTheReport)
{
    TLabelSite s;
    const QString pdf = s.Dir.filePath(u"kabel.pdf"_s);
    const TRun r = Cli({u"labels"_s, s.File, u"--kind"_s, u"cable"_s, u"--tape"_s, u"12"_s,
                        u"--qr"_s, u"--pdf"_s, pdf});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Err, u"PP-1 · Port 2 (E.02): Gegenstelle \"SW-9/1\" – Gerät nicht gefunden\n"_s);
    EXPECT_EQ(QString::fromUtf8(r.Out), u"3 Etikett(en) auf 3 Seite(n) gespeichert.\n"_s);
    const int pages = PdfPages(pdf);
    if (pages >= 0) {
        EXPECT_EQ(pages, 3);
    }
    EXPECT_TRUE(QFile::exists(pdf));
}

// A label that doesn't fit costs the exit status, not the output: the PDF is still written with
// the other three. Three columns of 70 mm and eight rows of 37 mm make 210 x 296 mm, which just
// fits A4, and three labels need one of its 24 places.
TEST(CliLabels, TooLongLabelsAreLeftOutWithExitOne)
{
    TLabelSite s;
    const QString pdf = s.Dir.filePath(u"ports.pdf"_s);
    const TRun r =
        Cli({u"labels"_s, s.File, u"--node"_s, s.Panel->Id, u"--kind"_s, u"port"_s, u"--used"_s,
             u"--sheet"_s, u"3x8"_s, u"--size"_s, u"70x37"_s, u"--pdf"_s, pdf});
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(r.Err.startsWith(u"Zu lang, nicht gedruckt: LLL"_s)) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.endsWith(u"(PP-1 · Port 4)\n"_s)) << r.Err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.Out), u"3 Etikett(en) auf 1 Seite(n) gespeichert.\n"_s);
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST(CliLabels, CsvForLabelPrinterSoftware)
{
    TLabelSite s;
    const QString csv = s.Dir.filePath(u"dosen.csv"_s);
    const TRun r =
        Cli({u"labels"_s, s.File, u"--kind"_s, u"outlet"_s, u"--used"_s, u"--csv"_s, csv});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The 300 characters that were too long for a sheet label are kept whole here, with status 0.
    // The third row is the target of the port without a caption.
    const QString rows =
        u"Zeile 1\r\nE.01\r\nE.02\r\nBüro 1.03\r\n"_s + QString(300, u'L') + u"\r\n"_s;
    // Compared as bytes, so the UTF-8 byte order mark and the CRLF line ends count too.
    EXPECT_EQ(f.readAll(), "\xEF\xBB\xBF" + rows.toUtf8());
}

TEST(CliLabels, WrongCalls)
{
    TLabelSite s;
    const QString out = s.Dir.filePath(u"x.pdf"_s);
    const QStringList base = {u"labels"_s, s.File};
    struct TCase {
        QStringList Args;
        QString Err;
    };
    const QString usage = u"Aufruf: rangiro-cli labels"_s;
    // The arguments follow "labels FILE". Where a case breaks a specific rule, its own message is
    // expected instead of the usage text: in the last one, three columns of 71 mm need 213 mm,
    // more than the 210 mm of A4.
    const TCase cases[] = {
        {{u"--tape"_s, u"12"_s, u"--pdf"_s, out}, usage}, // no kind
        {{u"--kind"_s, u"kabel"_s, u"--tape"_s, u"12"_s, u"--pdf"_s, out}, usage},
        {{u"--kind"_s, u"cable"_s, u"--pdf"_s, out}, usage}, // neither tape nor sheet
        {{u"--kind"_s, u"cable"_s, u"--tape"_s, u"12"_s}, usage},
        {{u"--kind"_s, u"cable"_s, u"--sheet"_s, u"3x8"_s, u"--pdf"_s, out}, usage},
        {{u"--kind"_s, u"cable"_s, u"--sheet"_s, u"3x8"_s, u"--size"_s, u"70"_s, u"--pdf"_s, out},
         usage},
        {{u"--kind"_s, u"cable"_s, u"--tape"_s, u"10"_s, u"--pdf"_s, out},
         u"Unbekannte Bandbreite 10 mm"_s},
        {{u"--kind"_s, u"cable"_s, u"--tape"_s, u"9"_s, u"--qr"_s, u"--pdf"_s, out},
         u"QR-Codes gibt es erst ab 12-mm-Band."_s},
        {{u"--kind"_s, u"outlet"_s, u"--tape"_s, u"12"_s, u"--qr"_s, u"--pdf"_s, out},
         u"QR-Codes gibt es nur auf Patchkabel-Etiketten"_s},
        {{u"--kind"_s, u"port"_s, u"--sheet"_s, u"3x8"_s, u"--size"_s, u"71x37"_s, u"--pdf"_s, out},
         u"Die Etiketten passen nicht auf ein A4-Blatt"_s},
    };
    for (const TCase& c : cases) {
        const TRun r = Cli(base + c.Args);
        EXPECT_EQ(r.Status, 2) << c.Args.join(u' ').toStdString();
        EXPECT_TRUE(r.Err.startsWith(c.Err)) << r.Err.toStdString();
    }
    // One check after the loop is enough, since the cases that name a PDF share this path.
    EXPECT_FALSE(QFile::exists(out));

    // The call itself is well formed, so an unknown node gives status 1, not the 2 of a wrong
    // call.
    const TRun node = Cli(base + QStringList{u"--node"_s, u"{nix}"_s, u"--kind"_s, u"port"_s,
                                             u"--tape"_s, u"24"_s, u"--pdf"_s, out});
    EXPECT_EQ(node.Status, 1);
    EXPECT_TRUE(node.Err.contains(u"Kein Knoten mit der Id \"{nix}\""_s));
    const TRun help = Cli({u"--help"_s});
    EXPECT_TRUE(help.Out.contains("rangiro-cli labels DATEI.lvsite [--node ID] --kind"));
}
