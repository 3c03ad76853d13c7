// SPDX-License-Identifier: GPL-3.0-or-later
// rangiro-cli import-types, run as a separate process on the small library copy and the corpus.
#include "model/devicetype.h"
#include "model/node.h"
#include "storage/jsonio.h"
#include "storage/typelibraryfile.h"
#include "tests/common/testpaths.h"
#include "clirun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

using TRun = TCliResult<QString>;

// The reports are compared as text here, so the result is the QString form that TRun names, not
// raw bytes.
TRun Cli(const QStringList& args)
{
    return RunCli(args, 180000);
}

// Holds the definitions under device-types and the pictures under elevation-images. The tests only
// read it and write their libraries to temporary folders.
const QString kLibrary = TestDataPath(u"devicetypes");
const QString kBroken = TestDataPath(u"devicetypes-broken");

// Gives an empty array for a file that cannot be opened as well as for an empty one, so a
// comparison means something only when the file is known to exist.
QByteArray FileBytes(const QString& fn)
{
    QFile f(fn);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The report line of one definition file.
QString LineOf(const TRun& r, const QString& file)
{
    // Takes the first line that starts with the file name and ": " and returns what follows; the +
    // 2 skips the colon and the blank. The name has to be spelled as the report prints it,
    // relative to the folder passed on the command line.
    for (const QString& line : r.Lines())
        if (line.startsWith(file + u": "_s))
            return line.mid(file.size() + 2);
    // No line for this file. The null string equals none of the expected texts, so the comparison
    // in the test fails.
    return QString();
}

// Names of the "types" array of a dump, in order, and how many carry a picture.
std::pair<QStringList, int> DumpedTypes(const QString& file)
{
    // Reads the library through the program's own dump command, so the check covers the file as
    // written and does not rely on the loader in this process.
    const TRun r = Cli({u"dump"_s, file});
    EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
    TJson doc;
    EXPECT_TRUE(ParseJson(r.Out.toUtf8(), doc));
    QStringList names;
    int pictures = 0;
    for (const TJson& t : doc["types"]) {
        names << QString::fromStdString(t["name"].get<std::string>());
        // A type without a picture has no "image" key at all, so the presence of the key is what
        // counts.
        pictures += t.contains("image") ? 1 : 0;
    }
    return {names, pictures};
}

// Compares neighbours with the same function the library uses. Equal names may stand side by side,
// and a list of none or one counts as sorted.
bool SortedAsTheLibrarySorts(const QStringList& names)
{
    for (qsizetype i = 1; i < names.size(); ++i)
        if (CompareTextAZ(names[i - 1], names[i]) > 0)
            return false;
    return true;
}

} // namespace

