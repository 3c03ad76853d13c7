// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/safefile.h"
#include "storage/typelibraryfile.h"
#include "storage/workspace.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Runs a TWorkspace against a temporary folder and checks the files, error lines and in-memory
// state that loading, saving, renaming, deleting and importing sites leave behind. SetUp gives
// every fixture test its own folder and an empty TypeLibrary(), which is one object for the whole
// process and would otherwise carry types from test to test. Tests put files there with PutSite or
// by copying fixtures, or build sites in memory with NewSite, then call LoadFolder or the save
// methods and look at the folder again. The ImportV1 tests need no workspace object and call the
// static import function directly.
class Workspace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // LoadFolder and WriteSiteFile work with this global library, so its count must start at
        // zero for tests that compare it with a fixed number.
        TypeLibrary().Clear();
        folder = QDir(tmp.path()).filePath(u"Daten"_s);
        ws.SetFolder(folder);
        QDir().mkpath(folder);
    }
    void TearDown() override { TypeLibrary().Clear(); }

    QString InFolder(const QString& name) const { return QDir(folder).filePath(name); }
    // Sorted by name and case-sensitively, so a name with a capital comes before one in lower
    // case. Folders are left out.
    QStringList Files() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    // The workspace owns the site after the move. The returned pointer is borrowed and must not be
    // used once the site is deleted or the folder is loaded again.
    TSite* NewSite(const QString& name)
    {
        auto s = std::make_unique<TSite>();
        s->Name = name;
        return ws.AddSite(std::move(s));
    }
    // Writes a site file directly, as another installation would have.
    void PutSite(const QString& file, const QString& name, const QString& id = NewId())
    {
        TSite s;
        s.Name = name;
        // The default argument calls NewId() afresh for each call, so files get different ids
        // unless a test passes the same one twice.
        s.Id = id;
        TWorkspace::WriteSiteFile(&s, InFolder(file));
    }

    // Declared before ws, so it is destroyed after it: the folder on disk outlives the workspace
    // that points into it.
    QTemporaryDir tmp;
    QString folder;
    TWorkspace ws;
};

} // namespace

TEST_F(Workspace, RootAndDefaults)
{
    EXPECT_EQ(ws.Root()->Name, u"Standorte"_s);
    EXPECT_EQ(ws.TypesFile(), InFolder(u"Gerätetypen.lvtypes"_s));
}

TEST_F(Workspace, MissingFolderIsCreated)
{
    // Two levels are missing, "neu" and "tiefer", so the load has to create the whole path.
    const QString fresh = QDir(tmp.path()).filePath(u"neu/tiefer"_s);
    QStringList errors;
    // Put in before the load to show that the load replaces the library's content: the count goes
    // from 1 to 0.
    TypeLibrary().Add(std::make_unique<TDeviceType>());
    ws.LoadFolder(fresh, &errors);
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    EXPECT_EQ(ws.Folder(), fresh);
    EXPECT_EQ(ws.Root()->ChildCount(), 0);
    EXPECT_EQ(TypeLibrary().Count(), 0);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ws.TypesFile())) << "nothing new to save";
}

TEST_F(Workspace, FolderThatCannotBeCreatedIsReported)
{
    // A plain file as the parent makes creating the folder fail for every user, root included,
    // which permission bits would not do.
    WriteAll(InFolder(u"Datei"_s), "a file, not a folder");
    QStringList errors;
    // The failure comes back as one line in the list, not as an exception, and leaves an empty
    // workspace.
    ws.LoadFolder(InFolder(u"Datei/Unterordner"_s), &errors);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(u"kann nicht angelegt werden"_s)) << errors[0].toStdString();
    EXPECT_EQ(ws.Root()->ChildCount(), 0);
}

