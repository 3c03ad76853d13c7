// SPDX-License-Identifier: GPL-3.0-or-later
// rangiro-cli pages and render, run as a separate process on site files written here.
#include "../common/sitebuilder.h"
#include "appearance/sample.h"
#include "model/devicetype.h"
#include "storage/workspace.h"
#include "tests/common/testpaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Status holds the exit code, or -1 when the process did not end normally. The tests expect 0, 1
// or 2, so a crash cannot pass for a result.
struct TRun {
    int Status = -1;
    QString Out, Err;
};

// Starts the program at CliProgram() and waits up to two minutes for it. Only after that are the
// exit code and both streams read, so Out and Err hold the complete output. Without an env
// argument the child inherits the environment of the test process.
TRun Cli(const QStringList& args,
         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(CliProgram(), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Every test gets a fresh fixture, so changes to Site or files in Dir do not leak into the next
// one. The program sees only SiteFile: a test that changes Site has to write it again before
// calling Cli.
class CliRenderTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    std::unique_ptr<TSite> Site = SampleSite();
    QString SiteFile;

    void SetUp() override
    {
        SiteFile = Dir.filePath(u"Hauptsitz.lvsite"_s);
        TWorkspace::WriteSiteFile(Site.get(), SiteFile);
    }
    QString Path(const QString& name) const { return Dir.filePath(name); }
    // Walks the whole tree and keeps the last node with this name. The result is null when nothing
    // matches, and the callers dereference it at once, so the name has to exist in the sample
    // site.
    TDocNode* Node(const QString& name) const
    {
        TDocNode* found = nullptr;
        ForEachNode(Site.get(), [&](TDocNode* n) {
            if (n->Name == name)
                found = n;
        });
        return found;
    }
};

} // namespace

TEST_F(CliRenderTest, PagesListsTheSitesPages)
{
    const TRun r = Cli({u"pages"_s, SiteFile});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    // Five fields per line: running page number, kind, node id, name, and the page's index within
    // its node, from 0. A rack comes before its own panels, so pages 2 to 4 are Rack A1 with its
    // two panels and page 5 starts the next rack. The ids come from the tree in memory and so also
    // check that the file kept them.
    const QStringList expected = {
        u"1\tfloor\t%1\tErdgeschoss\t0"_s.arg(Node(u"Erdgeschoss"_s)->Id),
        u"2\track\t%1\tRack A1\t0"_s.arg(Node(u"Rack A1"_s)->Id),
        u"3\tpanel\t%1\tPP-A1-01\t0"_s.arg(Node(u"PP-A1-01"_s)->Id),
        u"4\tpanel\t%1\tSW-Core-01\t0"_s.arg(Node(u"SW-Core-01"_s)->Id),
        u"5\track\t%1\tWandverteiler 1.05\t0"_s.arg(Node(u"Wandverteiler 1.05"_s)->Id),
        u"6\tpanel\t%1\tPP-OG1-01\t0"_s.arg(Node(u"PP-OG1-01"_s)->Id),
    };
    // Comparing the whole output also catches an extra page or a missing final line break.
    EXPECT_EQ(r.Out, expected.join(u'\n') + u'\n');
    EXPECT_TRUE(r.Err.isEmpty()) << r.Err.toStdString();
}

TEST_F(CliRenderTest, PagesOfOneNodeAndContinuationPages)
{
    TRack* rack = static_cast<TRack*>(Node(u"Rack A1"_s));
    // 96 ports do not fit on one page, so this panel takes two lines with the indexes 0 and 1. The
    // site is written again afterwards because the child reads only the file.
    AddPanel(rack, u"PP-96"_s, 30, 96, pkCopper, 4);
    TWorkspace::WriteSiteFile(Site.get(), SiteFile);
    const TRun r = Cli({u"pages"_s, SiteFile, u"--node"_s, rack->Id});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    QStringList kinds;
    for (const QString& line : r.Out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u'\t');
        // Has to stop the test here, since f[0] to f[4] are read next.
        ASSERT_EQ(f.size(), 5) << line.toStdString();
        // Drops the id in f[2]. The second page of PP-96 becomes "5 panel PP-96 1".
        kinds << f[0] + u' ' + f[1] + u' ' + f[3] + u' ' + f[4];
    }
    EXPECT_EQ(kinds,
              (QStringList{u"1 rack Rack A1 0"_s, u"2 panel PP-A1-01 0"_s,
                           u"3 panel SW-Core-01 0"_s, u"4 panel PP-96 0"_s, u"5 panel PP-96 1"_s}));

    // An unknown id is a well-formed call that finds nothing, hence status 1 and not the 2 of a
    // usage error. The message has to repeat the id.
    const TRun none = Cli({u"pages"_s, SiteFile, u"--node"_s, u"{nicht-da}"_s});
    EXPECT_EQ(none.Status, 1);
    EXPECT_TRUE(none.Err.contains(u"{nicht-da}"_s)) << none.Err.toStdString();
    EXPECT_TRUE(none.Out.isEmpty());
}

