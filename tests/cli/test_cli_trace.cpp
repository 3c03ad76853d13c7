// SPDX-License-Identifier: GPL-3.0-or-later
// rangiro-cli trace and find, run as a separate process on site files written here.
#include "../common/sitebuilder.h"
#include "appearance/sample.h"
#include "model/devicetype.h"
#include "storage/workspace.h"
#include "tests/common/testpaths.h"
#include "clirun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

using TRun = TCliResult<QByteArray>;

// Out stays raw bytes, so the tests can check the byte order mark and the UTF-8 encoding itself.
TRun Cli(const QStringList& args)
{
    return RunCli<QByteArray>(args);
}

// Werk / Halle 1 / EG / Technik / R1 with a copper panel, a fibre panel and a switch whose ports
// show every way a trace can end; the switch's first port carries its interface name.
struct TTraceSite : TSiteFixture {
    // Has to be declared before File, whose initialiser asks it for the path. The folder is
    // deleted together with the struct, so the site object has to outlive the runs that read the
    // file.
    QTemporaryDir Dir;
    QString File = Dir.filePath(u"Werk.lvsite"_s);

    // Port() counts from 0 while the output counts from 1, so Port(0) is printed as port 1. The
    // file is written last, once the links on both ends are set.
    TTraceSite()
    {
        TPatchPanel* pp = AddPanel(Rack, u"PP-1"_s, 42, 6);
        TPatchPanel* sw = AddPanel(Rack, u"SW-1"_s, 40, 4, pkSwitch, 2);
        // One port, two units high from unit 38, which the trace prints as the range 38-39.
        AddPanel(Rack, u"LWL-1"_s, 38, 1, pkFiber, 2)->Port(0)->Remote = u"SW-1 Port 2"_s;
        TPort* p1 = pp->Port(0);
        p1->Caption = u"E.01"_s;
        p1->Target = u"Büro 1.01"_s;
        p1->Remote = u"SW-1/3"_s;
        p1->CableType = u"Cat6A"_s;
        p1->Color = u"Grün"_s;
        // Must not appear in the trace: the linked switch port has VLAN 20, and that one is
        // printed. Port 2 has no resolved device and shows its own 30.
        p1->VLAN = u"99"_s;
        p1->PlanFloor = Floor->Id;
        p1->PlanX = p1->PlanY = 0.5f;
        TPort* p2 = pp->Port(1);
        // Holds the separator and the quote character of the CSV form, so the field has to be
        // quoted there.
        p2->Target = u"Raum \"A\"; Lager"_s;
        p2->Remote = u"SW-9/1"_s;
        p2->VLAN = u"30"_s;
        // An id that belongs to no floor; the plan column then shows "?".
        p2->PlanFloor = u"{GONE}"_s;
        p2->PlanX = p2->PlanY = 0.5f;
        // A tab inside a text would shift the columns, so the output has a space in its place.
        pp->Port(2)->Caption = u"mit\tTab"_s;
        // An interface name is a caption, never a port number.
        sw->Port(0)->Caption = u"Gi1/0/1"_s;
        pp->Port(3)->Remote = u"SW-1 Gi1/0/1"_s;
        // The device exists, but none of its ports has this name. The trailing 4 must not be taken
        // for port 4, so the reason is the missing port and the device columns stay empty.
        pp->Port(4)->Remote = u"SW-1 Gi1/0/4"_s;
        // The words after the number keep this from being read as port 1 of SW-1; the trace
        // reports the device as not found.
        pp->Port(5)->Remote = u"SW-1 Port 1 oben"_s;
        sw->Port(2)->VLAN = u"20"_s;
        // This link is entered on the switch side only. The trace still has to show SW-1 port 4
        // for port 3 of the panel, with an empty remote text.
        sw->Port(3)->Remote = u"PP-1 Port 3"_s;
        TWorkspace::WriteSiteFile(Site, File);
    }
};

// Text ending in a line break splits into one empty last element, which is checked and removed.
// Empty output gives an empty list, because split() returns one empty string for it.
QStringList Lines(const QByteArray& out, const QString& end = u"\n"_s)
{
    QStringList l = QString::fromUtf8(out).split(end);
    EXPECT_EQ(l.last(), QString()) << "ends with a line break";
    l.removeLast();
    return l;
}

} // namespace