TEST(CliImportTypes, IntoANewLibraryAndAgain)
{
    QTemporaryDir dir;
    // The folder "neu" does not exist, so the command has to create it along with the file.
    const QString lib = dir.filePath(u"neu/Gerätetypen.lvtypes"_s);
    const TRun r = Cli({u"import-types"_s, kLibrary, u"--library"_s, lib});
    ASSERT_EQ(r.Status, 0) << r.Out.toStdString() << r.Err.toStdString();
    // One line for each of the 11 definitions and two closing lines, the totals and the saved
    // file.
    EXPECT_EQ(r.Lines().size(), 11 + 2) << r.Out.toStdString();

    // One example per outcome: with picture, picture file missing, 144 ports cut to 96, a panel
    // without ports, and the two reasons for skipping, a height of 0 and one above 10 units.
    const struct {
        QString file, line;
    } expected[] = {
        {u"device-types/Panduit/CP24BLY.yaml"_s,
         u"übernommen: Mini-Com Shielded Patch Panel (24 Port, 1RU)  (19\", 1 HE, 24 Ports), "
         u"Patchpanel Kupfer (RJ45), Panduit CP24BLY, mit Bild"_s},
        {u"device-types/HPE/Aruba-2930F-48G-4SFPP.yaml"_s,
         u"übernommen: Aruba 2930F-48G-4SFP+  (19\", 1 HE, 52 Ports), Switch, HPE JL254A, "
         u"ohne Bild (Bilddatei hpe-aruba-2930f-48g-4sfpp.front.png/.jpg/.jpeg fehlt)"_s},
        {u"device-types/Example/LC-Fibre-Enclosure-144.yaml"_s,
         u"übernommen: LC Fibre Enclosure 144  (19\", 4 HE, 96 Ports), Patchpanel LWL, "
         u"Example FE-144-LC – 144 Ports, auf 96 begrenzt."_s},
        {u"device-types/Generic/Blanking-Panel-1U.yaml"_s,
         u"übernommen: Blanking Panel 1U  (19\", 1 HE), Blindblende, Generic"_s},
        {u"device-types/Generic/wall-box-1-utp-plug.yaml"_s,
         u"übersprungen: Gerät ohne Höheneinheit (u_height 0), wird nicht in ein Rack "
         u"eingebaut."_s},
        {u"device-types/HPE/Aruba-6410.yaml"_s,
         u"übersprungen: 12 HE hoch; Gerätetypen haben höchstens 10 HE."_s},
    };
    for (const auto& e : expected)
        EXPECT_EQ(LineOf(r, e.file), e.line) << e.file.toStdString();
    // The four numbers add up to the definitions found: 9 + 0 + 2 + 0 = 11. Skipped definitions do
    // not change the exit status.
    EXPECT_TRUE(r.Out.endsWith(
        u"11 Definition(en): 9 übernommen, 0 schon vorhanden, 2 übersprungen, 0 nicht lesbar.\n"
        u"„Gerätetypen.lvtypes“ gespeichert: 9 Gerätetyp(en).\n"_s))
        << r.Out.toStdString();

    // The file as the library reads it: sorted, the picture stored as it was and drawn between
    // ears.
    TTypeLibrary read;
    LoadFromFile(read, lib);
    ASSERT_EQ(read.Count(), 9);
    const auto panduit = std::find_if(read.Items().begin(), read.Items().end(), [](const auto& t) {
        return t->Manufacturer == u"Panduit CP24BLY"_s;
    });
    // Has to stop the test, because the iterator is dereferenced next.
    ASSERT_NE(panduit, read.Items().end());
    // The picture has to be the same bytes as the source file, so it was not encoded again on the
    // way.
    EXPECT_EQ((*panduit)->ImageData,
              FileBytes(kLibrary + u"/elevation-images/Panduit/panduit-cp24bly.front.png"_s));
    EXPECT_FALSE((*panduit)->ImageWithEars);
    const auto [names, pictures] = DumpedTypes(lib);
    EXPECT_EQ(names.size(), 9);
    EXPECT_TRUE(SortedAsTheLibrarySorts(names)) << names.join(u" | "_s).toStdString();
    EXPECT_EQ(names.first(), u"Aruba 2930F-48G-4SFP+"_s);
    // Only the Panduit type brings a picture.
    EXPECT_EQ(pictures, 1);

    // Again: nothing new, the file stays as it is.
    const QByteArray before = FileBytes(lib);
    // The same call on the file it wrote: the 9 imported types now count as present and the 2
    // skipped ones are skipped again. Having nothing to add is a success with status 0.
    const TRun again = Cli({u"import-types"_s, kLibrary, u"--library"_s, lib});
    ASSERT_EQ(again.Status, 0) << again.Out.toStdString();
    EXPECT_EQ(LineOf(again, u"device-types/Panduit/CP24BLY.yaml"_s),
              u"schon vorhanden: Mini-Com Shielded Patch Panel (24 Port, 1RU) (Panduit CP24BLY)"_s);
    EXPECT_TRUE(again.Out.endsWith(
        u"11 Definition(en): 0 übernommen, 9 schon vorhanden, 2 übersprungen, 0 nicht lesbar.\n"
        u"Nichts Neues; „Gerätetypen.lvtypes“ bleibt unverändert.\n"_s))
        << again.Out.toStdString();
    // Compares bytes, so even saving the same content in another form would fail.
    EXPECT_EQ(FileBytes(lib), before);
    EXPECT_TRUE(QDir(dir.filePath(u"neu"_s)).entryList({u"*.tmp"_s}, QDir::Files).isEmpty());
}

