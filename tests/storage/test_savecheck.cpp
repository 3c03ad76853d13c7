// SPDX-License-Identifier: GPL-3.0-or-later
// A save that finds the site file saved or deleted elsewhere since this workspace loaded or
// saved it writes nothing and reports what it found; the merge then writes both sides' edits.
#include "model/devicetype.h"
#include "model/errors.h"
#include "model/rack.h"
#include "storage/fileidentity.h"
#include "storage/savelock.h"
#include "storage/sitemerge.h"
#include "storage/workspace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The name is set before the node is moved into the parent, because the local pointer is empty
// afterwards.
template <class T> void AddNode(TDocNode* parent, const QString& name)
{
    auto n = std::make_unique<T>();
    n->Name = name;
    parent->AddChild(std::move(n));
}

// Gives each test a temporary folder with one site file, loaded into a workspace, so that the
// tests can change the file and the loaded site independently. The site is Werk with the buildings
// Haus and Halle; these names are the common base both sides start from.
class SaveCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The type library is shared by the whole process, so it is cleared before and after each
        // test; otherwise types from one test would reach the next.
        TypeLibrary().Clear();
        TSite s;
        s.Name = u"Werk"_s;
        AddNode<TBuilding>(&s, u"Haus"_s);
        AddNode<TBuilding>(&s, u"Halle"_s);
        // The file is written from a local site without involving FWs, so the workspace first
        // learns of it in LoadFolder, as with a file that was there before the program started.
        TWorkspace::WriteSiteFile(&s, File());
        FWs.LoadFolder(FDir.path(), nullptr);
        ASSERT_EQ(FWs.Root()->ChildCount(), 1);
        // A borrowed pointer into the workspace's tree. Tests keep using it after a merge, whereas
        // pointers to nodes below it must be looked up again.
        FSite = static_cast<TSite*>(FWs.Root()->Child(0));
    }
    void TearDown() override { TypeLibrary().Clear(); }

    QString File() const { return FDir.filePath(u"Werk.lvsite"_s); }
    // Returns the first match in the order ForEachNode visits, or null if there is none. The walk
    // goes on after a match, hence the check of found.
    static TDocNode* Named(TDocNode* root, const QString& name)
    {
        TDocNode* found = nullptr;
        ForEachNode(root, [&](TDocNode* n) {
            if (!found && n->Name == name)
                found = n;
        });
        return found;
    }
    // Another instance renames a node and saves the file.
    void RenameElsewhere(const QString& from, const QString& to)
    {
        // Works on a separate tree read from disk, so neither FSite nor the workspace notices the
        // rename; only the file changes.
        const std::unique_ptr<TSite> other = TWorkspace::LoadSiteFile(File());
        ASSERT_NE(Named(other.get(), from), nullptr);
        Named(other.get(), from)->Name = to;
        TWorkspace::WriteSiteFile(other.get(), File());
    }
    void RenameHere(const QString& from, const QString& to)
    {
        ASSERT_NE(Named(FSite, from), nullptr);
        Named(FSite, from)->Name = to;
        // Assigning Name directly marks nothing, so the flag is set by hand as an edit would leave
        // it.
        FSite->Modified = true;
    }
    // Reads the file anew rather than looking at FSite, so it shows what was really written: the
    // names of the site's direct children, in file order.
    QStringList NamesInFile() const
    {
        QStringList names;
        const std::unique_ptr<TSite> s = TWorkspace::LoadSiteFile(File());
        for (const auto& c : s->Children())
            names.append(c->Name);
        return names;
    }
    // An unreadable file gives the same empty result as an empty one.
    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir FDir;
    TWorkspace FWs;
    TSite* FSite = nullptr;
};

TEST_F(SaveCheckTest, AnUnchangedFileIsWrittenAndItsNewIdentityKnown)
{
    RenameHere(u"Haus"_s, u"Haus Nord"_s);
    const TSiteSaveResult r = FWs.TrySaveSite(FSite);
    EXPECT_TRUE(r.Written());
    EXPECT_FALSE(FSite->Modified);
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus Nord"_s, u"Halle"_s}));
    // If the workspace kept the identity from loading, its own first save would look like a
    // foreign one at the second try.
    EXPECT_EQ(FWs.KnownIdentity(FSite->Id), ReadFileIdentity(File()));
    // Saved again: this instance's own save is no change elsewhere.
    RenameHere(u"Halle"_s, u"Halle 2"_s);
    EXPECT_TRUE(FWs.TrySaveSite(FSite).Written());
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus Nord"_s, u"Halle 2"_s}));
}