TEST_F(CliRenderTest, RenderPngFilesNamedLikeTheExport)
{
    // The folder "out" does not exist yet, so the command has to create it.
    const TRun r =
        Cli({u"render"_s, SiteFile, u"--width"_s, u"600"_s, u"--png"_s, Path(u"out/seite.png"_s)});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, u"6 Seite(n) gespeichert.\n"_s);
    for (int i = 1; i <= 6; ++i) {
        // The number is padded to two digits: i = 1 gives seite_01.png. A missing file loads as a
        // null image of size 0 x 0, so the size check also proves that the file exists. The height
        // follows from A4 landscape: 600 * 210 / 297 = 424.2, so 424.
        QImage img(Path(u"out/seite_%1.png"_s.arg(i, 2, 10, QLatin1Char('0'))));
        EXPECT_EQ(img.size(), QSize(600, 424)) << i;
    }
    // With several pages only numbered names are written, not the plain name that was passed.
    EXPECT_FALSE(QFile::exists(Path(u"out/seite.png"_s)));
    EXPECT_FALSE(QFile::exists(Path(u"out/seite_07.png"_s)));
    EXPECT_TRUE(QDir(Path(u"out"_s)).entryList({u"*.tmp"_s}, QDir::Files).isEmpty());
}

TEST_F(CliRenderTest, RenderOnePageAtDefaultWidthWithoutDisplay)
{
    // Works on a copy, so only the child loses the platform and display settings. It has to render
    // without a display server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    // The path has no suffix, and the result is expected as plan.png. A single page gets no
    // number.
    const TRun r = Cli(
        {u"render"_s, SiteFile, u"--node"_s, Node(u"PP-A1-01"_s)->Id, u"--png"_s, Path(u"plan"_s)},
        env);
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, u"1 Seite(n) gespeichert.\n"_s);
    const QImage img(Path(u"plan.png"_s));
    // A4 landscape at 300 dpi: 297 mm / 25.4 * 300 = 3508 and 210 mm / 25.4 * 300 = 2480.
    ASSERT_EQ(img.size(), QSize(3508, 2480));
    // Pixels per millimetre, about 11.81. The point (220, 11) mm below therefore lands on pixel
    // (2598, 129).
    const double s = 2480.0 / 210;
    EXPECT_EQ(img.pixel(static_cast<int>(220 * s), static_cast<int>(11 * s)), 0xFF1F3B5Cu);
}