TEST(CliImportTypes, DryRunWritesNothing)
{
    QTemporaryDir dir;
    const QString lib = dir.filePath(u"probe.lvtypes"_s);
    // The option stands in front of the path here. The report still has to name the 9 types a real
    // run would take over.
    const TRun r = Cli({u"import-types"_s, u"--dry-run"_s, kLibrary, u"--library"_s, lib});
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(r.Out.contains(u"9 übernommen"_s)) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.endsWith(u"Probelauf: nichts geschrieben.\n"_s));
    EXPECT_FALSE(QFileInfo::exists(lib));
    // Looks at the whole folder, so a temporary file left behind would fail as well.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// Types already in the library are matched by maker and name, A–Z without case; the rest is
// added, the library stays sorted.
TEST(CliImportTypes, AddsToAnExistingLibrary)
{
    QTemporaryDir dir;
    const QString lib = dir.filePath(u"Gerätetypen.lvtypes"_s);
    TTypeLibrary existing;
    // The library owns the type. The returned pointer stays usable because existing lives to the
    // end of the test, where own->Id is read again.
    auto* own = existing.Add(std::make_unique<TDeviceType>());
    own->Name = u"mini-com shielded patch panel (24 port, 1ru)"_s;
    own->Manufacturer = u"PANDUIT cp24bly"_s;
    // Marks the entry: if the import replaced it with the definition, the note would be gone.
    own->Notes = u"von Hand"_s;
    existing.Add(std::make_unique<TDeviceType>())->Name = u"Zentrale Blende"_s;
    SaveToFile(existing, lib);

    // Sources may be folders and single files in one call. The report names the file relative to
    // the folder given, so here it is only CP24BLY.yaml.
    const TRun r = Cli({u"import-types"_s, kLibrary + u"/device-types/Panduit"_s,
                        kLibrary + u"/device-types/Generic/shelf-2he.yaml"_s, u"--library"_s, lib});
    ASSERT_EQ(r.Status, 0) << r.Out.toStdString();
    // The report shows the name and maker as the library spells them, not as the definition does.
    EXPECT_EQ(LineOf(r, u"CP24BLY.yaml"_s),
              u"schon vorhanden: mini-com shielded patch panel (24 port, 1ru) (PANDUIT cp24bly)"_s);
    TTypeLibrary read;
    LoadFromFile(read, lib);
    QStringList names;
    for (const auto& t : read.Items())
        names << t->Name;
    // Without case the order is m, s, Z; sorted by character code, "Zentrale Blende" would come
    // first. The new shelf is placed between the two entries that were already there.
    EXPECT_EQ(names, (QStringList{u"mini-com shielded patch panel (24 port, 1ru)"_s, u"shelf-2he"_s,
                                  u"Zentrale Blende"_s}));
    // Found under its old id, so the entry itself was kept.
    EXPECT_EQ(read.Find(own->Id)->Notes, u"von Hand"_s);
}

