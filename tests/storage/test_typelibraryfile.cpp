// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/jsonio.h"
#include "storage/safefile.h"
#include "storage/typelibraryfile.h"
#include "storage/zipfile.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// A missing file is a normal start and no error. The type added beforehand shows that loading
// really empties the library and does not just leave it alone, and the unsaved mark is reset with
// it.
TEST(TypeLibraryFile, MissingFileGivesAnEmptyLibrary)
{
    TTypeLibrary lib;
    lib.Add(std::make_unique<TDeviceType>());
    LoadFromFile(lib, u"/nonexistent/Gerätetypen.lvtypes"_s);
    EXPECT_EQ(lib.Count(), 0);
    EXPECT_FALSE(lib.Modified);
}

TEST(TypeLibraryFile, NotAZipNamesTheFile)
{
    TTypeLibrary lib;
    try {
        LoadFromFile(lib, Fixture(u"not-a-zip.lvtypes"_s));
        // Reached only when the load did not throw, which would otherwise pass unnoticed. The
        // message is expected to carry the bare file name without its folder.
        ADD_FAILURE();
    } catch (const TError& e) {
        EXPECT_EQ(e.Message(), u"\"not-a-zip.lvtypes\" ist keine gültige Gerätetyp-Datei."_s);
    }
}