TEST_F(CliRenderTest, RenderPdfWithSelectableText)
{
    const TRun r = Cli({u"render"_s, SiteFile, u"--pdf"_s, Path(u"Hauptsitz.pdf"_s)});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, u"6 Seite(n) gespeichert.\n"_s);
    QFile f(Path(u"Hauptsitz.pdf"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");

    // The text check needs an external tool. Without it the test ends as skipped, after the checks
    // above have already run.
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
    QProcess p;
    // The "-" sends the text to standard output instead of a file.
    p.start(pdftotext, {f.fileName(), u"-"_s});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // pdftotext ends each page with a form feed, so their number is the number of pages.
    EXPECT_EQ(text.count(u'\f'), 6);
    for (const QString& s : {u"Grundriss: Erdgeschoss"_s, u"Netzwerkschrank: Rack A1"_s,
                             u"Patchpanel Kupfer (RJ45): PP-A1-01"_s, u"Switch: SW-Core-01"_s,
                             u"Büro E.010 Dose 1"_s, u"Seite 6 / 6"_s})
        EXPECT_TRUE(text.contains(s)) << s.toStdString();
}

TEST_F(CliRenderTest, FrontPicturesComeFromTheSiteFile)
{
    // The colour is one plain opaque magenta, so a single pixel is enough to recognise the picture
    // on the page.
    TDeviceType* t = AddImageType(EncodedImage(960, 88, 0xFFFF00FF));
    TPatchPanel* p = static_cast<TPatchPanel*>(Node(u"PP-A1-01"_s));
    p->TypeId = t->Id;
    TWorkspace::WriteSiteFile(Site.get(), SiteFile);
    // Comes after the write, which still needs the type, and after the last use of t. The child is
    // a process of its own and can get the picture only from the site file.
    TypeLibrary().Clear();

    const TRun r = Cli({u"render"_s, SiteFile, u"--node"_s, p->Id, u"--width"_s, u"1000"_s,
                        u"--png"_s, Path(u"pp.png"_s)});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    const QImage img(Path(u"pp.png"_s));
    ASSERT_EQ(img.width(), 1000);
    // About 3.37 pixels per millimetre. The probe at (100, 50) mm becomes pixel (336, 168) and
    // lies inside the picture, which reaches from 39 to about 64 mm down the page.
    const double s = 1000.0 / 297;
    // The picture fills the front on the page: (10, 39) mm, 25.05 mm high for one unit.
    EXPECT_EQ(img.pixel(static_cast<int>(100 * s), static_cast<int>(50 * s)), 0xFFFF00FFu);
}

TEST_F(CliRenderTest, WrongArgumentsAndBadFiles)
{
    // Calls that have to fail on their arguments alone: a missing site file, option value or
    // output, two outputs at once, a width that is no positive number, and --width where it does
    // not apply.
    const QStringList wrong[] = {
        {u"pages"_s},
        {u"pages"_s, SiteFile, u"--width"_s, u"100"_s},
        {u"pages"_s, SiteFile, u"--node"_s},
        {u"render"_s, SiteFile},
        {u"render"_s, SiteFile, u"--png"_s, Path(u"a.png"_s), u"--pdf"_s, Path(u"a.pdf"_s)},
        {u"render"_s, SiteFile, u"--width"_s, u"abc"_s, u"--png"_s, Path(u"a.png"_s)},
        {u"render"_s, SiteFile, u"--width"_s, u"0"_s, u"--png"_s, Path(u"a.png"_s)},
        {u"render"_s, SiteFile, u"--width"_s, u"800"_s, u"--pdf"_s, Path(u"a.pdf"_s)},
        {u"render"_s, u"--png"_s, Path(u"a.png"_s)},
    };
    for (const QStringList& args : wrong) {
        const TRun r = Cli(args);
        EXPECT_EQ(r.Status, 2) << args.join(u' ').toStdString();
        // (Qt may warn on standard error before the usage line, e.g. about XDG_RUNTIME_DIR.)
        EXPECT_TRUE(r.Err.contains(u"Aufruf: rangiro-cli "_s)) << r.Err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(Path(u"a.png"_s)));

    // From here on the calls are well formed but the work fails, so the status is 1 instead of 2.
    QFile junk(Path(u"kaputt.lvsite"_s));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("kein ZIP");
    junk.close();
    for (const QString& cmd : {u"pages"_s, u"render"_s}) {
        QStringList args = {cmd, junk.fileName()};
        // Without an output, render would already stop with the usage error and not reach the
        // file.
        if (cmd == u"render"_s)
            args << u"--png"_s << Path(u"k.png"_s);
        const TRun r = Cli(args);
        EXPECT_EQ(r.Status, 1) << cmd.toStdString();
        EXPECT_FALSE(r.Err.isEmpty());
    }

    // A room without racks has nothing to print.
    TRoom* empty = AddNode<TRoom>(Node(u"1. Obergeschoss"_s), u"Lager"_s);
    // The new room has to be in the file, or the id would be unknown instead of a node without
    // pages.
    TWorkspace::WriteSiteFile(Site.get(), SiteFile);
    const TRun none =
        Cli({u"render"_s, SiteFile, u"--node"_s, empty->Id, u"--png"_s, Path(u"n.png"_s)});
    EXPECT_EQ(none.Status, 1);
    const QString noPages = u"Es gibt keine druckbaren Seiten für die aktuelle Auswahl.\n"_s;
    EXPECT_TRUE(none.Err.endsWith(noPages)) << none.Err.toStdString();
    EXPECT_FALSE(QFile::exists(Path(u"n.png"_s)));
}

TEST(CliRender, HelpNamesTheCommands)
{
    const TRun help = Cli({u"--help"_s});
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Out.contains(u"rangiro-cli pages DATEI.lvsite [--node ID]"_s));
    EXPECT_TRUE(help.Out.contains(u"rangiro-cli render DATEI.lvsite"_s));
}

// The picture decides the front's height and so how many ports the first page holds: 68 ports
// fit on one page under a one-unit picture, but need two under a drawn front of three rows.
TEST_F(CliRenderTest, PagesCountsWithTheFilesFrontPictures)
{
    // The same picture size as in the magenta test, but stored as JPEG.
    TDeviceType* t = AddImageType(EncodedImage(960, 88, 0xFF406080, "JPEG"));
    TRack* rack = static_cast<TRack*>(Node(u"Rack A1"_s));
    TPatchPanel* withPicture = AddPanel(rack, u"Bild"_s, 30, 68);
    withPicture->TypeId = t->Id;
    TPatchPanel* drawn = AddPanel(rack, u"Gezeichnet"_s, 20, 68);
    TWorkspace::WriteSiteFile(Site.get(), SiteFile);
    TypeLibrary().Clear();

    // The command prints one line per page, so counting line breaks counts pages. Both panels have
    // 68 ports and differ only in the type.
    for (const auto& [p, pages] : {std::pair{withPicture, 1}, std::pair{drawn, 2}}) {
        const TRun r = Cli({u"pages"_s, SiteFile, u"--node"_s, p->Id});
        ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
        EXPECT_EQ(r.Out.count(u'\n'), pages) << p->Name.toStdString() << '\n'
                                             << r.Out.toStdString();
    }
}