TEST(CliImportTypes, UnreadableDefinitionsFailTheRunButNotTheRest)
{
    QTemporaryDir dir;
    const QString lib = dir.filePath(u"t.lvtypes"_s);
    // Seven unreadable definitions from the first folder and one good one from the second make the
    // 8 of the report.
    const TRun r = Cli(
        {u"import-types"_s, kBroken, kLibrary + u"/device-types/Panduit"_s, u"--library"_s, lib});
    // The status is 1 because of the unreadable files, yet the good type is saved, as the count of
    // 1 below shows.
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(LineOf(r, u"no-model.yaml"_s),
              u"nicht lesbar: „no-model.yaml“: Das Modell (model) fehlt."_s);
    EXPECT_TRUE(LineOf(r, u"not-yaml.yaml"_s)
                    .startsWith(u"nicht lesbar: „not-yaml.yaml“ ist keine gültige YAML-Datei"_s))
        << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(u"8 Definition(en): 1 übernommen, 0 schon vorhanden, "
                               u"0 übersprungen, 7 nicht lesbar.\n"_s))
        << r.Out.toStdString();
    TTypeLibrary read;
    LoadFromFile(read, lib);
    EXPECT_EQ(read.Count(), 1);

    // A path that does not exist gets a report line like an unreadable definition, under the full
    // path as it was passed.
    const TRun missing = Cli({u"import-types"_s, dir.filePath(u"fehlt"_s), u"--library"_s, lib});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(LineOf(missing, dir.filePath(u"fehlt"_s)),
              u"nicht lesbar: „fehlt“ wurde nicht gefunden."_s);

    // A folder without definitions has nothing to report on, so the message goes to standard
    // error.
    QDir(dir.path()).mkdir(u"leer"_s);
    const TRun empty = Cli({u"import-types"_s, dir.filePath(u"leer"_s), u"--library"_s, lib});
    EXPECT_EQ(empty.Status, 1);
    EXPECT_EQ(empty.Err, u"Keine Gerätedefinitionen (*.yaml, *.yml) gefunden.\n"_s);
}

TEST(CliImportTypes, WrongCallsAndFilesThatAreNoLibrary)
{
    QTemporaryDir dir;
    const QString lib = dir.filePath(u"t.lvtypes"_s);
    // Nothing given, no library, no source, --library without a value or given twice, an unknown
    // option, and a target with another suffix than .lvtypes. These are usage errors with status 2
    // and an empty report.
    const QStringList wrong[] = {
        {u"import-types"_s},
        {u"import-types"_s, kLibrary},
        {u"import-types"_s, u"--library"_s, lib},
        {u"import-types"_s, kLibrary, u"--library"_s},
        {u"import-types"_s, kLibrary, u"--library"_s, lib, u"--library"_s, lib},
        {u"import-types"_s, kLibrary, u"--library"_s, lib, u"--bilder"_s, kLibrary},
        {u"import-types"_s, kLibrary, u"--library"_s, dir.filePath(u"site.lvsite"_s)},
    };
    for (const QStringList& args : wrong) {
        const TRun r = Cli(args);
        EXPECT_EQ(r.Status, 2) << args.join(u' ').toStdString();
        EXPECT_FALSE(r.Err.isEmpty());
        EXPECT_TRUE(r.Out.isEmpty());
    }

    // A site file renamed to .lvtypes is a ZIP without types: it is not overwritten.
    const QString site = dir.filePath(u"standort.lvtypes"_s);
    QFile::copy(TestDataPath(u"files/basic.lvsite"), site);
    // Taken before the calls, to show at the end that the refused target kept its content.
    const QByteArray siteBytes = FileBytes(site);
    // These calls are well formed, so they fail with status 1. The target or the picture folder
    // has to be refused before a report line is printed, which is why Out must be empty.
    const struct {
        QStringList args;
        QString message;
    } refused[] = {
        {{u"import-types"_s, kLibrary, u"--library"_s, site},
         u"„standort.lvtypes“ ist keine lesbare Gerätetyp-Datei und wird nicht überschrieben.\n"_s},
        {{u"import-types"_s, kLibrary, u"--library"_s, lib, u"--images"_s, dir.filePath(u"x"_s)},
         u"Der Bilderordner „%1“ wurde nicht gefunden.\n"_s.arg(dir.filePath(u"x"_s))},
        {{u"import-types"_s, kLibrary, u"--library"_s, TestDataPath(u"files/not-a-zip.lvtypes")},
         u"„not-a-zip.lvtypes“ ist keine lesbare Gerätetyp-Datei und wird nicht "
         u"überschrieben.\n"_s},
    };
    for (const auto& c : refused) {
        const TRun r = Cli(c.args);
        EXPECT_EQ(r.Status, 1) << c.args.join(u' ').toStdString();
        EXPECT_EQ(r.Err, c.message);
        EXPECT_TRUE(r.Out.isEmpty()) << r.Out.toStdString();
    }
    EXPECT_EQ(FileBytes(site), siteBytes);
    // Covers the wrong calls above as well as the missing picture folder: lib was named in several
    // of them and must not have been created.
    EXPECT_FALSE(QFileInfo::exists(lib));

    const TRun help = Cli({u"--help"_s});
    EXPECT_TRUE(help.Out.contains(
        u"rangiro-cli import-types PFAD… --library DATEI.lvtypes [--images ORDNER] [--dry-run]"_s));
}

