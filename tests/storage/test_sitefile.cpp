// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/jsonio.h"
#include "storage/safefile.h"
#include "storage/workspace.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Checks single site files in both directions: prepared fixtures are loaded and compared field by
// field, and trees built in memory are written and examined through the raw entries of the
// archive. Loading a site also adds its device types to the global library, and writing takes the
// types in use from there, so the library is cleared around each test. The last tests cover failed
// writes, leftover temporary files and missing folders.
class SiteFile : public ::testing::Test {
protected:
    void SetUp() override { TypeLibrary().Clear(); }
    void TearDown() override { TypeLibrary().Clear(); }
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
};

// The library owns the type; the returned pointer stays valid while the type remains in it.
// Without image bytes the type has no picture at all, which some tests rely on.
TDeviceType* AddType(const QString& name, TPanelKind kind, const QByteArray& image = {})
{
    auto t = std::make_unique<TDeviceType>();
    t->Name = name;
    t->Kind = kind;
    if (!image.isEmpty())
        t->SetImage(image, u".PNG"_s);
    return TypeLibrary().Add(std::move(t));
}

// The parent takes ownership of the new node, so the pointer is good only as long as the tree
// exists.
template <class T> T* Add(TDocNode* parent, const QString& name)
{
    auto* n = parent->AddChild(std::make_unique<T>());
    n->Name = name;
    return n;
}

// A missing entry is recorded as a failure and gives an empty document; the calling test goes on
// from there.
TJson SiteJsonOf(const QString& file)
{
    for (const TRawEntry& e : RawEntries(file))
        if (e.Name == "site.json") {
            TJson doc;
            EXPECT_TRUE(ParseJson(e.Data, doc));
            return doc;
        }
    ADD_FAILURE() << "no site.json in " << file.toStdString();
    return {};
}

} // namespace

