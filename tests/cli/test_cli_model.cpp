// SPDX-License-Identifier: GPL-3.0-or-later
// rangiro-cli check, dump and convert-v1, run as a separate process.
#include "model/devicetype.h"
#include "model/jsonio.h"
#include "model/workspace.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

struct TRun {
    int Status = -1;
    QByteArray Out, Err;
};

TRun Cli(const QStringList& args)
{
    QProcess p;
    p.start(QString::fromUtf8(RANGIRO_CLI), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QString Fixture(const QString& name)
{
    return QDir(QString::fromUtf8(RANGIRO_TEST_DATA)).filePath(u"files/"_s + name);
}

QString Text(const QByteArray& b)
{
    return QString::fromUtf8(b);
}

} // namespace

TEST(Cli, HelpAndUsage)
{
    const TRun help = Cli({u"--help"_s});
    EXPECT_EQ(help.Status, 0);
    for (const char* word : {"check", "dump", "convert-v1"})
        EXPECT_TRUE(help.Out.contains(word)) << word;

    const struct {
        QStringList args;
    } wrong[] = {{{}}, {{u"frobnicate"_s}}, {{u"check"_s}}, {{u"dump"_s}},
                 {{u"dump"_s, u"a"_s, u"b"_s}}, {{u"convert-v1"_s, u"a"_s}}};
    for (const auto& w : wrong) {
        const TRun r = Cli(w.args);
        EXPECT_EQ(r.Status, 2) << w.args.join(u' ').toStdString();
        EXPECT_TRUE(r.Err.startsWith("Aufruf: rangiro-cli")) << r.Err.toStdString();
        EXPECT_TRUE(r.Out.isEmpty());
    }
}

TEST(Cli, CheckFilesAndFolders)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(u"Daten"_s);
    QDir().mkpath(folder);
    QFile::copy(Fixture(u"basic.lvsite"_s), QDir(folder).filePath(u"Zentrale.lvsite"_s));
    QFile::copy(Fixture(u"not-a-zip.lvsite"_s), QDir(folder).filePath(u"X.lvsite"_s));

    const struct {
        QStringList paths;
        int status;
        QString out;
    } cases[] = {
        {{Fixture(u"basic.lvsite"_s)}, 0, u"1 Pfad geprüft, keine Probleme.\n"_s},
        {{Fixture(u"types.lvtypes"_s), Fixture(u"lanivo-v1.json"_s)}, 0,
         u"2 Pfade geprüft, keine Probleme.\n"_s},
        {{Fixture(u"no-site.lvsite"_s)}, 1,
         u"no-site.lvsite: Standortdaten fehlen.\n1 Pfad geprüft, 1 Problem.\n"_s},
        {{Fixture(u"not-a-zip.lvtypes"_s), Fixture(u"lanivo-array.json"_s)}, 1,
         u"not-a-zip.lvtypes: \"not-a-zip.lvtypes\" ist keine gültige Gerätetyp-Datei.\n"
         u"lanivo-array.json: Die Datei ist keine Lanivo-Datei (Version 1).\n"
         u"2 Pfade geprüft, 2 Probleme.\n"_s},
        {{folder}, 1,
         u"X.lvsite: \"X.lvsite\" ist keine gültige Standort-Datei.\n1 Pfad geprüft, 1 Problem.\n"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths.join(u' ').toStdString());
        const TRun r = Cli(QStringList{u"check"_s} + c.paths);
        EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(Text(r.Out), c.out);
    }
    // Checking a folder writes nothing, even though its site brings new device types.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({u"X.lvsite"_s, u"Zentrale.lvsite"_s}));

    const TRun missing = Cli({u"check"_s, QDir(dir.path()).filePath(u"nichts"_s)});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(u"nichts"_s)));
}

TEST(Cli, DumpSiteIsWhatSavingWrites)
{
    const TRun r = Cli({u"dump"_s, Fixture(u"basic.lvsite"_s)});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.isEmpty());

    TypeLibrary().Clear();
    std::unique_ptr<TSite> s = TWorkspace::LoadSiteFile(Fixture(u"basic.lvsite"_s));
    TJson got, want;
    ASSERT_TRUE(ParseJson(r.Out, got));
    ASSERT_TRUE(ParseJson(TWorkspace::SiteDocument(s.get()), want));
    got.erase("saved");
    want.erase("saved");
    EXPECT_EQ(FormatJson(got), FormatJson(want));
    EXPECT_TRUE(r.Out.startsWith("{\n  \"format\": \"Lanivo-Site\",\n  \"version\": 2,\n  \"saved\": \""));
    EXPECT_TRUE(r.Out.contains("\"address\": \"Musterstraße 1\"")) << "UTF-8, not escaped";
    EXPECT_EQ(got["types"].size(), 2u) << "types merged into an empty library first";
    TypeLibrary().Clear();
}

TEST(Cli, DumpTypes)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(u"Gerätetypen.lvtypes"_s);
    TTypeLibrary lib;
    auto* t = lib.Add(std::make_unique<TDeviceType>());
    t->Name = u"Blende – 1 HE"_s;
    t->Kind = pkBlank;
    t->SetImage("bytes", u".png"_s);
    lib.Add(std::make_unique<TDeviceType>())->Name = u"Switch"_s;
    lib.SaveToFile(file);

    const TRun r = Cli({u"dump"_s, file});
    ASSERT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, lib.TypesDocument());

    const TRun fixture = Cli({u"dump"_s, Fixture(u"types.lvtypes"_s)});
    TJson doc;
    ASSERT_TRUE(ParseJson(fixture.Out, doc));
    EXPECT_EQ(doc["types"].size(), 4u);
}

TEST(Cli, DumpFailuresGoToStandardError)
{
    const struct {
        QString file, message;
    } cases[] = {
        {Fixture(u"broken-json.lvsite"_s), u"Standortdaten sind beschädigt.\n"_s},
        {Fixture(u"not-a-zip.lvtypes"_s),
         u"\"not-a-zip.lvtypes\" ist keine gültige Gerätetyp-Datei.\n"_s},
    };
    for (const auto& c : cases) {
        const TRun r = Cli({u"dump"_s, c.file});
        EXPECT_EQ(r.Status, 1);
        EXPECT_TRUE(r.Out.isEmpty());
        EXPECT_EQ(Text(r.Err), c.message);
    }
    EXPECT_EQ(Cli({u"dump"_s, u"/nonexistent/x.lvsite"_s}).Status, 1);
    EXPECT_EQ(Cli({u"dump"_s, Fixture(u"lanivo-v1.json"_s)}).Status, 1);
}

TEST(Cli, ConvertV1)
{
    QTemporaryDir dir;
    const QString out = QDir(dir.path()).filePath(u"neu/Übernommen.lvsite"_s);
    const TRun r = Cli({u"convert-v1"_s, Fixture(u"lanivo-v1.json"_s), out});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    TypeLibrary().Clear();
    std::unique_ptr<TSite> s = TWorkspace::LoadSiteFile(out);
    EXPECT_EQ(s->Name, u"Standort (übernommen)"_s);
    EXPECT_EQ(s->ChildCount(), 2);

    const TRun bad = Cli({u"convert-v1"_s, Fixture(u"lanivo-no-project.json"_s), out + u"2"_s});
    EXPECT_EQ(bad.Status, 1);
    EXPECT_EQ(Text(bad.Err), u"Die Datei ist keine Lanivo-Datei (Version 1).\n"_s);
    EXPECT_FALSE(QFileInfo::exists(out + u"2"_s));
}