TEST_F(SaveCheckTest, AFileSavedElsewhereIsNotWrittenButReturnedWithoutTheLockHeld)
{
    RenameElsewhere(u"Halle"_s, u"Halle Süd"_s);
    // Taken after the foreign save and before the try, so that equality below proves the try left
    // the file alone.
    const QByteArray theirs = Bytes(File());
    RenameHere(u"Haus"_s, u"Haus Nord"_s);

    TSiteSaveResult r = FWs.TrySaveSite(FSite);
    ASSERT_EQ(r.Outcome, TSiteSaveResult::TOutcome::ChangedElsewhere);
    EXPECT_EQ(Bytes(File()), theirs) << "nothing written";
    EXPECT_TRUE(FSite->Modified);
    ASSERT_NE(r.Theirs, nullptr);
    EXPECT_EQ(r.Theirs->Id, FSite->Id);
    EXPECT_NE(Named(r.Theirs.get(), u"Halle Süd"_s), nullptr);
    EXPECT_EQ(r.Identity, ReadFileIdentity(File()));
    EXPECT_FALSE(QFileInfo::exists(TSaveLock::LockFileFor(File())));
    // The lock is a temporary that ends with this statement, so it does not stand in the way of
    // the saves further down.
    EXPECT_TRUE(TSaveLock(File(), 0).Held()) << "a question may follow: the lock is free";

    // The merge against the base: both renames, written at the next try.
    const std::unique_ptr<TSite> base = FWs.BaseSite(*FSite);
    EXPECT_NE(Named(base.get(), u"Halle"_s), nullptr);
    EXPECT_NE(Named(base.get(), u"Haus"_s), nullptr);
    const TSiteMerge merge(*base, *FSite, *r.Theirs);
    EXPECT_TRUE(merge.Conflicts().empty());
    TDocNode* haus = Named(FSite, u"Haus Nord"_s);
    // The merged content replaces what is below FSite, and passing r settles the change it
    // reported: the next try writes instead of reporting it again. The site stays modified because
    // the merge exists only in memory so far.
    FWs.TakeMerged(*FSite, *merge.Result(), r);
    EXPECT_TRUE(FSite->Modified);
    EXPECT_EQ(FSite->ChildCount(), 2);
    (void)haus; // rebuilt: no pointer into the old nodes is used after the merge
    EXPECT_TRUE(FWs.TrySaveSite(FSite).Written());
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus Nord"_s, u"Halle Süd"_s}));

    // The base is now what was written: a later save elsewhere merges against it, without
    // taking back either rename.
    RenameElsewhere(u"Halle Süd"_s, u"Halle West"_s);
    RenameHere(u"Haus Nord"_s, u"Haus Ost"_s);
    // SaveSite merges by itself when nothing contradicts. The base is Haus Nord and Halle Süd,
    // there only Halle Süd changed, here only Haus Nord. Against the first base, Haus, the
    // building would count as renamed on both sides, to Haus Nord there and Haus Ost here.
    FWs.SaveSite(FSite);
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus Ost"_s, u"Halle West"_s}));
    EXPECT_EQ(FWs.KnownIdentity(FSite->Id), ReadFileIdentity(File()));
}

TEST_F(SaveCheckTest, AStatThatLooksUnchangedIsNotTrusted)
{
    const std::optional<TFileIdentity> known = FWs.KnownIdentity(FSite->Id);
    ASSERT_TRUE(known.has_value());
    // Another instance writes other content of the same size, and the time stays (a cached
    // attribute, or a save within the time's resolution).
    const std::unique_ptr<TSite> other = TWorkspace::LoadSiteFile(File());
    QByteArray bytes;
    // Searches for a name that makes the file exactly as long as the known one. Each round renames
    // the same building: Haus to H0, H0 to H1 and so on up to H199, which is why the lookup uses
    // the number before.
    for (int i = 0; i < 200 && bytes.size() != known->Size; ++i) {
        Named(other.get(), i == 0 ? u"Haus"_s : u"H%1"_s.arg(i - 1))->Name = u"H%1"_s.arg(i);
        bytes = TWorkspace::SiteFileBytes(other.get());
    }
    ASSERT_EQ(bytes.size(), known->Size);
    {
        // Rewritten in place, so the file keeps its inode. The block closes it before the time is
        // set, since buffered data written on closing would change the time again.
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The first entry leaves the access time alone, the second restores the modification time. It
    // is split into seconds and nanoseconds: 1700000000123456789 becomes 1700000000 and 123456789.
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(known->ModifiedNs / 1000000000),
                                static_cast<long>(known->ModifiedNs % 1000000000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(File()).constData(), times, 0), 0);
    // Proves the setup: the file's attributes match the known ones, so the change reported below
    // can only be found by looking further than these.
    ASSERT_TRUE(StatFileIdentity(File())->SameStat(*known));

    RenameHere(u"Halle"_s, u"Halle 2"_s);
    const TSiteSaveResult r = FWs.TrySaveSite(FSite);
    EXPECT_EQ(r.Outcome, TSiteSaveResult::TOutcome::ChangedElsewhere);
    EXPECT_EQ(Bytes(File()), bytes);
}