TEST_F(SiteFile, ReadsAHandWrittenFile)
{
    const QString file = Fixture(u"basic.lvsite"_s);
    std::unique_ptr<TSite> s = TWorkspace::LoadSiteFile(file);
    EXPECT_EQ(s->Id, u"{11111111-1111-1111-1111-111111111111}"_s);
    EXPECT_EQ(s->Name, u"Zentrale"_s);
    EXPECT_EQ(s->ShortName, u"HQ"_s);
    EXPECT_EQ(s->Address, u"Musterstraße 1"_s);
    EXPECT_EQ(s->Contact, u"IT"_s);
    EXPECT_EQ(s->Notes, u"Handgeschrieben"_s);
    // Loading records the path and the name at load time in the site, and neither counts as a
    // modification.
    EXPECT_EQ(s->FileName, file);
    EXPECT_EQ(s->LoadedName, u"Zentrale"_s);
    EXPECT_FALSE(s->Modified);

    ASSERT_EQ(s->ChildCount(), 1);
    TDocNode* building = s->Child(0);
    ASSERT_EQ(building->ChildCount(), 2) << "the room directly below the building is dropped";
    auto* eg = static_cast<TFloor*>(building->Child(0));
    ASSERT_TRUE(eg->HasPlan());
    EXPECT_EQ(eg->PlanExt, u".png"_s);
    EXPECT_TRUE(eg->PlanData.startsWith("\x89PNG"));
    EXPECT_TRUE(eg->PlanFile.isEmpty());
    auto* og = static_cast<TFloor*>(building->Child(1));
    EXPECT_FALSE(og->HasPlan()) << "a missing plan entry is no error";
    EXPECT_TRUE(og->PlanFile.isEmpty());

    // The chain goes from the floor to its first room and on to the first rack in it.
    auto* rack = static_cast<TRack*>(eg->Child(0)->Child(0));
    EXPECT_EQ(rack->Width, rw10);
    EXPECT_EQ(rack->HeightHE, 12);
    auto* pp = static_cast<TPatchPanel*>(rack->Child(0));
    ASSERT_EQ(pp->PortCount(), 3);
    EXPECT_EQ(pp->Port(0)->Number, 1);
    EXPECT_EQ(pp->Port(1)->Number, 2);
    EXPECT_EQ(pp->Port(2)->Caption, u"C"_s);
    EXPECT_EQ(pp->Port(1)->VLAN, u"10"_s);
    // A position on the plan refers to its floor by Id, not by pointer.
    EXPECT_EQ(pp->Port(0)->PlanFloor, eg->Id);
    EXPECT_FLOAT_EQ(pp->Port(0)->PlanX, 0.25f);
    EXPECT_FLOAT_EQ(pp->Port(0)->PlanY, 0.5f);
    EXPECT_FLOAT_EQ(pp->Port(2)->PlanX, 1.f);
    EXPECT_FLOAT_EQ(pp->Port(2)->PlanY, 0.f);
    auto* sw = static_cast<TPatchPanel*>(rack->Child(1));
    EXPECT_EQ(sw->PortCount(), 0) << "no ports member: no ports";
    EXPECT_EQ(sw->HeightHE, 2);

    ASSERT_EQ(TypeLibrary().Count(), 2);
    // The types came in with the site and were not in the library before, so the library now has
    // something to save.
    EXPECT_TRUE(TypeLibrary().Modified);
    const TDeviceType* t1 = TypeLibrary().Find(u"{AAAAAAAA-0000-0000-0000-000000000001}"_s);
    ASSERT_TRUE(t1);
    EXPECT_EQ(t1->ImageExt, u".jpg"_s);
    EXPECT_TRUE(t1->ImageData.startsWith("\xff\xd8"));
    EXPECT_FALSE(t1->ImageWithEars);
    // The panel points to the very object in the library, so a change to the type there shows in
    // the panel as well.
    EXPECT_EQ(pp->DeviceType(), t1);
    const TDeviceType* t2 = TypeLibrary().Find(u"{AAAAAAAA-0000-0000-0000-000000000002}"_s);
    ASSERT_TRUE(t2);
    EXPECT_FALSE(t2->HasImage());
    EXPECT_EQ(t2->PortCount, 96);
    EXPECT_EQ(TypeLibrary().Items()[0]->Name, u"Patchfeld 10 Zoll"_s) << "sorted by name";
}

