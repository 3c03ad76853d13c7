// SPDX-License-Identifier: GPL-3.0-or-later
// rangiro-cli check --connections and --utilisation, run as a separate process on site files
// written here.
#include "../common/sitebuilder.h"
#include "appearance/sample.h"
#include "model/bulkpatch.h"
#include "storage/workspace.h"
#include "tests/common/testpaths.h"
#include "clirun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

using TRun = TCliResult<QString>;

TRun Cli(const QStringList& args)
{
    return RunCli(args);
}

// Werk / … / R1 with a 4-port panel and a 4-port switch: port 1 patched on both sides, port 2
// contradicting, port 3 unresolved; a second site file without findings.
struct TCheckFiles : TSiteFixture {
    QTemporaryDir Dir;
    QString File = Dir.filePath(u"Werk.lvsite"_s);
    QString Clean = Dir.filePath(u"Lager.lvsite"_s);

    TCheckFiles()
    {
        TPatchPanel* pp = AddPanel(Rack, u"PP-1"_s, 42, 4);
        TPatchPanel* sw = AddPanel(Rack, u"SW-1"_s, 40, 4, pkSwitch);
        AddPanel(Rack, u"Blende"_s, 41, 0, pkBlank);
        pp->Port(0)->Remote = u"SW-1/1"_s;
        sw->Port(0)->Remote = u"PP-1/1"_s;
        pp->Port(1)->Remote = u"SW-1/2"_s;
        sw->Port(1)->Remote = u"PP-1/4"_s;
        pp->Port(2)->Remote = u"SW-9/3"_s;
        pp->Port(3)->PlanFloor = Floor->Id;
        TWorkspace::WriteSiteFile(Site, File);

        TSite clean;
        clean.Name = u"Lager"_s;
        AddPanel(AddNode<TRack>(&clean, u"RL"_s), u"PP-L"_s, 1, 2)->Port(0)->Target = u"Dose"_s;
        TWorkspace::WriteSiteFile(&clean, Clean);
    }
};

} // namespace

TEST(CliCheck, ConnectionsPerSite)
{
    TCheckFiles f;
    const TRun r = Cli({u"check"_s, u"--connections"_s, f.File, f.Clean});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, QString());
    EXPECT_EQ(r.Out,
              u"Werk:\n"
              u"  Nicht auflösbar: PP-1 · Port 3 (R1, HE 42): Gegenstelle \"SW-9/3\": Gerät nicht "
              u"gefunden\n"
              u"  Widerspruch: PP-1 · Port 2 (R1, HE 42): nennt SW-1 · Port 2 (R1, HE 40), dort "
              u"steht aber \"PP-1/4\" (PP-1 · Port 4 (R1, HE 42))\n"
              u"  Nur einseitig: SW-1 · Port 2 (R1, HE 40): nennt PP-1 · Port 4 (R1, HE 42); dort "
              u"ist keine Gegenstelle eingetragen\n"
              u"  1 Widerspruch, 1 nicht auflösbar, 0 doppelt genannt, 1 nur einseitig.\n"
              u"Lager:\n"
              u"  0 Widersprüche, 0 nicht auflösbar, 0 doppelt genannt, 0 nur einseitig.\n"_s);

    // Only information (or nothing) is no failure; a folder is checked site by site.
    const TRun clean = Cli({u"check"_s, u"--connections"_s, f.Clean});
    EXPECT_EQ(clean.Status, 0);
    const TRun folder = Cli({u"check"_s, u"--connections"_s, f.Dir.path()});
    EXPECT_EQ(folder.Status, 1);
    EXPECT_TRUE(folder.Out.contains(u"Lager:\n"_s)) << folder.Out.toStdString();
    EXPECT_TRUE(folder.Out.contains(u"Werk:\n"_s));
    // A path that cannot be read is named and fails the check.
    const TRun missing = Cli({u"check"_s, u"--connections"_s, f.Clean, f.Dir.filePath(u"x"_s)});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_TRUE(
        missing.Out.startsWith(f.Dir.filePath(u"x"_s) + u": Datei oder Ordner nicht gefunden.\n"_s))
        << missing.Out.toStdString();
    EXPECT_EQ(Cli({u"check"_s, u"--connections"_s}).Status, 2);
}