TEST_F(Workspace, BrokenFilesAreReportedAndSkipped)
{
    PutSite(u"Gut.lvsite"_s, u"Gut"_s);
    QFile::copy(Fixture(u"not-a-zip.lvsite"_s), InFolder(u"X.lvsite"_s));
    QFile::copy(Fixture(u"fraction.lvsite"_s), InFolder(u"Bruch.lvsite"_s));
    // Neither ".lvsite.bak" nor ".lvsite.tmp" counts as a site file. If the load picked them up,
    // their unreadable content would add lines to the expected errors.
    QFile::copy(Fixture(u"not-a-zip.lvsite"_s), InFolder(u"Alt.lvsite.bak"_s));
    QFile::copy(Fixture(u"not-a-zip.lvsite"_s), InFolder(u"Halb.lvsite.tmp"_s));
    QStringList errors;
    ws.LoadFolder(folder, &errors);
    ASSERT_EQ(ws.Root()->ChildCount(), 1);
    EXPECT_EQ(ws.Root()->Child(0)->Name, u"Gut"_s);
    // The lines come in file-name order, "Bruch" before "X", although X.lvsite was copied first.
    EXPECT_EQ(errors,
              QStringList({
                  u"Bruch.lvsite: \"24.5\" ist kein gültiger ganzzahliger Wert für \"he\"."_s,
                  u"X.lvsite: \"X.lvsite\" ist keine gültige Standort-Datei."_s,
              }));
    ws.LoadFolder(folder, nullptr); // no list to report to: still loads the rest
    EXPECT_EQ(ws.Root()->ChildCount(), 1);
}

TEST_F(Workspace, SitesAreSortedAndDuplicateIdsRenewed)
{
    const QString id = NewId();
    PutSite(u"b.lvsite"_s, u"beta"_s, id);
    // Sorting ignores case: by character code "beta" would come after "Gamma", but it is expected
    // between "Alpha" and "Gamma".
    PutSite(u"a.lvsite"_s, u"Alpha"_s, id);
    PutSite(u"c.lvsite"_s, u"Gamma"_s);
    QStringList errors;
    ws.LoadFolder(folder, &errors);
    EXPECT_TRUE(errors.isEmpty());
    ASSERT_EQ(ws.Root()->ChildCount(), 3);
    auto* alpha = static_cast<TSite*>(ws.Root()->Child(0));
    auto* beta = static_cast<TSite*>(ws.Root()->Child(1));
    EXPECT_EQ(alpha->Name, u"Alpha"_s);
    EXPECT_EQ(beta->Name, u"beta"_s);
    EXPECT_EQ(ws.Root()->Child(2)->Name, u"Gamma"_s);
    // Exactly one of the two keeps the id and stays unmodified.
    EXPECT_NE(alpha->Id, beta->Id);
    EXPECT_TRUE((alpha->Id == id) != (beta->Id == id));
    // The site with the renewed id no longer matches its file, so it has to be marked for saving.
    // The other one still does.
    EXPECT_EQ(alpha->Modified, alpha->Id != id);
    EXPECT_EQ(beta->Modified, beta->Id != id);
    EXPECT_EQ(ws.ModifiedCount(), 1);
}