TEST_F(SiteFile, EntryNamesAreNeverPaths)
{
    // The fixture carries an entry "../../etc/passwd"; loading must not write anything anywhere.
    const QDir cwd = QDir::current();
    // Compares the names in the working folder before and after the load; hidden files are not
    // listed.
    const auto before = cwd.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    TWorkspace::LoadSiteFile(Fixture(u"basic.lvsite"_s));
    EXPECT_EQ(cwd.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

TEST_F(SiteFile, TypesAlreadyInTheLibraryWin)
{
    auto* mine = AddType(u"Meine Version"_s, pkFiber);
    // Takes over the Id of one of the fixture's types, so that loading meets a type the library
    // already has.
    mine->Id = u"{AAAAAAAA-0000-0000-0000-000000000001}"_s;
    // Reset so that the flag checked at the end can only come from the load.
    TypeLibrary().Modified = false;
    TWorkspace::LoadSiteFile(Fixture(u"basic.lvsite"_s));
    ASSERT_EQ(TypeLibrary().Count(), 2);
    const TDeviceType* t = TypeLibrary().Find(mine->Id);
    // The same object must still be there with its own name and without a picture, although the
    // file brings one for this Id. The count of 2 is this type plus the one that was new.
    EXPECT_EQ(t, mine);
    EXPECT_EQ(t->Name, u"Meine Version"_s);
    EXPECT_FALSE(t->HasImage());
    EXPECT_TRUE(TypeLibrary().Modified) << "the other type was new";
}

// The messages are shown to the user, so their exact text is compared and not just the exception
// type. In the last case a height of 24.5 must be refused rather than cut to 24.
TEST_F(SiteFile, BrokenFilesFailWithTheirMessages)
{
    const struct {
        const char* file;
        QString message;
    } cases[] = {
        {"not-a-zip.lvsite", u"\"not-a-zip.lvsite\" ist keine gültige Standort-Datei."_s},
        {"no-site-json.lvsite", u"\"no-site-json.lvsite\" enthält keine Standortdaten."_s},
        {"broken-json.lvsite", u"Standortdaten sind beschädigt."_s},
        {"array-json.lvsite", u"Standortdaten sind beschädigt."_s},
        {"no-site.lvsite", u"Standortdaten fehlen."_s},
        {"fraction.lvsite", u"\"24.5\" ist kein gültiger ganzzahliger Wert für \"he\"."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            TWorkspace::LoadSiteFile(Fixture(QString::fromLatin1(c.file)));
            ADD_FAILURE() << "loaded";
        } catch (const TError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    EXPECT_THROW(TWorkspace::LoadSiteFile(Path(u"missing.lvsite"_s)), TError);
}

TEST_F(SiteFile, EntriesOrderAndMethods)
{
    // Three types: one used twice, one without picture.
    auto* a = AddType(u"A"_s, pkCopper, "AAAA");
    auto* b = AddType(u"B"_s, pkSwitch);
    auto* c = AddType(u"C"_s, pkFiber, "CCCC");
    // Has a picture but no panel uses it, so neither the type nor the picture may reach the file.
    AddType(u"unused"_s, pkCopper, "UUUU");

    TSite s;
    s.Name = u"S"_s;
    auto* bld = Add<TBuilding>(&s, u"B"_s);
    auto* f1 = Add<TFloor>(bld, u"F1"_s);
    auto* f2 = Add<TFloor>(bld, u"F2"_s);
    // A floor without a plan adds no entry to the archive.
    Add<TFloor>(bld, u"no plan"_s);
    f1->SetPlan("PLAN1", u".png"_s);
    f2->SetPlan("PLAN2", u".jpg"_s);
    auto* rack = Add<TRack>(Add<TRoom>(f1, u"R"_s), u"K"_s);
    // The order of use, not that of the library, decides the order in the file: C, A, C, B gives
    // the types C, A, B, and the second C adds nothing.
    for (TDeviceType* t : {c, a, c, b}) {
        auto* p = Add<TPatchPanel>(rack, u"P"_s);
        p->ApplyType(t);
    }

    const QString file = Path(u"S.lvsite"_s);
    TWorkspace::WriteSiteFile(&s, file);
    const std::vector<TRawEntry> entries = RawEntries(file);
    // Two type pictures, since B has none, then site.json and two plans.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].Name, c->ImageFileName().toStdString()) << "first met first";
    EXPECT_EQ(entries[1].Name, a->ImageFileName().toStdString());
    EXPECT_EQ(entries[2].Name, "site.json");
    EXPECT_EQ(entries[3].Name, f1->PlanEntryName().toStdString());
    EXPECT_EQ(entries[4].Name, f2->PlanEntryName().toStdString());
    // Only site.json is compressed; pictures and plans are stored as they are.
    const bool deflated[] = {false, false, true, false, false};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(entries[i].Deflated, deflated[i]) << entries[i].Name;
    EXPECT_EQ(entries[0].Data, QByteArray("CCCC"));
    EXPECT_EQ(entries[4].Data, QByteArray("PLAN2"));

    const TJson doc = SiteJsonOf(file);
    // The expected order is not alphabetical, so this also holds the document to the order in
    // which its members were written.
    std::string keys;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        keys += it.key() + ",";
    EXPECT_EQ(keys, "format,version,saved,site,types,");
    EXPECT_EQ(doc["format"], "Lanivo-Site");
    EXPECT_EQ(doc["version"], 2);
    EXPECT_TRUE(
        QDateTime::fromString(QString::fromStdString(doc["saved"]), u"yyyy-MM-dd'T'HH:mm:ss"_s)
            .isValid());
    ASSERT_EQ(doc["types"].size(), 3u);
    EXPECT_EQ(doc["types"][0]["name"], "C");
    EXPECT_EQ(doc["types"][1]["name"], "A");
    EXPECT_EQ(doc["types"][2]["name"], "B");
    EXPECT_EQ(doc["types"][0]["image"], c->ImageFileName().toStdString());
    EXPECT_FALSE(doc["types"][2].contains("image"));
    EXPECT_FALSE(QFileInfo::exists(TempFileFor(file)));
    EXPECT_FALSE(s.Modified) << "writing does not change the site";
    // Writing to a path does not tie the site to it, so the same site can be written to several
    // places.
    EXPECT_TRUE(s.FileName.isEmpty());
}

TEST_F(SiteFile, WriteReadWriteGivesTheSameFile)
{
    std::unique_ptr<TSite> s = TWorkspace::LoadSiteFile(Fixture(u"basic.lvsite"_s));
    const QString first = Path(u"1.lvsite"_s), second = Path(u"2.lvsite"_s);
    TWorkspace::WriteSiteFile(s.get(), first);
    // Types already in the library win over those in a file. Without this, the second load would
    // keep the types of the first, and losses in writing them would go unnoticed.
    TypeLibrary().Clear();
    std::unique_ptr<TSite> again = TWorkspace::LoadSiteFile(first);
    TWorkspace::WriteSiteFile(again.get(), second);

    auto a = RawEntries(first), b = RawEntries(second);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), 3u) << "one type picture, site.json, one plan";
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Name, b[i].Name);
        EXPECT_EQ(a[i].Deflated, b[i].Deflated);
        if (a[i].Name == "site.json") {
            TJson ja, jb;
            ASSERT_TRUE(ParseJson(a[i].Data, ja));
            ASSERT_TRUE(ParseJson(b[i].Data, jb));
            // The time of writing may differ between the two files and is left out. The rest is
            // compared as formatted text, so a changed order of members would fail too.
            ja.erase("saved");
            jb.erase("saved");
            EXPECT_EQ(FormatJson(ja), FormatJson(jb));
        } else {
            EXPECT_EQ(a[i].Data, b[i].Data) << a[i].Name;
        }
    }
}