// The corpus keeps its pictures in a folder of their own, named with --images.
TEST(CliImportTypesCorpus, WholeCorpusOnceAndNothingTheSecondTime)
{
    const QString corpus = CorporaPath(u"netbox-devicetypes");
    const QString images = CorporaPath(u"netbox-elevation-images");
    // The corpus is optional; without it the test is skipped and does not fail.
    if (!QFileInfo(corpus).isDir())
        GTEST_SKIP() << "corpus not present: " << corpus.toStdString();
    QTemporaryDir dir;
    const QString lib = dir.filePath(u"Gerätetypen.lvtypes"_s);
    const QStringList args = {u"import-types"_s, corpus, u"--images"_s, images,
                              u"--library"_s,    lib};
    const TRun r = Cli(args);
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
    const QStringList lines = r.Lines();
    // 445 definitions and two closing lines. It has to stop the test, because the loop indexes the
    // first 445 lines.
    ASSERT_EQ(lines.size(), 445 + 2);
    int imported = 0;
    int withPicture = 0;
    for (qsizetype i = 0; i < 445; ++i) {
        const QString& line = lines[i];
        EXPECT_TRUE(line.startsWith(u"device-types/"_s)) << line.toStdString();
        // Each definition has to be either imported or skipped. An unreadable one fails here, and
        // so does one found already present, as the library starts empty.
        EXPECT_TRUE(line.contains(u".yaml: übernommen: "_s) ||
                    line.contains(u".yml: übernommen: "_s) || line.contains(u": übersprungen: "_s))
            << line.toStdString();
        imported += line.contains(u": übernommen: "_s) ? 1 : 0;
        // A remark may follow the picture: "…, mit Bild – Ports kommen mit den Modulen."
        withPicture += line.endsWith(u", mit Bild"_s) || line.contains(u", mit Bild – "_s) ? 1 : 0;
    }
    // Without these two checks, a run that imported nothing would pass the comparisons below with
    // 0 equal to 0.
    EXPECT_GT(imported, 0);
    EXPECT_GT(withPicture, 0);

    const auto [names, pictures] = DumpedTypes(lib);
    // The library has to hold as many types as the report claims. Two definitions taken for the
    // same type would show up as a difference here or as a wrong line above.
    EXPECT_EQ(names.size(), imported);
    EXPECT_EQ(pictures, withPicture);
    EXPECT_TRUE(SortedAsTheLibrarySorts(names));

    const QByteArray before = FileBytes(lib);
    const TRun again = Cli(args);
    ASSERT_EQ(again.Status, 0);
    // Everything imported the first time has to be recognised the second time. On failure only the
    // last 300 characters are shown, enough for the totals of this long report.
    EXPECT_TRUE(again.Out.contains(u": 0 übernommen, %1 schon vorhanden, "_s.arg(imported)))
        << again.Out.right(300).toStdString();
    EXPECT_TRUE(again.Out.endsWith(u"Nichts Neues; „Gerätetypen.lvtypes“ bleibt unverändert.\n"_s));
    EXPECT_EQ(FileBytes(lib), before);
}
