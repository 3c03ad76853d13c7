// SPDX-License-Identifier: GPL-3.0-or-later
// Label outputs: tape PDFs with a page per label, sheets with a start position, QR codes that
// decode to the label text, CSV for label printer software, the remembered choices.
#include "print/labeloutput.h"
#include "model/errors.h"
#include "storage/inifile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The printed line joins both ends with kCableArrow, while the QR text spells the link as " <-> ".
// The CSV test relies on the two being different, as it expects each form in its own column.
TLabel Cable(const QString& a, const QString& b)
{
    TLabel l;
    l.Lines << a + QString::fromUtf16(kCableArrow) + b;
    l.QrText = a + u" <-> "_s + b;
    l.Repeat = true;
    l.Source = a;
    return l;
}

// Leaves QrText empty. A set made only of such labels gets no QR column in LabelsCsv.
TLabel Name(const QString& a)
{
    TLabel l;
    l.Lines << a;
    l.Source = a;
    return l;
}

struct TRun {
    int Status = -1;
    QByteArray Out;
};

// A tool that crashes gives -1, because an exit code means something only after a normal exit.
// Running past the 60 seconds is a non-fatal failure, so the caller still gets a result and has to
// check it. Standard error is not returned.
TRun RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput()};
}

// "Page    2 size: 85.04 x 34.02 pts" for every page, as pdfinfo reads them.
std::vector<QSizeF> PageSizes(const QString& pdfinfo, const QString& file)
{
    // Giving a page range makes pdfinfo write one numbered size line for each page instead of a
    // single line for the document, and the pattern below needs that number. 9999 is just a last
    // page beyond these small documents.
    const TRun r = RunTool(pdfinfo, {u"-f"_s, u"1"_s, u"-l"_s, u"9999"_s, file});
    std::vector<QSizeF> sizes;
    static const QRegularExpression re(u"Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"_s);
    auto it = re.globalMatch(QString::fromUtf8(r.Out));
    while (it.hasNext()) {
        const auto m = it.next();
        sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return sizes;
}

class LabelOutput : public testing::Test {
protected:
    // A tool that is not installed leaves its path empty, and the tests ask for that before they
    // use it. A failed assertion here keeps the test body from running without a directory to
    // write to.
    void SetUp() override
    {
        FPdfInfo = QStandardPaths::findExecutable(u"pdfinfo"_s);
        FPdfToPpm = QStandardPaths::findExecutable(u"pdftoppm"_s);
        FZbar = QStandardPaths::findExecutable(u"zbarimg"_s);
        ASSERT_TRUE(FDir.isValid());
    }
    // A second call with the same name replaces the file, so a loop can go on using one name. The
    // file is flushed and closed when f goes out of scope, which is before the caller can hand the
    // path to another program.
    QString Save(const QByteArray& pdf, const QString& name = u"labels.pdf"_s)
    {
        const QString path = FDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        return path;
    }

    // Made anew for each test and removed with the fixture, so no test finds the files of another.
    QTemporaryDir FDir;
    QString FPdfInfo, FPdfToPpm, FZbar;
};

TEST_F(LabelOutput, TapePdfHasAPagePerLabelAsLargeAsTheLabel)
{
    TLabelSet set;
    // The 400 characters do not fit on the tape and stand in the middle on purpose: the labels on
    // both sides of them must still be printed.
    set.Labels = {Name(u"E.10-1"_s), Name(QString(400, u'x')), Name(QString(60, u'M'))};
    TLabelOptions o;
    o.Kind = lkOutlet;
    o.Tape.TapeMm = 9;
    const TLabelRun run = LayoutLabels(set, o);
    EXPECT_EQ(run.Printed, 2);
    EXPECT_EQ(run.Pages, 2);
    ASSERT_EQ(run.TooLong.size(), 1);
    EXPECT_TRUE(run.TooLong[0].startsWith(u"Zu lang, nicht gedruckt: xxx"_s));
    EXPECT_FALSE(run.Layouts[1].Fits);
    const QByteArray pdf = RenderLabelsPdf(set, run, o);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    if (FPdfInfo.isEmpty())
        GTEST_SKIP() << "pdfinfo (poppler-utils) not installed: page sizes not read";
    const std::vector<QSizeF> sizes = PageSizes(FPdfInfo, Save(pdf));
    ASSERT_EQ(sizes.size(), 2u);
    // Qt's PDF writer gives pages whole points.
    const double eps = 0.51;
    // Rounding to whole points moves a side by up to half a point. 9 mm are 25.51 pt, so a page 26
    // pt high is 0.49 off and still within 0.51.
    EXPECT_NEAR(sizes[0].width(), run.Layouts[0].Size.width(), eps);
    EXPECT_NEAR(sizes[0].height(), 9 * kPtPerMm, eps);
    // Layouts has an entry for each label, also for one that is too long, but pages exist only for
    // those that fit. Page 2 therefore belongs to the third label, index 2.
    EXPECT_NEAR(sizes[1].width(), run.Layouts[2].Size.width(), eps);
    EXPECT_NEAR(sizes[1].height(), 9 * kPtPerMm, eps);
    // The first label is held at the minimum of 30 mm, about 85 pt. The 60 wide letters must make
    // their page clearly longer, which shows that the length follows the text.
    EXPECT_GT(sizes[1].width(), sizes[0].width() + 100);
    EXPECT_NEAR(sizes[0].width(), 30 * kPtPerMm, eps); // the minimum length

    // Nothing to print is an error, not an empty document.
    TLabelSet tooLong;
    tooLong.Labels = {Name(QString(400, u'x'))};
    EXPECT_THROW(RenderLabelsPdf(tooLong, LayoutLabels(tooLong, o), o), TError);
}

TEST_F(LabelOutput, QrCodesDecodeToTheLabelText)
{
    if (FPdfToPpm.isEmpty() || FZbar.isEmpty())
        GTEST_SKIP() << "pdftoppm or zbarimg (poppler-utils, zbar-tools) not installed";
    TLabelSet set;
    // Besides a plain pair there is an unknown far end, "?", and a long text with blanks, which
    // needs a larger code.
    set.Labels = {Cable(u"E.10-1"_s, u"SW-Core-01/1"_s), Cable(u"E.10-3"_s, u"?"_s),
                  Cable(u"Buero 1.01 Dose 12"_s, u"SW-Access-Stockwerk-2/48"_s)};
    for (const TLabelMedium medium : {lmTape, lmSheet}) {
        SCOPED_TRACE(medium == lmTape ? "tape" : "sheet");
        TLabelOptions o;
        o.Medium = medium;
        o.Qr = true;
        o.Tape.TapeMm = 12;
        o.Sheet = SheetFormatFor(2, 8, 105, 37);
        o.StartPos = 2;
        const TLabelRun run = LayoutLabels(set, o);
        ASSERT_EQ(run.Printed, 3);
        const QString pdf = Save(RenderLabelsPdf(set, run, o), u"qr.pdf"_s);
        const QString base = FDir.filePath(u"page"_s);
        // The tape pass leaves three pictures behind. If they stayed, the sheet pass would count
        // and decode them together with its own page.
        for (const QString& old : QDir(FDir.path()).entryList({u"page*.png"_s}))
            QFile::remove(FDir.filePath(old));
        // The modules of a QR code on 12-mm tape are a quarter millimetre.
        const QString dpi = medium == lmTape ? u"600"_s : u"150"_s;
        ASSERT_EQ(RunTool(FPdfToPpm, {u"-r"_s, dpi, u"-png"_s, pdf, base}).Status, 0);
        QStringList pages;
        for (const QString& png :
             QDir(FDir.path()).entryList({u"page*.png"_s}, QDir::Files, QDir::Name))
            pages << FDir.filePath(png);
        // Tape gives a page per label. The sheet has 2 × 8 = 16 cells, and three labels from
        // position 2 on take cells 2 to 4 of a single page.
        ASSERT_EQ(pages.size(), medium == lmTape ? 3 : 1);
        // One run for all pages: zbarimg takes longer to start than to decode a page.
        const TRun r = RunTool(FZbar, QStringList{u"--raw"_s, u"-q"_s} + pages);
        ASSERT_EQ(r.Status, 0);
        QStringList decoded = QString::fromUtf8(r.Out).split(u'\n', Qt::SkipEmptyParts);
        // The order in which codes are found on a sheet need not be that of the labels, so both
        // lists are sorted and only their contents count.
        decoded.sort();
        QStringList expected;
        for (const TLabel& l : set.Labels)
            expected << l.QrText;
        expected.sort();
        EXPECT_EQ(decoded, expected);
    }
}

TEST_F(LabelOutput, SheetsStartAtTheChosenCell)
{
    TLabelSet set;
    for (int i = 1; i <= 10; ++i)
        set.Labels.push_back(Name(u"E.%1"_s.arg(i)));
    TLabelOptions o;
    o.Kind = lkOutlet;
    o.Medium = lmSheet;
    o.Sheet = SheetFormatFor(3, 8, 70, 37);
    struct TCase {
        int Start, Pages;
    };
    // The sheet has 3 × 8 = 24 cells for ten labels. Starting at 15 they end exactly in cell 24,
    // so one page is enough. Starting at 16 the tenth would need cell 25 and opens a second page.
    // Starting at 24 one label is on the first page and nine are on the next.
    for (const TCase c : {TCase{1, 1}, TCase{15, 1}, TCase{16, 2}, TCase{24, 2}}) {
        o.StartPos = c.Start;
        const TLabelRun run = LayoutLabels(set, o);
        EXPECT_EQ(run.Pages, c.Pages) << c.Start;
        // Without pdfinfo the page counts of the layout are still checked for each start position,
        // only the PDF itself is not.
        if (FPdfInfo.isEmpty())
            continue;
        const std::vector<QSizeF> sizes = PageSizes(FPdfInfo, Save(RenderLabelsPdf(set, run, o)));
        ASSERT_EQ(sizes.size(), static_cast<size_t>(c.Pages)) << c.Start;
        for (const QSizeF& s : sizes) {
            // A4 upright, 210 × 297 mm, in points.
            EXPECT_NEAR(s.width(), 595.28, 0.51);
            EXPECT_NEAR(s.height(), 841.89, 0.51);
        }
    }
}

TEST(LabelCsv, OneRowPerLabelOneColumnPerLine)
{
    TLabelSet set;
    TLabel port = Name(u"E.10-1"_s);
    // The semicolon is the separator and the quotes are the quoting character, so this field must
    // come out in quotes with its inner quotes doubled.
    port.Lines << u"Büro; \"Süd\""_s;
    set.Labels = {port, Name(u"E.10-2"_s)};
    const QByteArray csv = LabelsCsv(set);
    // The label with the most lines sets the number of columns, and E.10-2 fills its missing
    // second line with an empty field. The literal is split before the "d" because a hex escape
    // takes in every hex digit that follows: "\xBCd" would be read as one character.
    EXPECT_EQ(csv, QByteArray("\xEF\xBB\xBF"
                              "Zeile 1;Zeile 2\r\n"
                              "E.10-1;\"B\xC3\xBCro; \"\"S\xC3\xBC"
                              "d\"\"\"\r\n"
                              "E.10-2;\r\n"));

    TLabelSet cables;
    cables.Labels = {Cable(u"E.10-1"_s, u"SW-Core-01/1"_s)};
    // The QR column appears because this label has a QrText. It comes after the text lines.
    EXPECT_EQ(LabelsCsv(cables), "\xEF\xBB\xBF" + u"Zeile 1;QR-Code\r\nE.10-1 ⇄ SW-Core-01/1;"
                                                  u"E.10-1 <-> SW-Core-01/1\r\n"_s.toUtf8());
}

TEST(LabelOptions, RememberedInTheirOwnSection)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Rangiro.ini"_s);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One number with a decimal point, one value that is no number, and a foreign section that
        // has to survive the writing further down.
        f.write("[Allgemein]\nDatenordner=/tmp/x\n[Etiketten]\nBandrand=1.25\nSpalten=drei\n");
    }
    TLabelOptions o;
    {
        const TIniFile ini(file);
        ReadLabelOptions(ini, o);
    }
    // A point as well as a comma; a value that is no number keeps the default.
    EXPECT_DOUBLE_EQ(o.Tape.MarginMm, 1.25);
    EXPECT_EQ(o.Sheet.Cols, 3);

    o.Kind = lkPort;
    o.UsedOnly = false;
    o.Medium = lmSheet;
    o.Tape = {18, 2, 40, 120.5};
    o.Sheet = SheetFormatFor(3, 7, 63.5, 38.1);
    o.StartPos = 7;
    o.Qr = true;
    {
        TIniFile ini(file);
        WriteLabelOptions(ini, o);
        ini.UpdateFile();
    }
    // The options and the reader are both new, so what is checked below comes from the file and
    // not from the object that was written.
    TLabelOptions back;
    const TIniFile ini(file);
    ReadLabelOptions(ini, back);
    EXPECT_EQ(back.Kind, lkPort);
    EXPECT_FALSE(back.UsedOnly);
    EXPECT_EQ(back.Medium, lmSheet);
    EXPECT_EQ(back.Tape.TapeMm, 18);
    EXPECT_DOUBLE_EQ(back.Tape.MarginMm, 2);
    EXPECT_DOUBLE_EQ(back.Tape.MaxLengthMm, 120.5);
    EXPECT_EQ(back.Sheet.Name(), u"63,5 × 38,1 mm, 3 × 7"_s);
    // Seven rows of 38.1 mm take 266.7 of the 297 mm of a page. Half of the remaining 30.3 mm is
    // the top margin.
    EXPECT_DOUBLE_EQ(back.Sheet.Top, 15.15);
    EXPECT_DOUBLE_EQ(back.Sheet.GapX, 2.5);
    EXPECT_EQ(back.StartPos, 7);
    EXPECT_TRUE(back.Qr);
    // The other sections stay as they were.
    EXPECT_EQ(ini.ReadString(u"Allgemein"_s, u"Datenordner"_s, QString()), u"/tmp/x"_s);
    // Numbers are written with a decimal comma, although reading also takes a point.
    EXPECT_TRUE(ini.Text().contains("MaxL\xC3\xA4nge=120,5"));
}

TEST(LabelOptions, Problems)
{
    TLabelOptions o;
    EXPECT_TRUE(o.Problem().isEmpty());
    o.Medium = lmSheet;
    // One more than the 24 cells of the default sheet. 24 itself, the last cell, is allowed.
    o.StartPos = 25;
    EXPECT_EQ(o.Problem(), u"Die Startposition muss zwischen 1 und 24 liegen."_s);
    o.StartPos = 24;
    EXPECT_TRUE(o.Problem().isEmpty());
    // QR codes only for cables, and on tape from 12 mm.
    o.Qr = true;
    EXPECT_TRUE(o.QrUsed());
    o.Medium = lmTape;
    o.Tape.TapeMm = 9;
    // Qr is still true here. QrUsed combines that wish with the kind, the medium and the tape
    // width, so code that draws or reserves room has to ask QrUsed and not the flag.
    EXPECT_FALSE(o.QrUsed());
    o.Tape.TapeMm = 12;
    // The tape is wide enough again, so only the kind of label can be what rules the code out.
    o.Kind = lkOutlet;
    EXPECT_FALSE(o.QrUsed());
}

} // namespace
