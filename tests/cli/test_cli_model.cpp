// SPDX-License-Identifier: GPL-3.0-or-later
// rangiro-cli check, dump and convert-v1, run as a separate process.
#include "model/devicetype.h"
#include "storage/jsonio.h"
#include "storage/typelibraryfile.h"
#include "storage/workspace.h"
#include "storage/zipfile.h"
#include "tests/common/testpaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Status stays -1 when the child crashed or ran out of time, a value no test here expects, so
// neither can pass for an ordinary error exit of 1 or 2.
struct TRun {
    int Status = -1;
    QByteArray Out, Err;
};

// AddressSpace > 0 limits the child's memory (RLIMIT_AS), so that allocations fail in it.
TRun Cli(const QStringList& args, int timeoutMs = 60000, rlim_t addressSpace = 0)
{
    QProcess p;
    // The modifier runs in the child after the fork and before the program is started, and the
    // limit survives that start. The test process itself keeps its memory.
    if (addressSpace > 0)
        p.setChildProcessModifier([addressSpace] {
            // Soft and hard limit are equal, so the child can't raise its limit again without
            // privileges.
            const rlimit limit{addressSpace, addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        });
    p.start(CliProgram(), args);
    // On a timeout the failure is recorded here and the child is killed and waited for, so that no
    // QProcess is destroyed while its program still runs. The caller goes on with an empty result
    // and Status -1.
    if (!p.waitForFinished(timeoutMs)) {
        ADD_FAILURE() << "rangiro-cli did not finish";
        p.kill();
        p.waitForFinished();
        return {};
    }
    // exitCode() means something only after a normal exit; a crash, for instance an abort on an
    // uncaught exception, becomes -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QString Fixture(const QString& name)
{
    return TestDataPath(u"files/"_s + name);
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

    // The first entry is a call without any arguments. The others are an unknown command and
    // commands with too few paths or, for dump, one too many.
    const struct {
        QStringList args;
    } wrong[] = {{{}},          {{u"frobnicate"_s}},           {{u"check"_s}},
                 {{u"dump"_s}}, {{u"dump"_s, u"a"_s, u"b"_s}}, {{u"convert-v1"_s, u"a"_s}}};
    // The usage text belongs on standard error with status 2 when the call is wrong, whereas
    // --help prints to standard output with status 0.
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
    // The broken file lies next to a good one, so the folder case below shows that a problem in
    // one is reported under its own name, without a line for the other.
    QFile::copy(Fixture(u"not-a-zip.lvsite"_s), QDir(folder).filePath(u"X.lvsite"_s));

    // The output is compared in full: a line per problem, starting with the bare file name, then a
    // summary with singular or plural forms. A folder counts as one path however many files it
    // holds, so the folder with two sites ends in "1 Pfad geprüft, 1 Problem."
    const struct {
        QStringList paths;
        int status;
        QString out;
    } cases[] = {
        {{Fixture(u"basic.lvsite"_s)}, 0, u"1 Pfad geprüft, keine Probleme.\n"_s},
        {{Fixture(u"types.lvtypes"_s), Fixture(u"lanivo-v1.json"_s)},
         0,
         u"2 Pfade geprüft, keine Probleme.\n"_s},
        {{Fixture(u"no-site.lvsite"_s)},
         1,
         u"no-site.lvsite: Standortdaten fehlen.\n1 Pfad geprüft, 1 Problem.\n"_s},
        {{Fixture(u"not-a-zip.lvtypes"_s), Fixture(u"lanivo-array.json"_s)},
         1,
         u"not-a-zip.lvtypes: \"not-a-zip.lvtypes\" ist keine gültige Gerätetyp-Datei.\n"
         u"lanivo-array.json: Die Datei ist keine Lanivo-Datei (Version 1).\n"
         u"2 Pfade geprüft, 2 Probleme.\n"_s},
        {{folder},
         1,
         u"X.lvsite: \"X.lvsite\" ist keine gültige Standort-Datei.\n1 Pfad geprüft, 1 Problem.\n"_s},
        {{Fixture(u"types-broken-json.lvtypes"_s)},
         1,
         u"types-broken-json.lvtypes: \"types-broken-json.lvtypes\" ist beschädigt: Die "
         u"Gerätetypen "
         u"darin (\"types.json\") können nicht gelesen werden.\n1 Pfad geprüft, 1 Problem.\n"_s},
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

    // A path that doesn't exist is a problem with status 1, and check must not create a folder
    // there.
    const TRun missing = Cli({u"check"_s, QDir(dir.path()).filePath(u"nichts"_s)});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(u"nichts"_s)));
}

// The library is found through its folder, not named on the command line. The good site beside it
// adds no line of its own, and the damaged file must be neither replaced nor renamed, nor may a
// second one appear.
TEST(Cli, CheckReportsADamagedLibraryOfAFolderAndKeepsIt)
{
    QTemporaryDir dir;
    QFile::copy(Fixture(u"basic.lvsite"_s), dir.filePath(u"Zentrale.lvsite"_s));
    QFile::copy(Fixture(u"types-broken-json.lvtypes"_s), dir.filePath(u"Gerätetypen.lvtypes"_s));
    const TRun r = Cli({u"check"_s, dir.path()});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(Text(r.Out), u"Gerätetypen.lvtypes: \"Gerätetypen.lvtypes\" ist beschädigt: Die "
                           u"Gerätetypen darin (\"types.json\") können nicht gelesen werden.\n"
                           u"1 Pfad geprüft, 1 Problem.\n"_s);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              QStringList({u"Gerätetypen.lvtypes"_s, u"Zentrale.lvsite"_s}));
}