TEST_F(SiteFile, FailedWriteKeepsThePreviousFile)
{
    TSite s;
    s.Name = u"S"_s;
    const QString file = Path(u"S.lvsite"_s);
    TWorkspace::WriteSiteFile(&s, file);
    const QByteArray before = ReadAll(file);
    ASSERT_FALSE(before.isEmpty());

    // A folder where the temporary file must go makes every write fail, even for root.
    ASSERT_TRUE(QDir().mkpath(TempFileFor(file) + u"/blocker"_s));
    // With a new name, even a partly successful write would change the bytes compared below.
    s.Name = u"Changed"_s;
    EXPECT_THROW(TWorkspace::WriteSiteFile(&s, file), TError);
    EXPECT_EQ(ReadAll(file), before);
}

TEST_F(SiteFile, StaleTmpIsReplaced)
{
    TSite s;
    const QString file = Path(u"S.lvsite"_s);
    // The name is the one this process uses itself, so the file stands in the way of the write
    // directly. Its age plays no part: it was made a moment ago and must still be replaced.
    WriteAll(TempFileFor(file), "half a file");
    TWorkspace::WriteSiteFile(&s, file);
    EXPECT_FALSE(QFileInfo::exists(TempFileFor(file)));
    EXPECT_EQ(TWorkspace::LoadSiteFile(file)->Id, s.Id);
}

TEST_F(SiteFile, WritingCreatesTheFolder)
{
    TSite s;
    // None of the three folders exists yet, so the whole chain has to be created, not just the
    // last one.
    const QString file = Path(u"a/b/c/S.lvsite"_s);
    TWorkspace::WriteSiteFile(&s, file);
    EXPECT_TRUE(QFileInfo(file).isFile());
}