// A damaged library must not pass for an empty one: the folder load would then write a new
// library over the user's recoverable file.
TEST(TypeLibraryFile, DamagedTypesJsonIsAnErrorNamingTheFile)
{
    const QString unreadable =
        u"\"Gerätetypen.lvtypes\" ist beschädigt: Die Gerätetypen darin (\"types.json\") können "
        u"nicht gelesen werden."_s;
    // Each row breaks at a later stage: the text is cut off and doesn't parse, it parses but the
    // root is no object, the root is fine but "types" is an object instead of an array. These
    // share one message. A missing entry has its own.
    const struct {
        const char* what;
        const char* entry; // nullptr: no types.json at all
        QString message;
    } cases[] = {
        {"not JSON", "{\"types\": [", unreadable},
        {"outermost array", "[{\"id\": \"x\"}]", unreadable},
        {"no types array", "{\"format\": \"Lanivo-Types\", \"types\": {}}", unreadable},
        {"no types.json", nullptr,
         u"\"Gerätetypen.lvtypes\" ist beschädigt: Die Gerätetypen darin (\"types.json\") "
         u"fehlen."_s},
    };
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(u"Gerätetypen.lvtypes"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TZipWriter zip;
        // Present in each archive, so the zip itself is valid and not empty even in the row
        // without types.json. What fails is then the content and not the archive.
        zip.AddStored(u"types/x.png"_s, "png");
        if (c.entry)
            zip.AddDeflated(u"types.json"_s, c.entry);
        WriteAll(file, zip.Finish());
        TTypeLibrary lib;
        // A type from before the load, so the count of 0 after the error proves that neither old
        // types nor half-read ones are left behind.
        lib.Add(std::make_unique<TDeviceType>());
        try {
            LoadFromFile(lib, file);
            ADD_FAILURE() << "no error";
        } catch (const TError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(lib.Count(), 0);
    }

    TTypeLibrary lib;
    EXPECT_THROW(LoadFromFile(lib, Fixture(u"types-broken-json.lvtypes"_s)), TError);
    EXPECT_EQ(lib.Count(), 0);
}

TEST(TypeLibraryFile, ReadsAHandWrittenFile)
{
    TTypeLibrary lib;
    LoadFromFile(lib, Fixture(u"types.lvtypes"_s));
    EXPECT_FALSE(lib.Modified);
    // ASSERT and not EXPECT: the lines below index up to Items()[3] and would read past the end of
    // a shorter list.
    ASSERT_EQ(lib.Count(), 4) << "the duplicate id is dropped";
    // Sorted by name: "Alpha", "beta", "gamma", "without id".
    EXPECT_EQ(lib.Items()[0]->Name, u"Alpha"_s);
    EXPECT_EQ(lib.Items()[0]->Manufacturer, u"ACME"_s);
    EXPECT_EQ(lib.Items()[0]->PortCount, 96);
    EXPECT_EQ(lib.Items()[1]->Name, u"beta"_s);
    EXPECT_EQ(lib.Items()[1]->HeightHE, 1);
    EXPECT_EQ(lib.Items()[1]->Kind, pkBlank);
    EXPECT_TRUE(lib.Items()[1]->HasImage());
    EXPECT_EQ(lib.Items()[1]->ImageExt, u".png"_s);
    EXPECT_EQ(lib.Items()[2]->Name, u"gamma"_s);
    EXPECT_FALSE(lib.Items()[2]->HasImage()) << "picture entry missing";
    // 38 is the length of a UUID written with braces: 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(lib.Items()[3]->Id.size(), 38) << "a type without id gets a new one";
}

TEST(TypeLibraryFile, SaveAndLoad)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so saving has to create it.
    const QString file = QDir(dir.path()).filePath(u"sub/Gerätetypen.lvtypes"_s);
    TTypeLibrary lib;
    // "B" is added before "A" on purpose. The file keeps the order of the library, so B is
    // types[0] in the document, while loading sorts by name and puts A at index 0 of the library
    // read back.
    auto* b = lib.Add(std::make_unique<TDeviceType>());
    b->Name = u"B mit Bild"_s;
    // The extension is given in capitals, and the entry name is expected to end in lower case
    // further down.
    b->SetImage("IMAGE", u".PNG"_s);
    auto* a = lib.Add(std::make_unique<TDeviceType>());
    a->Name = u"A ohne Bild"_s;
    ASSERT_TRUE(lib.Modified);
    SaveToFile(lib, file);
    EXPECT_FALSE(lib.Modified);
    // Nothing may be left under the temporary name once the save is done.
    EXPECT_FALSE(QFileInfo::exists(TempFileFor(file)));

    const auto entries = RawEntries(file);
    ASSERT_EQ(entries.size(), 2u) << "a type without picture writes no entry";
    EXPECT_EQ(entries[0].Name, b->ImageFileName().toStdString());
    EXPECT_TRUE(QString::fromStdString(entries[0].Name).endsWith(u".png"_s));
    // Pictures are stored as they are and only types.json is deflated. The document comes last,
    // after the pictures it refers to.
    EXPECT_FALSE(entries[0].Deflated);
    EXPECT_EQ(entries[1].Name, "types.json");
    EXPECT_TRUE(entries[1].Deflated);
    TJson doc;
    ASSERT_TRUE(ParseJson(entries[1].Data, doc));
    EXPECT_EQ(doc["format"], "Lanivo-Types");
    EXPECT_EQ(doc["version"], 1);
    ASSERT_EQ(doc["types"].size(), 2u);
    EXPECT_EQ(doc["types"][0]["image"], b->ImageFileName().toStdString());
    EXPECT_FALSE(doc["types"][1].contains("image"));
    // The entry must hold exactly the bytes TypesDocument gives for the library, not merely
    // equivalent JSON.
    EXPECT_EQ(entries[1].Data, TypesDocument(lib));

    TTypeLibrary back;
    LoadFromFile(back, file);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Items()[0]->Id, a->Id);
    EXPECT_EQ(back.Items()[1]->ImageData, QByteArray("IMAGE"));

    // Saving twice gives equivalent files.
    SaveToFile(back, file + u"2"_s);
    // Saving must not alter the library, or the second file would differ. Entry names and contents
    // are compared instead of the raw files, so differences in the zip's own bookkeeping don't
    // matter.
    SaveToFile(back, file + u"3"_s);
    const auto e2 = RawEntries(file + u"2"_s), e3 = RawEntries(file + u"3"_s);
    ASSERT_EQ(e2.size(), e3.size());
    for (size_t i = 0; i < e2.size(); ++i) {
        EXPECT_EQ(e2[i].Name, e3[i].Name);
        EXPECT_EQ(e2[i].Data, e3[i].Data);
    }
}

TEST(TypeLibraryFile, FailedSaveKeepsTheFileAndTheFlag)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(u"Gerätetypen.lvtypes"_s);
    TTypeLibrary lib;
    lib.Add(std::make_unique<TDeviceType>())->Name = u"eins"_s;
    SaveToFile(lib, file);
    const QByteArray before = ReadAll(file);
    lib.Add(std::make_unique<TDeviceType>())->Name = u"zwei"_s;
    // A folder with something in it now sits where the temporary file belongs. It can neither be
    // opened for writing nor removed like a plain file, so the save fails regardless of the rights
    // the test runs with.
    ASSERT_TRUE(QDir().mkpath(TempFileFor(file) + u"/blocker"_s));
    EXPECT_THROW(SaveToFile(lib, file), TError);
    EXPECT_TRUE(lib.Modified) << "still unsaved";
    // The file must still hold the library with only "eins", byte for byte.
    EXPECT_EQ(ReadAll(file), before);
}