// Other instances saving into the folder leave a save lock and their temporary file there for a
// moment, and an edit lock while they have unsaved changes; a shell pattern such as
// "Standorte/*" names them too.
TEST(Cli, CheckIgnoresLockAndTemporaryFilesOfSavesInProgress)
{
    QTemporaryDir dir;
    QFile::copy(Fixture(u"basic.lvsite"_s), dir.filePath(u"Zentrale.lvsite"_s));
    const QStringList helpers = {u".~Zentrale.lvsite.save.lock"_s, u".~Zentrale.lvsite.lock"_s,
                                 u".~Zentrale.lvsite.pc-17-4711.edit.lock"_s,
                                 u"Zentrale.lvsite.pc-17-4711.tmp"_s};
    for (const QString& name : helpers) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content starts like a ZIP archive and then breaks off. A helper file that check took
        // for a site would therefore be reported as damaged and change the status.
        f.write("PK\x03\x04 half");
    }
    // The helpers are met in two ways, by walking the folder and as paths of their own, as a shell
    // pattern passes them. The folder and the four helpers make the five paths of the summary, so
    // ignored files still count as checked paths.
    QStringList paths = {dir.path()};
    for (const QString& name : helpers)
        paths.append(dir.filePath(name));
    const TRun r = Cli(QStringList{u"check"_s} + paths);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(Text(r.Out), u"5 Pfade geprüft, keine Probleme.\n"_s);
}