TEST(CliCheck, UtilisationTable)
{
    TCheckFiles f;
    const TRun r = Cli({u"check"_s, u"--utilisation"_s, f.File});
    EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, u"Standort\tGebäude\tEtage\tRaum\tSchrank\tGerät\tPorts\tBelegt\tFrei\t"
                     u"Im Grundriss\tBelegung %\n"
                     u"Werk\tHalle 1\tEG\tTechnik\tR1\tPP-1\t4\t3\t1\t1\t75\n"
                     u"Werk\tHalle 1\tEG\tTechnik\tR1\tSW-1\t4\t2\t2\t0\t50\n"
                     u"Werk\tHalle 1\tEG\tTechnik\tR1\tSumme Schrank\t8\t5\t3\t1\t63\n"
                     u"Werk\t\t\t\t\tSumme Standort\t8\t5\t3\t1\t63\n"_s);
    EXPECT_EQ(Cli({u"check"_s, u"--utilisation"_s}).Status, 2);
    EXPECT_EQ(Cli({u"check"_s, u"--utilisation"_s, f.File, f.Clean}).Status, 2);
    // The plain check still says what it said.
    const TRun plain = Cli({u"check"_s, f.File});
    EXPECT_EQ(plain.Status, 0);
    EXPECT_EQ(plain.Out, u"1 Pfad geprüft, keine Probleme.\n"_s);
}

// As a new user would: the sample site's 24-port panel patched to the switch's ports 1–24 in one
// step; then every outlet's trace runs on to its switch port and the check finds nothing.
TEST(CliCheck, SamplePanelPatchedToTheSwitchTracesToItsPorts)
{
    const std::unique_ptr<TSite> site = SampleSite();
    TypeLibrary().Clear();
    TPatchPanel* pp = nullptr;
    TPatchPanel* sw = nullptr;
    ForEachNode(site.get(), [&](TDocNode* n) {
        if (n->Name == u"PP-A1-01"_s)
            pp = static_cast<TPatchPanel*>(n);
        if (n->Name == u"SW-Core-01"_s)
            sw = static_cast<TPatchPanel*>(n);
    });
    ASSERT_TRUE(pp && sw);
    TBulkPatchRequest r;
    r.From = pp;
    r.Ports = PortRange(1, 24);
    r.To = sw;
    const TBulkPatch plan = PlanBulkPatch(r);
    ASSERT_TRUE(plan.Ok()) << plan.Error.toStdString();
    EXPECT_EQ(ApplyBulkPatch(plan), 24);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Hauptsitz.lvsite"_s);
    TWorkspace::WriteSiteFile(site.get(), file);

    const TRun trace = Cli({u"trace"_s, file});
    ASSERT_EQ(trace.Status, 0) << trace.Err.toStdString();
    const QStringList lines = trace.Out.split(u'\n', Qt::SkipEmptyParts);
    int patched = 0;
    for (const QString& line : lines) {
        const QStringList f = line.split(u'\t');
        ASSERT_EQ(f.size(), 18) << line.toStdString();
        if (f[6] != u"PP-A1-01"_s)
            continue;
        ++patched;
        EXPECT_EQ(f[11], u"SW-Core-01/"_s + f[7]); // the written text
        EXPECT_EQ(f[12], u"SW-Core-01"_s);         // the device and port it resolves to
        EXPECT_EQ(f[13], f[7]);
    }
    EXPECT_EQ(patched, 24);
    const TRun check = Cli({u"check"_s, u"--connections"_s, file});
    EXPECT_EQ(check.Status, 0);
    EXPECT_EQ(check.Out, u"Hauptsitz:\n  0 Widersprüche, 0 nicht auflösbar, 0 doppelt genannt, 0 "
                         u"nur einseitig.\n"_s);
}