TEST_F(SaveCheckTest, AFileDeletedElsewhereIsReportedAndWrittenAgainOnceForgotten)
{
    ASSERT_TRUE(QFile::remove(File()));
    RenameHere(u"Haus"_s, u"Haus Nord"_s);
    EXPECT_EQ(FWs.TrySaveSite(FSite).Outcome, TSiteSaveResult::TOutcome::DeletedElsewhere);
    EXPECT_FALSE(QFileInfo::exists(File()));
    EXPECT_TRUE(FSite->Modified);
    EXPECT_EQ(FWs.TrySaveSite(FSite).Outcome, TSiteSaveResult::TOutcome::DeletedElsewhere)
        << "asked again, not written";

    // Forgetting the file is the decision to write it again; until then every try above ends with
    // the same report.
    FWs.ForgetFile(FSite->Id);
    EXPECT_TRUE(FWs.TrySaveSite(FSite).Written());
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus Nord"_s, u"Halle"_s}));
}

TEST_F(SaveCheckTest, AFileThatReappearsAfterItWasForgottenIsNotOverwritten)
{
    ASSERT_TRUE(QFile::remove(File()));
    FWs.ForgetFile(FSite->Id);
    TSite again;
    // The same id makes the new file another state of this site, not a different site that happens
    // to have its name.
    again.Id = FSite->Id;
    again.Name = u"Werk"_s;
    AddNode<TBuilding>(&again, u"Neubau"_s);
    TWorkspace::WriteSiteFile(&again, File());
    RenameHere(u"Haus"_s, u"Haus Nord"_s);
    const TSiteSaveResult r = FWs.TrySaveSite(FSite);
    // A file found where none is known counts as changed elsewhere, so forgetting permits creating
    // the file but not replacing one.
    ASSERT_EQ(r.Outcome, TSiteSaveResult::TOutcome::ChangedElsewhere);
    EXPECT_EQ(NamesInFile(), QStringList{u"Neubau"_s});
}

TEST_F(SaveCheckTest, ContradictingEditsAreNeverWrittenWithoutADecision)
{
    RenameElsewhere(u"Haus"_s, u"Haus dort"_s);
    RenameHere(u"Haus"_s, u"Haus hier"_s);
    try {
        FWs.SaveSite(FSite);
        // Reached only if SaveSite does not throw; it records the failure and lets the checks
        // below still run.
        ADD_FAILURE() << "saved without a decision";
    } catch (const TError& e) {
        EXPECT_EQ(e.Message(), u"„Werk“ wurde seit dem Laden von anderer Stelle gespeichert, und "
                               u"die Änderungen widersprechen sich; nichts wurde gespeichert."_s);
    }
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus dort"_s, u"Halle"_s}));
    EXPECT_TRUE(FSite->Modified);

    // Decided for there: the file's name stays, and so does the edit here of another node.
    RenameHere(u"Halle"_s, u"Halle hier"_s);
    TSiteSaveResult r = FWs.TrySaveSite(FSite);
    ASSERT_EQ(r.Outcome, TSiteSaveResult::TOutcome::ChangedElsewhere);
    const std::unique_ptr<TSite> base = FWs.BaseSite(*FSite);
    const TSiteMerge merge(*base, *FSite, *r.Theirs);
    // Against the base Haus and Halle, the first building was renamed on both sides, which is the
    // one conflict. Halle was renamed only here and needs no decision.
    ASSERT_EQ(merge.Conflicts().size(), 1u);
    FWs.TakeMerged(*FSite, *merge.Result(merge.AllFor(TMergeSide::Theirs)), r);
    EXPECT_TRUE(FWs.TrySaveSite(FSite).Written());
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus dort"_s, u"Halle hier"_s}));
}

TEST_F(SaveCheckTest, TakingTheirsMakesTheSiteTheFileUnmodified)
{
    RenameElsewhere(u"Halle"_s, u"Halle Süd"_s);
    RenameHere(u"Haus"_s, u"Haus Nord"_s);
    TSiteSaveResult r = FWs.TrySaveSite(FSite);
    ASSERT_EQ(r.Outcome, TSiteSaveResult::TOutcome::ChangedElsewhere);
    // Copied before TakeTheirs, which replaces the content of FSite; afterwards Haus Nord would be
    // lost.
    const std::unique_ptr<TSite> copy = SiteCopy(*FSite, u"Werk (Kopie)"_s);
    FWs.TakeTheirs(*FSite, r);
    EXPECT_FALSE(FSite->Modified);
    EXPECT_NE(Named(FSite, u"Halle Süd"_s), nullptr);
    // The old name is back because the file never had the rename made here.
    EXPECT_NE(Named(FSite, u"Haus"_s), nullptr);
    EXPECT_TRUE(FWs.TrySaveSite(FSite).Written()) << "the file is known as it is now";

    // The copy: this side's content under new ids, no file yet.
    EXPECT_EQ(copy->Name, u"Werk (Kopie)"_s);
    EXPECT_TRUE(copy->FileName.isEmpty());
    EXPECT_TRUE(copy->Modified);
    EXPECT_NE(copy->Id, FSite->Id);
    ASSERT_NE(Named(copy.get(), u"Haus Nord"_s), nullptr);
    // Nodes inside the copy have new ids too, not just the site itself: the id of its Haus Nord is
    // not found in FSite, where the same building still exists as Haus.
    EXPECT_EQ(FindById(FSite, Named(copy.get(), u"Haus Nord"_s)->Id), nullptr);
}

} // namespace