// Opening a FIFO for reading blocks until a writer comes: such paths are refused unopened.
TEST(Cli, PathsThatAreNoRegularFilesAreRefused)
{
    QTemporaryDir dir;
    const struct {
        QStringList args;
        const char* fifo;
        bool toOut; // check reports on standard output, the others on standard error
    } cases[] = {
        {{u"check"_s}, "Lanivo.json", true},         {{u"check"_s}, "Zentrale.lvsite", true},
        {{u"check"_s}, "Gerätetypen.lvtypes", true}, {{u"convert-v1"_s}, "Lanivo.json", false},
        {{u"dump"_s}, "Zentrale.lvsite", false},     {{u"pages"_s}, "Zentrale.lvsite", false},
    };
    for (const auto& c : cases) {
        const QString fifo = dir.filePath(QString::fromUtf8(c.fifo));
        // Some names occur in more than one case, and mkfifo fails if the path already exists.
        QFile::remove(fifo);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QStringList args = c.args;
        args << fifo;
        // convert-v1 needs a target as well; without it the call would end as a usage error with
        // status 2 before the FIFO is looked at.
        if (c.args[0] == u"convert-v1"_s)
            args << dir.filePath(u"out.lvsite"_s);
        SCOPED_TRACE(args.join(u' ').toStdString());
        // A child that opens the FIFO would wait for a writer that never comes, so 20 seconds
        // instead of the default 60 end such a run sooner.
        const TRun r = Cli(args, 20000);
        EXPECT_EQ(r.Status, 1);
        const QString message =
            u"\"%1\" ist keine gewöhnliche Datei.\n"_s.arg(QString::fromUtf8(c.fifo));
        // check puts the file name in front and a summary after the message, hence startsWith; the
        // other commands print the message alone, so it is compared whole.
        if (c.toOut) {
            EXPECT_TRUE(Text(r.Out).startsWith(QString::fromUtf8(c.fifo) + u": "_s + message))
                << r.Out.toStdString();
        } else {
            EXPECT_EQ(Text(r.Err), message);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"out.lvsite"_s)));
}

// Any failure, not only the program's own errors, ends as one German line and status 1: here
// the memory runs out while the plans of a site are read (two of 200 MB, compressed to little).
TEST(Cli, AnyExceptionIsReportedInGerman)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#endif
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Pläne.lvsite"_s);
    {
        // The inner block ends before the child starts, which closes the file with its content
        // written out and frees the 200 MB buffer.
        TZipWriter zip;
        // Two floors with a plan each, so that reading the site has to bring in both large
        // entries.
        zip.AddDeflated(u"site.json"_s,
                        R"({"site": {"type": "site", "name": "x", "children": [
                           {"type": "building", "children": [
                             {"type": "floor", "plan": "plans/a.png"},
                             {"type": "floor", "plan": "plans/b.png"}]}]}})");
        // 200 << 20 is 209,715,200 zero bytes, which deflate shrinks to a small fraction.
        const QByteArray plan(200 << 20, '\0');
        zip.AddDeflated(u"plans/a.png"_s, plan);
        zip.AddDeflated(u"plans/b.png"_s, plan);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zip.Finish());
    }

    // 400 MB is exactly the size of both plans together. As the program and its libraries take
    // address space too, the plans can't both be held, and an allocation has to fail.
    const rlim_t limit = 400u << 20;
    const TRun dump = Cli({u"dump"_s, file}, 120000, limit);
    // An exception nobody catches would abort the child, which Cli() turns into -1.
    EXPECT_EQ(dump.Status, 1) << "no abort";
    EXPECT_TRUE(dump.Out.isEmpty());
    EXPECT_EQ(Text(dump.Err), u"Nicht genügend Arbeitsspeicher.\n"_s);

    // The same failure is a finding about one file for check, so it goes to standard output with
    // the file name and the usual summary.
    const TRun check = Cli({u"check"_s, file}, 120000, limit);
    EXPECT_EQ(check.Status, 1) << "no abort";
    EXPECT_EQ(Text(check.Out),
              u"Pläne.lvsite: Nicht genügend Arbeitsspeicher.\n1 Pfad geprüft, 1 Problem.\n"_s);
}