TEST_F(Workspace, NewTypesFromSitesAreMergedAndSaved)
{
    // The library knows type {AAAAAAAA-…-001} under another name; basic.lvsite brings it and one
    // more.
    auto known = std::make_unique<TDeviceType>();
    known->Id = u"{AAAAAAAA-0000-0000-0000-000000000001}"_s;
    known->Name = u"Bekannt"_s;
    TypeLibrary().Add(std::move(known));
    // The known type has to be on disk, because LoadFolder drops what the library holds in memory
    // and reads this file.
    SaveToFile(TypeLibrary(), ws.TypesFile());
    QFile::copy(Fixture(u"basic.lvsite"_s), InFolder(u"Zentrale.lvsite"_s));

    QStringList errors;
    ws.LoadFolder(folder, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    // One known type plus one new type from the site. For the id present in both, the library's
    // own name "Bekannt" wins over the site's copy.
    ASSERT_EQ(TypeLibrary().Count(), 2);
    EXPECT_EQ(TypeLibrary().Find(u"{AAAAAAAA-0000-0000-0000-000000000001}"_s)->Name, u"Bekannt"_s);
    EXPECT_FALSE(TypeLibrary().Modified) << "saved at the end of the load";

    // A separate library object reads the file back, so the count shows what was written and not
    // what the global library holds.
    TTypeLibrary onDisk;
    LoadFromFile(onDisk, ws.TypesFile());
    EXPECT_EQ(onDisk.Count(), 2);
}

// The user's library file may be recoverable: a load that cannot read it reports it, and a new
// library is only written after the old file has been moved aside, never over another file.
TEST_F(Workspace, UnreadableLibraryIsReportedAndKeptAside)
{
    const struct {
        const char* fixture;
        QString message;
    } cases[] = {
        {"not-a-zip.lvtypes", u"\"Gerätetypen.lvtypes\" ist keine gültige Gerätetyp-Datei."_s},
        {"types-broken-json.lvtypes",
         u"\"Gerätetypen.lvtypes\" ist beschädigt: Die Gerätetypen darin (\"types.json\") "
         u"können nicht gelesen werden."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Each case starts from an empty folder. Files set aside by the case before would
        // otherwise shift the number in the expected name.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile::copy(Fixture(QString::fromUtf8(c.fixture)), ws.TypesFile());
        const QByteArray before = ReadAll(ws.TypesFile());
        const QByteArray older = "an older damaged library";
        // Takes the first name for a file set aside, which forces the damaged library to the next
        // one, "(2)".
        WriteAll(InFolder(u"Gerätetypen.lvtypes.beschädigt"_s), older);
        // This site brings types the library lacks, and that makes the load write a new library.
        // Without new types the damaged file stays where it is, as the next test shows.
        QFile::copy(Fixture(u"basic.lvsite"_s), InFolder(u"Zentrale.lvsite"_s));

        QStringList errors;
        ws.LoadFolder(folder, &errors);
        // The first line comes from reading the library, the second from saving the new one at the
        // end of the load.
        EXPECT_EQ(errors,
                  QStringList({u"Gerätetypen.lvtypes: "_s + c.message,
                               u"Gerätetypen.lvtypes: \"Gerätetypen.lvtypes\" konnte nicht gelesen "
                               u"werden und wurde als \"Gerätetypen.lvtypes.beschädigt (2)\" "
                               u"aufbewahrt; \"Gerätetypen.lvtypes\" wird neu angelegt."_s}));
        EXPECT_EQ(ws.Root()->ChildCount(), 1);
        EXPECT_EQ(ReadAll(InFolder(u"Gerätetypen.lvtypes.beschädigt (2)"_s)), before);
        EXPECT_EQ(ReadAll(InFolder(u"Gerätetypen.lvtypes.beschädigt"_s)), older)
            << "never moved over an existing file";
        TTypeLibrary onDisk;
        LoadFromFile(onDisk, ws.TypesFile());
        EXPECT_EQ(onDisk.Count(), 2) << "the new library holds the site's types";
    }
}

TEST_F(Workspace, UnreadableLibraryStaysUntilTheLibraryIsSaved)
{
    QFile::copy(Fixture(u"types-broken-json.lvtypes"_s), ws.TypesFile());
    const QByteArray before = ReadAll(ws.TypesFile());
    // A site without device types gives the load nothing to merge, so it has no reason to write
    // the library.
    PutSite(u"a.lvsite"_s, u"Ohne Typen"_s);
    QStringList errors;
    ws.LoadFolder(folder, &errors);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(ReadAll(ws.TypesFile()), before) << "nothing new to save: left alone";
    // The capital "G" sorts before "a". No third file means nothing has been set aside yet.
    EXPECT_EQ(Files(), QStringList({u"Gerätetypen.lvtypes"_s, u"a.lvsite"_s}));

    // The type editor saves later: the damaged file is kept aside first, once.
    TypeLibrary().Add(std::make_unique<TDeviceType>())->Name = u"Neu"_s;
    // SaveTypes returns the notice as text on the save that moves the damaged file, and an empty
    // string on the next save, when there is nothing to tell.
    EXPECT_EQ(ws.SaveTypes(), u"\"Gerätetypen.lvtypes\" konnte nicht gelesen werden und wurde als "
                              u"\"Gerätetypen.lvtypes.beschädigt\" aufbewahrt; "
                              u"\"Gerätetypen.lvtypes\" wird neu angelegt."_s);
    EXPECT_EQ(ReadAll(InFolder(u"Gerätetypen.lvtypes.beschädigt"_s)), before);
    EXPECT_EQ(ws.SaveTypes(), QString()) << "the new file is ours";
    // The site, the new library and one file set aside. A second move would have made it four.
    EXPECT_EQ(Files().size(), 3);
}

TEST_F(Workspace, ReadOnlyLoadWritesNothing)
{
    QFile::copy(Fixture(u"basic.lvsite"_s), InFolder(u"Zentrale.lvsite"_s));
    // basic.lvsite brings new types, so with saving allowed the load would create the library
    // file. With false they stay in memory only.
    ws.LoadFolder(folder, nullptr, /*saveNewTypes=*/false);
    EXPECT_EQ(Files(), QStringList(u"Zentrale.lvsite"_s));
}

TEST_F(Workspace, SiteFileNames)
{
    TSite* s = NewSite(u"A/B"_s);
    // The slash would split the name into folder and file, so it becomes "_". The path can be
    // asked for before any file exists.
    EXPECT_EQ(ws.SiteFileFor(s), InFolder(u"A_B.lvsite"_s));
    ws.SaveSite(s);
    EXPECT_EQ(s->FileName, InFolder(u"A_B.lvsite"_s));
    EXPECT_EQ(s->LoadedName, u"A/B"_s);
    EXPECT_FALSE(s->Modified);
    s->Notes = u"changed"_s;
    ws.SaveSite(s);
    EXPECT_EQ(Files(), QStringList(u"A_B.lvsite"_s)) << "same name, same file";

    s->Name = u"C"_s;
    // SiteFileFor follows the current Name, not the FileName of the last save, so it already gives
    // the new path while the old file is still there.
    EXPECT_EQ(ws.SiteFileFor(s), InFolder(u"C.lvsite"_s));
    ws.SaveSite(s);
    EXPECT_EQ(Files(), QStringList(u"C.lvsite"_s)) << "renamed: the old file goes";

    // "C.lvsite" belongs to the first site, so the next two sites of that name get "(2)" and "(3)"
    // in the order they are saved.
    TSite* second = NewSite(u"C"_s);
    TSite* third = NewSite(u"C"_s);
    ws.SaveSite(second);
    ws.SaveSite(third);
    EXPECT_EQ(second->FileName, InFolder(u"C (2).lvsite"_s));
    EXPECT_EQ(third->FileName, InFolder(u"C (3).lvsite"_s));
    // The site's own file must not count as taken, or each save would move it on to the next free
    // number.
    ws.SaveSite(third);
    EXPECT_EQ(third->FileName, InFolder(u"C (3).lvsite"_s)) << "keeps its own numbered file";
    EXPECT_EQ(Files().size(), 3);
}

TEST_F(Workspace, RenamingOnlyTheCaseMovesTheFile)
{
    TSite* s = NewSite(u"zentrale"_s);
    ws.SaveSite(s);
    s->Name = u"Zentrale"_s;
    ws.SaveSite(s);
    // The reload counts what is really on disk. On a case-sensitive volume a leftover
    // "zentrale.lvsite" would show up as a second site.
    ws.LoadFolder(folder, nullptr);
    ASSERT_EQ(ws.Root()->ChildCount(), 1) << "no stale copy under the old spelling";
    EXPECT_EQ(ws.Root()->Child(0)->Name, u"Zentrale"_s);
}

TEST_F(Workspace, RenamingNeverOverwritesAnotherSitesFile)
{
    // Two sites whose file names differ only in case (possible on a case-sensitive volume).
    TSite* lower = NewSite(u"zentrale"_s);
    ws.SaveSite(lower);
    TSite* upper = NewSite(u"Zentrale"_s);
    ws.SaveSite(upper);
    ASSERT_NE(upper->FileName, lower->FileName);
    // Kept to prove that saving the other site leaves these bytes alone.
    const QByteArray upperFile = ReadAll(upper->FileName);

    // Now both sites want the same file name, and the file with that name belongs to the other
    // site.
    lower->Name = u"Zentrale"_s;
    ws.SaveSite(lower);
    EXPECT_EQ(ReadAll(upper->FileName), upperFile);
    ws.LoadFolder(folder, nullptr);
    // Two sites after the reload means that each still has a file of its own.
    EXPECT_EQ(ws.Root()->ChildCount(), 2);
}

TEST_F(Workspace, FilesOutsideTheFolderAreNeverDeleted)
{
    const QString outside = QDir(tmp.path()).filePath(u"Import.lvsite"_s);
    TSite other;
    other.Name = u"Import"_s;
    TWorkspace::WriteSiteFile(&other, outside);
    std::unique_ptr<TSite> imported = TWorkspace::LoadSiteFile(outside);
    TSite* s = ws.AddSite(std::move(imported));
    // The target lies in the workspace folder although the site was read from elsewhere.
    EXPECT_EQ(ws.SiteFileFor(s), InFolder(u"Import.lvsite"_s));
    ws.SaveSite(s);
    // Saving under a new path removes the old file only for files in the folder. Here the old file
    // is the user's import source and has to survive.
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(s->FileName, InFolder(u"Import.lvsite"_s));
}

TEST_F(Workspace, FailedSaveKeepsFileAndState)
{
    TSite* s = NewSite(u"S"_s);
    ws.SaveSite(s);
    const QByteArray before = ReadAll(s->FileName);
    s->Notes = u"neu"_s;
    s->Modified = true;
    // A folder at the path of the temporary file blocks the write. It holds a subfolder, so it
    // cannot be removed as an empty folder either.
    ASSERT_TRUE(QDir().mkpath(TempFileFor(s->FileName) + u"/blocker"_s));
    EXPECT_THROW(ws.SaveSite(s), TError);
    // The flag may only be cleared after a successful write, otherwise the unsaved notes would no
    // longer count as a change.
    EXPECT_TRUE(s->Modified);
    EXPECT_EQ(ReadAll(s->FileName), before);
}

TEST_F(Workspace, SaveAllAndModifiedCount)
{
    TSite* a = NewSite(u"A"_s);
    TSite* b = NewSite(u"B"_s);
    EXPECT_EQ(ws.ModifiedCount(), 2) << "never saved counts even when not modified";
    // SaveAll returns how many sites it wrote: both at first, then 0, then 1 after only b was
    // marked.
    EXPECT_EQ(ws.SaveAll(), 2);
    EXPECT_EQ(ws.ModifiedCount(), 0);
    EXPECT_EQ(ws.SaveAll(), 0);
    MarkModified(b);
    EXPECT_EQ(ws.ModifiedCount(), 1);
    EXPECT_EQ(ws.SaveAll(), 1);
    EXPECT_EQ(ws.FindSite(a->Id), a);
    EXPECT_EQ(ws.FindSite(NewId()), nullptr);
}

TEST_F(Workspace, DeleteSiteLeavesABackup)
{
    TSite* s = NewSite(u"X"_s);
    ws.SaveSite(s);
    // An older backup already has the name that deleting needs. It must be replaced by the current
    // content and must not make the deletion fail.
    WriteAll(InFolder(u"X.lvsite.bak"_s), "older backup");
    const QByteArray content = ReadAll(s->FileName);
    ws.DeleteSite(s);
    EXPECT_EQ(ws.Root()->ChildCount(), 0);
    EXPECT_EQ(Files(), QStringList(u"X.lvsite.bak"_s));
    EXPECT_EQ(ReadAll(InFolder(u"X.lvsite.bak"_s)), content);

    // A site that was never saved has no file to turn into a backup. Deleting it only takes it out
    // of the tree.
    TSite* unsaved = NewSite(u"Y"_s);
    ws.DeleteSite(unsaved);
    EXPECT_EQ(ws.Root()->ChildCount(), 0);
}

TEST_F(Workspace, PanelsOfType)
{
    TSite* s = NewSite(u"S"_s);
    // AddChild returns the new child, so the chain goes down one level per call and ends with the
    // rack.
    auto* rack = s->AddChild(std::make_unique<TBuilding>())
                     ->AddChild(std::make_unique<TFloor>())
                     ->AddChild(std::make_unique<TRoom>())
                     ->AddChild(std::make_unique<TRack>());
    auto* p1 = rack->AddChild(std::make_unique<TPatchPanel>());
    auto* p2 = rack->AddChild(std::make_unique<TPatchPanel>());
    rack->AddChild(std::make_unique<TPatchPanel>())->TypeId = u"{other}"_s;
    p1->TypeId = p2->TypeId = u"{T}"_s;
    // The panels are found at the bottom of the tree and come in the order they were added,
    // without the one of type "{other}".
    EXPECT_EQ(ws.PanelsOfType(u"{T}"_s), (std::vector<TPatchPanel*>{p1, p2}));
    EXPECT_TRUE(ws.PanelsOfType(QString()).empty());
    // Type ids are compared with case: "{t}" does not match "{T}".
    EXPECT_TRUE(ws.PanelsOfType(u"{t}"_s).empty());
}

TEST(ImportV1, ReadsTheOldFormat)
{
    TypeLibrary().Clear();
    std::unique_ptr<TSite> s = TWorkspace::ImportV1File(Fixture(u"lanivo-v1.json"_s));
    EXPECT_EQ(s->Name, u"Standort (übernommen)"_s);
    EXPECT_NE(s->Id, u"{99999999-9999-9999-9999-999999999999}"_s);
    // A UUID in text form has 36 characters, and the two braces make 38.
    EXPECT_EQ(s->Id.size(), 38);
    EXPECT_TRUE(s->Modified);
    // With no file name and no loaded name the import counts as never saved, so the first save
    // gives it a new file in the workspace.
    EXPECT_TRUE(s->FileName.isEmpty());
    EXPECT_TRUE(s->LoadedName.isEmpty());
    EXPECT_EQ(s->Notes, u"Alte Notizen"_s);
    EXPECT_EQ(s->ShortName, u"ALT"_s);
    EXPECT_EQ(s->Address, u"Altweg 2"_s);
    EXPECT_EQ(s->Contact, u"Frau Muster"_s);
    ASSERT_EQ(s->ChildCount(), 2) << "two buildings; the floor at the top is dropped";
    auto* floor = static_cast<TFloor*>(s->Child(0)->Child(0));
    // Floors keep their ids because ports refer to them: PlanFloor of the port below is "{F1}",
    // and a new floor id would lose that placement.
    EXPECT_EQ(floor->Id, u"{F1}"_s);
    EXPECT_FALSE(floor->HasPlan());
    auto* panel = static_cast<TPatchPanel*>(floor->Child(0)->Child(0)->Child(0));
    EXPECT_EQ(panel->Port(0)->PlanFloor, u"{F1}"_s);
    EXPECT_EQ(PortsOnFloor(floor).size(), 1u) << "placements stay valid";
}

TEST(ImportV1, RejectsOtherFiles)
{
    for (const char* name : {"lanivo-array.json", "lanivo-no-project.json", "not-a-zip.lvsite"}) {
        try {
            TWorkspace::ImportV1File(Fixture(QString::fromLatin1(name)));
            ADD_FAILURE() << name;
        } catch (const TError& e) {
            // All three files must give the same text, whatever is wrong inside them.
            EXPECT_EQ(e.Message(), u"Die Datei ist keine Lanivo-Datei (Version 1)."_s) << name;
        }
    }
    EXPECT_THROW(TWorkspace::ImportV1File(u"/nonexistent/Lanivo.json"_s), TError);
}

// Sites are read on several threads; what they share is settled in file-name order. The result
// must be the one reading them one by one gives: which of two sites with one id keeps it, which
// copy of a device type the library keeps and in which order, and the error lines.
TEST_F(Workspace, LoadingOnSeveralThreadsGivesTheSequentialResult)
{
    const QString sharedId = NewId();
    const QString typeId = NewId();
    for (int i = 0; i < 12; ++i) {
        TSite s;
        s.Name = u"Standort %1"_s.arg(11 - i); // sorting by name reverses the file order
        // Applies to i = 1, 5 and 9, so three files claim one id and only the first of them,
        // 01.lvsite, may keep it.
        if (i % 4 == 1)
            s.Id = sharedId;
        auto* rack = s.AddChild(std::make_unique<TBuilding>())
                         ->AddChild(std::make_unique<TFloor>())
                         ->AddChild(std::make_unique<TRoom>())
                         ->AddChild(std::make_unique<TRack>());
        // Every file carries its own copy of one type (first file's wins) and a type of its own.
        TTypeLibrary& lib = TypeLibrary();
        // The library is rebuilt for every file, because writing a site takes the definitions of
        // its types from here. That is how each file gets its own copy of the shared type.
        lib.Clear();
        auto* shared = lib.Add(std::make_unique<TDeviceType>());
        shared->Id = typeId;
        shared->Name = u"Gemeinsam aus Datei %1"_s.arg(i);
        auto* own = lib.Add(std::make_unique<TDeviceType>());
        // The names repeat every five files: 00, 05 and 10 all bring a "Typ 0".
        own->Name = u"Typ %1"_s.arg(i % 5); // equal names: the library's sort must not differ
        for (TDeviceType* t : {shared, own}) {
            auto* p = rack->AddChild(std::make_unique<TPatchPanel>());
            p->ApplyType(t);
            p->Port(0)->Target = u"Dose %1"_s.arg(i);
        }
        // Padded to two digits, so file-name order equals the order of i. Unpadded, "10.lvsite"
        // would come before "2.lvsite".
        TWorkspace::WriteSiteFile(&s, InFolder(u"%1.lvsite"_s.arg(i, 2, 10, QChar(u'0'))));
    }
    // Sorts between 05 and 06, so the error arises in the middle of the work and not at its edge.
    WriteAll(InFolder(u"05a.lvsite"_s), "kein ZIP");
    TypeLibrary().Clear();

    // The outcome of one load as plain strings. Renewed site ids are new in every run and cannot
    // be compared, so a site only records whether it has the shared id.
    struct TResult {
        QStringList Sites, Errors, Types;
    };
    // Each call starts with an empty library and a new workspace and writes nothing, so all runs
    // read the same folder in the same state.
    auto load = [&](unsigned threads) {
        TypeLibrary().Clear();
        TWorkspace w;
        w.SetLoadThreads(threads);
        TResult r;
        w.LoadFolder(folder, &r.Errors, false);
        for (const auto& c : w.Root()->Children()) {
            auto* s = static_cast<TSite*>(c.get());
            r.Sites.append(s->Name + (s->Id == sharedId ? u" keeps the id"_s : QString()) +
                           (s->Modified ? u" *"_s : QString()) + u' ' +
                           QFileInfo(s->FileName).fileName());
        }
        for (const auto& t : TypeLibrary().Items())
            r.Types.append(t->Id + u' ' + t->Name);
        return r;
    };
    const TResult one = load(1);
    EXPECT_EQ(one.Sites.size(), 12);
    EXPECT_EQ(one.Errors,
              QStringList{u"05a.lvsite: \"05a.lvsite\" ist keine gültige Standort-Datei."_s});
    // File 01 holds "Standort 10", since 11 - 1 = 10. An exact match also means the entry lacks
    // the " *" that marks a modified site.
    EXPECT_TRUE(one.Sites.contains(u"Standort 10 keeps the id 01.lvsite"_s)) << "the first file";
    EXPECT_TRUE(one.Types.contains(typeId + u" Gemeinsam aus Datei 0"_s));
    for (unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        // Repeated because threads may finish in a different order each time, and one matching run
        // proves little.
        for (int round = 0; round < 3; ++round) {
            const TResult many = load(threads);
            EXPECT_EQ(many.Sites, one.Sites);
            EXPECT_EQ(many.Errors, one.Errors);
            EXPECT_EQ(many.Types, one.Types);
        }
    }
}

// The base of a merge is the content as loaded or saved here, never what is only in memory.
TEST_F(Workspace, BaseFollowsLoadAndSaveNotEdits)
{
    {
        TSite s;
        s.Name = u"Hauptsitz"_s;
        s.Id = u"{site}"_s;
        auto b = std::make_unique<TBuilding>();
        b->Name = u"Haus"_s;
        auto f = std::make_unique<TFloor>();
        f->Name = u"EG"_s;
        f->Id = u"{eg}"_s;
        f->SetPlan("plan-eins", u".png"_s);
        b->AddChild(std::move(f));
        s.AddChild(std::move(b));
        TWorkspace::WriteSiteFile(&s, InFolder(u"Hauptsitz.lvsite"_s));
    }
    ws.LoadFolder(folder, nullptr);
    TSite* s = ws.FindSite(u"{site}"_s);
    ASSERT_TRUE(s);
    EXPECT_EQ(ws.Base(u"{unknown}"_s), nullptr);
    // Builds a new site from the stored base on every call and returns its name and the floor's
    // plan data by value, so nothing points into the temporary site. A missing floor gives a
    // placeholder text that matches no expectation.
    auto baseFloorPlan = [&] {
        const TSiteBase* base = ws.Base(s->Id);
        EXPECT_TRUE(base);
        std::unique_ptr<TSite> b = base->Site();
        EXPECT_FALSE(b->Modified);
        const auto* f = static_cast<const TFloor*>(FindById(b.get(), u"{eg}"_s));
        return std::pair(b->Name, f ? f->PlanData : QByteArray("(kein Stockwerk)"));
    };
    EXPECT_EQ(baseFloorPlan(), std::pair(u"Hauptsitz"_s, QByteArray("plan-eins")));

    // Name and plan change in memory only, so the base has to stay as loaded until SaveSite moves
    // it on.
    s->Name = u"Zentrale"_s;
    static_cast<TFloor*>(FindById(s, u"{eg}"_s))->SetPlan("plan-zwei", u".png"_s);
    s->Modified = true;
    EXPECT_EQ(baseFloorPlan(), std::pair(u"Hauptsitz"_s, QByteArray("plan-eins")));

    ws.SaveSite(s);
    EXPECT_EQ(baseFloorPlan(), std::pair(u"Zentrale"_s, QByteArray("plan-zwei")));

    s->Name = u"Filiale"_s;
    // SetBase takes the site as it stands as the new base without writing its file.
    ws.SetBase(*s);
    EXPECT_EQ(baseFloorPlan().first, u"Filiale"_s);
    ws.DeleteSite(s);
    // The id is written out here because s is gone after the deletion.
    EXPECT_EQ(ws.Base(u"{site}"_s), nullptr);
}