TEST(CliTrace, TabSeparatedOneLinePerPanelPort)
{
    TTraceSite s;
    const TRun r = Cli({u"trace"_s, s.File});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.isEmpty());
    // Each line has 18 columns, empty ones included, in the order of the CSV header. The six ports
    // of PP-1 come first, then LWL-1 from the lower units; the switch appears only as the far end
    // of a link.
    EXPECT_EQ(
        Lines(r.Out),
        QStringList({
            u"Werk\tHalle 1\tEG\tTechnik\tR1\t42\tPP-1\t1\tE.01\tBüro 1.01\tEG\tSW-1/3\tSW-1\t3"
            u"\t20\tCat6A\tGrün\t"_s,
            u"Werk\tHalle 1\tEG\tTechnik\tR1\t42\tPP-1\t2\t\tRaum \"A\"; Lager\t?\tSW-9/1\t\t"
            u"\t30\t\t\tGerät nicht gefunden"_s,
            u"Werk\tHalle 1\tEG\tTechnik\tR1\t42\tPP-1\t3\tmit Tab\t\t\t\tSW-1\t4\t\t\t\t"_s,
            u"Werk\tHalle 1\tEG\tTechnik\tR1\t42\tPP-1\t4\t\t\t\tSW-1 Gi1/0/1\tSW-1\t1\t\t\t\t"_s,
            u"Werk\tHalle 1\tEG\tTechnik\tR1\t42\tPP-1\t5\t\t\t\tSW-1 Gi1/0/4\t\t\t\t\t\t"
            u"Port nicht gefunden"_s,
            u"Werk\tHalle 1\tEG\tTechnik\tR1\t42\tPP-1\t6\t\t\t\tSW-1 Port 1 oben\t\t\t\t\t\t"
            u"Gerät nicht gefunden"_s,
            u"Werk\tHalle 1\tEG\tTechnik\tR1\t38-39\tLWL-1\t1\t\t\t\tSW-1 Port 2\tSW-1\t2\t\t\t\t"_s,
        }));
}

TEST(CliTrace, CsvWithHeaderForSpreadsheets)
{
    TTraceSite s;
    // The option stands before the file here and after it in the sample test; both orders have to
    // work.
    const TRun r = Cli({u"trace"_s, u"--csv"_s, s.File});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    ASSERT_TRUE(r.Out.startsWith("\xEF\xBB\xBF")) << "UTF-8 byte order mark";
    // Skips the three bytes of the mark, which would otherwise stick to the first header field.
    // CSV lines end in CR LF.
    const QStringList lines = Lines(r.Out.mid(3), u"\r\n"_s);
    // The header and seven panel ports. It has to stop the test, since lines up to index 7 are
    // read below.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], u"Standort;Gebäude;Geschoss;Raum;Rack;HE;Patchpanel;Port;Bezeichnung;Dose;"
                        u"Grundriss;Gegenstelle;Gerät;Geräteport;VLAN;Kabel;Farbe;Grund"_s);
    // The units as "HE 42" and "HE 38–39" (en dash): a spreadsheet reads neither as a date.
    EXPECT_EQ(lines[2], u"Werk;Halle 1;EG;Technik;R1;HE 42;PP-1;2;;\"Raum \"\"A\"\"; Lager\";?;"
                        u"SW-9/1;;;30;;;Gerät nicht gefunden"_s);
    EXPECT_EQ(lines[7], u"Werk;Halle 1;EG;Technik;R1;HE 38–39;LWL-1;1;;;;SW-1 Port 2;SW-1;2;;;;"_s);
    // The literal is split because a hex escape takes in all hex digits that follow: "\x93" and
    // "39" in one literal would be read as a single, too large escape.
    EXPECT_TRUE(r.Out.contains("HE 38\xE2\x80\x93"
                               "39"))
        << "the dash as UTF-8";
    EXPECT_TRUE(r.Out.contains("B\xC3\xBCro 1.01")) << "umlauts as UTF-8";
}

TEST(CliTrace, SampleSiteShowsItsOutlets)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Hauptsitz.lvsite"_s);
    TWorkspace::WriteSiteFile(SampleSite().get(), file);
    TypeLibrary().Clear();
    const TRun r = Cli({u"trace"_s, file, u"--csv"_s});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    const QStringList lines = Lines(r.Out.mid(3), u"\r\n"_s);
    // 1 + 24 + 12 = 37 lines.
    ASSERT_EQ(lines.size(), 1 + 24 + 12) << "header, PP-A1-01 and PP-OG1-01; no switch ports";
    EXPECT_EQ(lines[1], u"Hauptsitz;Hauptgebäude;Erdgeschoss;Serverraum;Rack A1;HE 42;PP-A1-01;1;"
                        u"E.10-1;Büro E.010 Dose 1;Erdgeschoss;;;;;Cat6A;Blau;"_s);
    EXPECT_TRUE(lines.last().startsWith(u"Hauptsitz;Hauptgebäude;1. Obergeschoss;Technik;"
                                        u"Wandverteiler 1.05;HE 9;PP-OG1-01;12;"_s));
}