TEST(Cli, DumpSiteIsWhatSavingWrites)
{
    const TRun r = Cli({u"dump"_s, Fixture(u"basic.lvsite"_s)});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.isEmpty());

    // The type library is shared by the whole test process, and loading a site merges its types
    // into it. Clearing it first gives this process the same empty start as the child, so both
    // documents can list the same types.
    TypeLibrary().Clear();
    std::unique_ptr<TSite> s = TWorkspace::LoadSiteFile(Fixture(u"basic.lvsite"_s));
    TJson got, want;
    ASSERT_TRUE(ParseJson(r.Out, got));
    // SiteDocument() is what saving would write; comparing it with the dump ties the two together.
    ASSERT_TRUE(ParseJson(TWorkspace::SiteDocument(s.get()), want));
    // The file's own time, so that dumps of one file compare equal (textconv for diffs).
    EXPECT_EQ(got["saved"], "2026-01-02T03:04:05");
    // The time of saving is removed from both sides, since the dump carries the file's own time
    // and the document built here need not.
    got.erase("saved");
    want.erase("saved");
    EXPECT_EQ(FormatJson(got), FormatJson(want));
    // Looked up in the raw output, because layout and escaping are lost once the JSON is parsed.
    EXPECT_TRUE(
        r.Out.startsWith("{\n  \"format\": \"Lanivo-Site\",\n  \"version\": 2,\n  \"saved\": \""));
    EXPECT_TRUE(r.Out.contains("\"address\": \"Musterstraße 1\"")) << "UTF-8, not escaped";
    EXPECT_EQ(got["types"].size(), 2u) << "types merged into an empty library first";
    // Leaves no types behind for tests that run later in this process.
    TypeLibrary().Clear();
}

TEST(Cli, DumpTypes)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(u"Gerätetypen.lvtypes"_s);
    // A local library, apart from the shared one, so nothing has to be cleared. Add() takes over
    // the new type and returns a pointer to it, through which it is filled in.
    TTypeLibrary lib;
    auto* t = lib.Add(std::make_unique<TDeviceType>());
    t->Name = u"Blende – 1 HE"_s;
    t->Kind = pkBlank;
    t->SetImage("bytes", u".png"_s);
    lib.Add(std::make_unique<TDeviceType>())->Name = u"Switch"_s;
    SaveToFile(lib, file);

    const TRun r = Cli({u"dump"_s, file});
    ASSERT_EQ(r.Status, 0);
    // The bytes must match exactly: the types go through the file and the child process and come
    // out as the document made directly from lib, image included.
    EXPECT_EQ(r.Out, TypesDocument(lib));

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
    // Standard output must stay empty on failure, so that a dump redirected to a file is not
    // mistaken for a document.
    for (const auto& c : cases) {
        const TRun r = Cli({u"dump"_s, c.file});
        EXPECT_EQ(r.Status, 1);
        EXPECT_TRUE(r.Out.isEmpty());
        EXPECT_EQ(Text(r.Err), c.message);
    }
    EXPECT_EQ(Cli({u"dump"_s, u"/nonexistent/x.lvsite"_s}).Status, 1);
    // check accepts this old JSON file, but dump does not read it; convert-v1 is the command for
    // it.
    EXPECT_EQ(Cli({u"dump"_s, Fixture(u"lanivo-v1.json"_s)}).Status, 1);
}

TEST(Cli, ConvertV1)
{
    QTemporaryDir dir;
    // The folder "neu" doesn't exist yet, so the command has to create it along with the file.
    const QString out = QDir(dir.path()).filePath(u"neu/Übernommen.lvsite"_s);
    const TRun r = Cli({u"convert-v1"_s, Fixture(u"lanivo-v1.json"_s), out});
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    TypeLibrary().Clear();
    std::unique_ptr<TSite> s = TWorkspace::LoadSiteFile(out);
    EXPECT_EQ(s->Name, u"Standort (übernommen)"_s);
    EXPECT_EQ(s->ChildCount(), 2);

    // The target is a second name, ending in ".lvsite2", because the first conversion already
    // wrote out. That way the last check can tell that a refused input leaves no file.
    const TRun bad = Cli({u"convert-v1"_s, Fixture(u"lanivo-no-project.json"_s), out + u"2"_s});
    EXPECT_EQ(bad.Status, 1);
    EXPECT_EQ(Text(bad.Err), u"Die Datei ist keine Lanivo-Datei (Version 1).\n"_s);
    EXPECT_FALSE(QFileInfo::exists(out + u"2"_s));
}