TEST(CliTrace, Failures)
{
    TTraceSite s;
    const TRun help = Cli({u"--help"_s});
    EXPECT_TRUE(help.Out.contains("rangiro-cli trace DATEI.lvsite [--csv]"));
    EXPECT_TRUE(help.Out.contains("rangiro-cli find PFAD\xE2\x80\xA6 TEXT"));
    // No file, an option without a file, two files, and an unknown option: each is a usage error
    // with status 2.
    for (const QStringList& args :
         {QStringList{u"trace"_s}, QStringList{u"trace"_s, u"--csv"_s},
          QStringList{u"trace"_s, s.File, s.File}, QStringList{u"trace"_s, s.File, u"--tsv"_s}}) {
        const TRun r = Cli(args);
        EXPECT_EQ(r.Status, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.Err.startsWith(u"Aufruf: rangiro-cli trace"_s));
    }
    // A well-formed call on a missing file gives status 1 and leaves standard output empty, so a
    // script does not take a message for data.
    const TRun missing = Cli({u"trace"_s, s.Dir.filePath(u"fehlt.lvsite"_s)});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_TRUE(missing.Out.isEmpty());
    EXPECT_TRUE(missing.Err.contains(u"nicht gefunden"_s));

    const QString broken = TestDataPath(u"files/broken-json.lvsite");
    const TRun bad = Cli({u"trace"_s, broken});
    EXPECT_EQ(bad.Status, 1);
    // The message stands alone here, because trace reads one file. find puts the file name in
    // front of the same text.
    EXPECT_EQ(bad.Err, u"Standortdaten sind beschädigt.\n"_s);
}

TEST(CliFind, FoldersAndFiles)
{
    TTraceSite s;
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Daten"_s);
    QDir().mkpath(folder);
    TWorkspace::WriteSiteFile(SampleSite().get(), QDir(folder).filePath(u"Hauptsitz.lvsite"_s));
    TypeLibrary().Clear();

    // The last argument is the text, those before it are folders or files. The lower-case "büro
    // e.01" has to match "Büro E.010 Dose 1", so case is ignored for the umlaut line as well.
    const TRun r = Cli({u"find"_s, folder, s.File, u"büro e.01"_s});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    const QStringList lines = Lines(r.Out);
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[0],
              u"Hauptsitz / Hauptgebäude / Erdgeschoss / Serverraum / Rack A1 / PP-A1-01 · "
              u"Port 1  E.10-1  Büro E.010 Dose 1"_s);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"Hauptsitz.lvsite"_s})
        << "searching writes nothing";

    // Sites of both paths, ordered by path: Hauptsitz before Werk.
    const TRun both = Cli({u"find"_s, s.File, folder, u"Technik"_s});
    EXPECT_EQ(Lines(both.Out),
              QStringList({u"Hauptsitz / Hauptgebäude / 1. Obergeschoss / Technik"_s,
                           u"Werk / Halle 1 / EG / Technik"_s}));

    // No hit is status 1 without a message, so a script can tell it from a usage error.
    const TRun none = Cli({u"find"_s, folder, u"gibt es nicht"_s});
    EXPECT_EQ(none.Status, 1);
    EXPECT_TRUE(none.Out.isEmpty());
    EXPECT_TRUE(none.Err.isEmpty());

    // A broken file is reported; the hits of the others still come.
    const QString broken = TestDataPath(u"files/broken-json.lvsite");
    // One broken file, one good one and one missing path. The status is 1 although there is a hit,
    // and the two messages follow the order of the arguments.
    const TRun partly = Cli({u"find"_s, broken, s.File, dir.filePath(u"x.txt"_s), u"lager"_s});
    EXPECT_EQ(partly.Status, 1);
    EXPECT_EQ(Lines(partly.Out), QStringList{u"Werk / Halle 1 / EG / Technik / R1 / PP-1 · Port 2  "
                                             u"Raum \"A\"; Lager"_s});
    EXPECT_EQ(partly.Err, u"broken-json.lvsite: Standortdaten sind beschädigt.\n%1: Datei oder "
                          u"Ordner nicht gefunden.\n"_s.arg(dir.filePath(u"x.txt"_s)));

    // A single argument leaves either the path or the text missing, and a text of blanks only is
    // refused in the same way.
    for (const QStringList& args :
         {QStringList{u"find"_s, folder}, QStringList{u"find"_s, folder, u" "_s}}) {
        const TRun u = Cli(args);
        EXPECT_EQ(u.Status, 2);
        EXPECT_TRUE(u.Err.startsWith(u"Aufruf: rangiro-cli find"_s));
    }
}
