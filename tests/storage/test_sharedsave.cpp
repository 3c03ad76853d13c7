// SPDX-License-Identifier: GPL-3.0-or-later
// Saving into a folder that other program instances save into as well: temporary files per
// instance, the short save lock, the identity of the files as loaded and saved, and the recovery
// copies of several instances.
#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/fileidentity.h"
#include "storage/recovery.h"
#include "storage/safefile.h"
#include "storage/savelock.h"
#include "storage/sitemerge.h"
#include "storage/zipfile.h"
#include "storage/typelibraryfile.h"
#include "storage/workspace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Runs the save code on real files in a temporary folder and plays a second program instance
// inside the same process, either with a second lock, recovery or workspace object or with a
// planted file of a chosen age. Where a test needs both sides, the foreign side acts first and the
// own save then has to wait, merge or leave files alone. The type library is global to the
// process, so the fixture clears it around each test, and TypeLibraryMergeTest swaps its contents
// to give its two workspaces separate libraries. Exact folder listings show that no lock or
// temporary file stays behind.
class SharedSaveTest : public ::testing::Test {
protected:
    void SetUp() override { TypeLibrary().Clear(); }
    void TearDown() override { TypeLibrary().Clear(); }
    QString PathOf(const QString& name) const { return FDir.filePath(name); }
    // Creates or truncates the file. With an age, the modification time is moved that many seconds
    // into the past, which makes a file look stale without waiting; 0 keeps the time of the write.
    // A failed ASSERT leaves only this helper, the calling test goes on.
    static void Put(const QString& path, const QByteArray& bytes, qint64 ageSeconds = 0)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
        f.write(bytes);
        f.flush(); // a later flush would set the time again
        if (ageSeconds > 0) {
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                      QFileDevice::FileModificationTime));
        }
    }
    // Hidden and system files are included so that a leftover lock file, whose name starts with a
    // dot, shows up in the comparison. Sorting by name makes the lists comparable.
    QStringList Listing() const
    {
        return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // Returns the message of the TError that f throws. If f throws nothing, the placeholder text
    // comes back, so that a comparison with the expected message fails. Exceptions of other types
    // pass through to the test framework.
    static QString FailureOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const TError& e) {
            return e.Message();
        }
        return u"<kein Fehler>"_s;
    }

    // Each test has its own fixture object and so starts with an empty folder, which is deleted
    // with its contents when the fixture is destroyed.
    QTemporaryDir FDir;
};

TEST_F(SharedSaveTest, TemporaryFilesNameTheirInstanceAndOnlyDayOldOnesOfOthersAreRemoved)
{
    const QString target = PathOf(u"a.lvsite"_s);
    // The name is built from the target, the host tag and the process id: process 1234 on a host
    // tagged pc1 would get "a.lvsite.pc1-1234.tmp". Instances on different machines or in
    // different processes therefore do not write into each other's temporary file.
    const QString own = QFileInfo(TempFileFor(target)).fileName();
    EXPECT_EQ(own, u"a.lvsite.%1-%2.tmp"_s.arg(HostTag()).arg(QCoreApplication::applicationPid()));
    EXPECT_TRUE(IsTempFileName(own));
    EXPECT_FALSE(own.endsWith(TWorkspace::kSiteExt)) << "never loaded as a site";

    const qint64 day = kStaleTempSeconds;
    // 60 seconds is far below the limit, so this file must survive. The files with day + 60 are
    // one minute past the limit, which leaves no doubt about their side of it.
    Put(PathOf(u"a.lvsite.pc2-17.tmp"_s), "im Schreiben", 60);     // a save running elsewhere
    Put(PathOf(u"a.lvsite.pc3-18.tmp"_s), "abgestürzt", day + 60); // left by a crash
    // A temporary name without any instance part counts as a leftover too, and goes once it is old
    // enough.
    Put(PathOf(u"a.lvsite.tmp"_s), "alte Version", day + 60);
    // Old enough to go, but it belongs to b.lvsite: writing a.lvsite cleans up only after its own
    // target.
    Put(PathOf(u"b.lvsite.pc3-18.tmp"_s), "anderer Standort", day + 60);
    WriteFileAtomically(target, "neu"_ba);
    // Of the four planted files, the young one and the one of the other site remain. The writer's
    // own temporary file has become a.lvsite and is no longer listed.
    EXPECT_EQ(Listing(),
              (QStringList{u"a.lvsite"_s, u"a.lvsite.pc2-17.tmp"_s, u"b.lvsite.pc3-18.tmp"_s}));
}

TEST_F(SharedSaveTest, SaveLockIsExclusiveNamesItsHolderAndIsTakenOverWhenStale)
{
    const QString target = PathOf(u"a.lvsite"_s);
    const QString lockFile = TSaveLock::LockFileFor(target);
    EXPECT_EQ(QFileInfo(lockFile).fileName(), u".~a.lvsite.save.lock"_s);
    EXPECT_TRUE(TSaveLock::IsLockFileName(QFileInfo(lockFile).fileName()));
    {
        // Held until the end of this block; the destructor removes the lock file.
        const TSaveLock first(target);
        EXPECT_TRUE(first.Held());
        EXPECT_TRUE(QFileInfo::exists(lockFile));
        QElapsedTimer t;
        t.start();
        // The second lock waits up to 200 ms and then throws from its constructor. No destructor
        // runs for an object whose constructor threw, so the lock file of the first holder stays
        // in place.
        const QString message = FailureOf([&] { TSaveLock second(target, 200); });
        EXPECT_GE(t.elapsed(), 200) << "waits for the holder first";
        EXPECT_TRUE(message.startsWith(u"\"a.lvsite\" kann nicht gespeichert werden: Die Datei "
                                       u"wird gerade an anderer Stelle gespeichert ("_s))
            << message.toStdString();
        // The message names the holder as "someone@host"; the part before the @ depends on the
        // machine running the test and is left unchecked.
        EXPECT_TRUE(message.contains(u"@"_s + HostTag() + u")"_s)) << message.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(lockFile)) << "released";

    // Left by an instance that died while saving.
    Put(lockFile, "jemand@anderswo 4711\n", TSaveLock::kStaleSeconds + 30);
    {
        QElapsedTimer t;
        t.start();
        // The allowed wait is 5000 ms but less than 2000 may pass: a stale lock has to be taken
        // over early, not after the whole waiting time has run out.
        const TSaveLock taken(target, 5000);
        EXPECT_TRUE(taken.Held());
        EXPECT_LT(t.elapsed(), 2000);
    }
    // The lock taken over is released like any other, so the foreign lock file is gone as well.
    EXPECT_EQ(Listing(), QStringList());

    // No folder, no lock: the save itself reports why it cannot write.
    const TSaveLock none(PathOf(u"fehlt/a.lvsite"_s), 100);
    // A missing folder makes the constructor neither throw nor wait for a holder; callers learn
    // from Held() that they go on without a lock.
    EXPECT_FALSE(none.Held());
}

TEST_F(SharedSaveTest, ASaveWaitsForTheLockOfAnotherAndLeavesNothingBehind)
{
    TWorkspace ws;
    ws.SetFolder(FDir.path());
    auto site = std::make_unique<TSite>();
    site->Name = u"a"_s;
    // The workspace takes ownership of the site; s stays valid as long as ws keeps it.
    TSite* s = ws.AddSite(std::move(site));
    const QString file = ws.SiteFileFor(s);

    // Kept in a unique_ptr so that the thread below can release the lock at a chosen moment by
    // destroying it.
    auto other = std::make_unique<TSaveLock>(file);
    QElapsedTimer t;
    t.start();
    // The lambda uses other by reference, so the thread must be joined before the test function
    // ends.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.reset();
    });
    // Blocks the main thread until the other thread drops the lock after about 300 ms. An
    // exception here would mean that the save gave up instead of waiting.
    ws.SaveSite(s);
    const qint64 waited = t.elapsed();
    release.join();
    // The bound is 50 ms below the sleep to allow for imprecise timers. A save that ignored the
    // lock would finish long before it.
    EXPECT_GE(waited, 250);
    EXPECT_EQ(TWorkspace::LoadSiteFile(file)->Id, s->Id);
    EXPECT_EQ(Listing(), QStringList{u"a.lvsite"_s});
}

TEST_F(SharedSaveTest, TheIdentityOfEachSiteFileIsKnownAsLoadedAndAsSaved)
{
    const QString file = PathOf(u"a.lvsite"_s);
    // The same object is written again later in the test, so each version of the file carries the
    // same site Id. That lets the workspace recognise the later versions as the site it has
    // loaded.
    TSite written;
    written.Name = u"a"_s;
    TWorkspace::WriteSiteFile(&written, file);

    TWorkspace ws;
    ws.LoadFolder(FDir.path(), nullptr);
    ASSERT_EQ(ws.Root()->ChildCount(), 1);
    auto* s = static_cast<TSite*>(ws.Root()->Child(0));
    const std::optional<TFileIdentity> loaded = ws.KnownIdentity(s->Id);
    ASSERT_TRUE(loaded.has_value());
    // The identity kept by the workspace must equal one read freshly from the file, since later
    // saves compare the two to notice foreign changes.
    EXPECT_EQ(loaded, ReadFileIdentity(file));
    EXPECT_EQ(loaded->Hash.size(), 32);

    // Rewritten elsewhere, twice with notes one letter apart: the hash tells them apart.
    written.Notes = u"x"_s;
    TWorkspace::WriteSiteFile(&written, file);
    const std::optional<TFileIdentity> x = ReadFileIdentity(file);
    written.Notes = u"y"_s;
    TWorkspace::WriteSiteFile(&written, file);
    const std::optional<TFileIdentity> now = ReadFileIdentity(file);
    ASSERT_TRUE(x.has_value() && now.has_value());
    EXPECT_FALSE(now->SameContent(*loaded));
    EXPECT_FALSE(now->SameContent(*x));

    // Saved here over the other's save: merged, and the identity is that of the merged file.
    s->Address = u"von hier"_s;
    // The file no longer matches the identity from the load, so this save merges: Address was
    // changed only here and Notes only there, and both values survive.
    ws.SaveSite(s);
    const std::unique_ptr<TSite> merged = TWorkspace::LoadSiteFile(file);
    EXPECT_EQ(merged->Address, u"von hier"_s);
    EXPECT_EQ(merged->Notes, u"y"_s);
    EXPECT_EQ(ws.KnownIdentity(s->Id), ReadFileIdentity(file));
    // The merged file has content that neither side had written before, so keeping the identity of
    // the other's save would be wrong here.
    EXPECT_FALSE(ws.KnownIdentity(s->Id)->SameContent(*now));
    // An Id the workspace has not seen yields an empty result instead of a default identity.
    EXPECT_FALSE(ws.KnownIdentity(NewId()).has_value());
}

// Two instances in one process stand for two programs: the marker lock is per open file.
TEST_F(SharedSaveTest, RecoveryCopiesOfARunningInstanceAreLeftAloneUntilItIsGone)
{
    const QString root = PathOf(u"Wiederherstellung"_s);
    const QString data = PathOf(u"Daten"_s);
    TSite site;
    site.Name = u"Zentrale"_s;

    // Held by a unique_ptr so that this instance can end in the middle of the test.
    auto first = std::make_unique<TRecovery>(root);
    first->SetDataFolder(data);
    first->Write(&site);
    const QString copy = first->FileFor(site.Id);
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo(copy).fileName().contains(first->Instance()));

    TRecovery second(root);
    second.SetDataFolder(data);
    EXPECT_NE(second.Instance(), first->Instance());
    EXPECT_TRUE(second.InstanceAlive(first->Instance()));
    // The copy exists, but its instance still runs, so it is not offered to the second one.
    EXPECT_TRUE(second.Pending(nullptr).empty());
    // Both ways of removing must touch only the copies of the calling instance, even though the
    // site Id is the same. Otherwise one window could delete the recovery data of another.
    second.RemoveAll();
    second.Remove(site.Id);
    EXPECT_TRUE(QFileInfo::exists(copy));

    // Taken before the reset, because the name is needed afterwards to ask whether that instance
    // is alive.
    const QString firstInstance = first->Instance();
    first.reset(); // ends without removing its copy, as a window destroyed unclosed
    EXPECT_FALSE(second.InstanceAlive(firstInstance));
    std::vector<TRecovery::TFound> found = second.Pending(nullptr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].File, copy);
    EXPECT_EQ(found[0].Site->Name, u"Zentrale"_s);
    // Adopting moves the copy over to the second instance: the file under the old instance's name
    // disappears and one under its own name takes its place. From then on its own RemoveAll covers
    // the copy.
    second.Adopt(found[0]);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(second.FileFor(site.Id)));
    EXPECT_TRUE(second.Pending(nullptr).empty()) << "its own copies are never offered";
    second.RemoveAll();
    EXPECT_FALSE(QFileInfo::exists(second.FileFor(site.Id)));
}

TEST_F(SharedSaveTest, ACopyOfAnOlderVersionWithoutItsInstanceIsOffered)
{
    const QString root = PathOf(u"Wiederherstellung"_s);
    TRecovery recovery(root);
    recovery.SetDataFolder(PathOf(u"Daten"_s));
    TSite site;
    site.Name = u"Alt"_s;
    QDir().mkpath(recovery.Folder());
    // Planted by hand, because Write would put the instance into the name. This name consists of
    // the site Id alone, so no running instance can be found for it and the copy counts as
    // abandoned.
    TWorkspace::WriteSiteFile(
        &site, QDir(recovery.Folder()).filePath(SafeFileName(site.Id) + u".lvsite"_s));
    const std::vector<TRecovery::TFound> found = recovery.Pending(nullptr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Site->Name, u"Alt"_s);
}

// A copy carries what its changes started from: restored after a colleague saved the file, the
// site's base is the copy's, the file counts as changed, and the merge keeps both sides' work.
TEST_F(SharedSaveTest, ACopyCarriesItsBaseSoThatTheRestoredSiteMergesWithLaterSaves)
{
    const QString data = PathOf(u"Daten"_s);
    const QString root = PathOf(u"Wiederherstellung"_s);
    QDir().mkpath(data);
    const QString file = QDir(data).filePath(u"Zentrale.lvsite"_s);
    const QByteArray plan1("erster Grundriss"), plan2("zweiter Grundriss"),
        plan3("neuer Grundriss");
    // The tree built below is destroyed at the end of its block. Only the Ids lead from one loaded
    // version of the site to the same node in another.
    QString buildingId, groundId, upperId;
    {
        TSite s;
        s.Name = u"Zentrale"_s;
        auto* b = s.AddChild(std::make_unique<TBuilding>());
        b->Name = u"Haus"_s;
        auto* eg = b->AddChild(std::make_unique<TFloor>());
        eg->Name = u"EG"_s;
        static_cast<TFloor*>(eg)->SetPlan(plan1, u".png"_s);
        auto* og = b->AddChild(std::make_unique<TFloor>());
        og->Name = u"OG"_s;
        static_cast<TFloor*>(og)->SetPlan(plan2, u".png"_s);
        buildingId = b->Id;
        groundId = eg->Id;
        upperId = og->Id;
        TWorkspace::WriteSiteFile(&s, file);
    }
    // Searches the whole tree below the site and returns null if no node has the Id. Callers cast
    // the result to the type they know the Id to belong to.
    const auto nodeOf = [](TSite& s, const QString& id) {
        TDocNode* found = nullptr;
        ForEachNode(&s, [&](TDocNode* n) {
            if (n->Id == id)
                found = n;
        });
        return found;
    };

    // This instance changes the building's name and the upper floor's plan, and crashes.
    QString siteId;
    // Holds a copy of the base, since the workspace it comes from is destroyed at the end of the
    // block.
    TSiteBase loaded;
    {
        TWorkspace ws;
        ws.LoadFolder(data, nullptr, false);
        auto* s = static_cast<TSite*>(ws.Root()->Child(0));
        siteId = s->Id;
        loaded = *ws.Base(siteId);
        nodeOf(*s, buildingId)->Name = u"Haus A"_s;
        static_cast<TFloor*>(nodeOf(*s, upperId))->SetPlan(plan3, u".png"_s);
        TRecovery crashed(root);
        crashed.SetDataFolder(data);
        // Writes the changed site together with the base it was loaded from; without the base, a
        // later merge could not tell which side changed what.
        crashed.Write(s, ws.Base(siteId));
        // The unchanged plan is stored once; the replaced one goes with the base.
        TZipReader zip(crashed.FileFor(siteId));
        const QStringList entries = zip.EntryNames();
        EXPECT_TRUE(entries.contains(u"basis/site.json"_s));
        // The copy itself holds plan3 for the upper floor, so the base has to bring plan2 along.
        // The ground floor has plan1 in both versions, and one entry serves for both.
        EXPECT_TRUE(entries.contains(u"basis/plans/"_s + SafeFileName(upperId) + u".png"_s));
        EXPECT_FALSE(entries.contains(u"basis/plans/"_s + SafeFileName(groundId) + u".png"_s));
    }

    // A colleague saves the file meanwhile.
    {
        std::unique_ptr<TSite> theirs = TWorkspace::LoadSiteFile(file);
        // Only the notes change on this side, a field the crashed instance left alone, so the two
        // sets of changes do not collide.
        theirs->Notes = u"von dort"_s;
        TWorkspace::WriteSiteFile(theirs.get(), file);
    }

    // The restarted program: its workspace loads the colleague's version, while the recovery copy
    // still starts from the older one.
    TWorkspace ws;
    ws.LoadFolder(data, nullptr, false);
    TRecovery recovery(root);
    recovery.SetDataFolder(data);
    std::vector<TRecovery::TFound> found = recovery.Pending(nullptr);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_FALSE(found[0].Base.IsEmpty());
    // The base in the copy is the state before the colleague's save, not that of the file as it is
    // now.
    EXPECT_TRUE(found[0].Base.SameAs(loaded));
    {
        std::unique_ptr<TSite> base = found[0].Base.Site();
        EXPECT_EQ(nodeOf(*base, buildingId)->Name, u"Haus"_s);
        // plan1 is not stored under the base, so this also shows that reading the base fetches
        // shared plans from the copy itself.
        EXPECT_EQ(static_cast<TFloor*>(nodeOf(*base, groundId))->PlanData, plan1);
        EXPECT_EQ(static_cast<TFloor*>(nodeOf(*base, upperId))->PlanData, plan2);
        EXPECT_TRUE(base->Notes.isEmpty());
    }

    // Before adopting, identity and file agree. The difference found after AdoptBase therefore
    // comes from the adopted base, not from a change on disk.
    ASSERT_TRUE(ws.KnownIdentity(siteId)->SameContent(*ReadFileIdentity(file)));
    ws.AdoptBase(siteId, found[0].Base);
    EXPECT_TRUE(ws.Base(siteId)->SameAs(loaded));
    EXPECT_FALSE(ws.KnownIdentity(siteId)->SameContent(*ReadFileIdentity(file)))
        << "the file differs from the base: the save must look and merge";

    // The order is base, own version, version in the file. Building name and upper plan differ
    // from the base only in the copy, the notes only in the file, so each change is taken over
    // without a conflict.
    const TSiteMerge merge(*ws.Base(siteId)->Site(), *found[0].Site,
                           *TWorkspace::LoadSiteFile(file));
    EXPECT_TRUE(merge.Conflicts().empty());
    std::unique_ptr<TSite> merged = merge.Result();
    EXPECT_EQ(nodeOf(*merged, buildingId)->Name, u"Haus A"_s);
    EXPECT_EQ(merged->Notes, u"von dort"_s);
    EXPECT_EQ(static_cast<TFloor*>(nodeOf(*merged, upperId))->PlanData, plan3);
    EXPECT_EQ(static_cast<TFloor*>(nodeOf(*merged, groundId))->PlanData, plan1);

    // A base equal to the file as loaded keeps the file's identity: no merge is needed.
    TWorkspace same;
    same.LoadFolder(data, nullptr, false);
    const TSiteBase current = *same.Base(siteId);
    same.AdoptBase(siteId, current);
    EXPECT_TRUE(same.KnownIdentity(siteId)->SameContent(*ReadFileIdentity(file)));
}

// A copy written without a base (an older version) is offered with none; the workspace then
// keeps the base of the file as loaded.
TEST_F(SharedSaveTest, ACopyWithoutABaseIsOfferedWithNone)
{
    const QString root = PathOf(u"Wiederherstellung"_s);
    TRecovery recovery(root);
    recovery.SetDataFolder(PathOf(u"Daten"_s));
    TSite site;
    site.Name = u"Ohne"_s;
    QDir().mkpath(recovery.Folder());
    TWorkspace::WriteSiteFile(
        &site, QDir(recovery.Folder()).filePath(SafeFileName(site.Id) + u".lvsite"_s));
    const std::vector<TRecovery::TFound> found = recovery.Pending(nullptr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].Base.IsEmpty());
    TWorkspace ws;
    // This workspace has loaded no folder and so has no base for the site. Adopting an empty one
    // must not create an entry: base and identity both stay absent.
    ws.AdoptBase(site.Id, found[0].Base);
    EXPECT_EQ(ws.Base(site.Id), nullptr);
    EXPECT_FALSE(ws.KnownIdentity(site.Id).has_value());
}

// Two program instances on one data folder, each with its own workspace and its own library in
// memory (the shared library is swapped while the other one works).
class TypeLibraryMergeTest : public SharedSaveTest {
protected:
    void SetUp() override
    {
        // The base class clears the global library first; Start then fills it anew.
        SharedSaveTest::SetUp();
        Start(u"Daten"_s);
    }
    // A new data folder whose library holds Alpha, Beta and Gamma, loaded by both instances.
    void Start(const QString& name)
    {
        // Both libraries are emptied because a test may call Start several times, once per case,
        // and types of the previous folder must not leak into the next.
        TypeLibrary().Clear();
        FOtherLibrary.Clear();
        const QString folder = PathOf(name);
        for (const QString& type : {u"Alpha"_s, u"Beta"_s, u"Gamma"_s})
            AddType(type, 24);
        // Serves only to write the library file. FMine and FOther then load that same file, so
        // both begin with the same base for their merges.
        TWorkspace first;
        first.SetFolder(folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        first.SaveTypes();
        FMine.LoadFolder(folder, nullptr);
        // Loading fills the global library, so the other workspace must load while its own library
        // is swapped in.
        AsOther([&] { FOther.LoadFolder(folder, nullptr); });
    }
    // Runs f with the other instance's library in place of the global one. Calls must not be
    // nested: a second swap would bring the own library back.
    void AsOther(const std::function<void()>& f)
    {
        // The destructor swaps back even when f throws, so the own library is in place again for
        // whatever follows.
        struct TSwap {
            TTypeLibrary& Other;
            explicit TSwap(TTypeLibrary& o) : Other(o) { std::swap(TypeLibrary(), Other); }
            ~TSwap() { std::swap(TypeLibrary(), Other); }
        } swap(FOtherLibrary);
        f();
    }
    static void AddType(const QString& name, int ports)
    {
        auto t = std::make_unique<TDeviceType>();
        t->Name = name;
        t->PortCount = ports;
        TypeLibrary().Add(std::move(t));
        // Set by hand, as an editor would after a change; the check that a save clears the flag
        // would mean nothing otherwise.
        TypeLibrary().Modified = true;
    }
    // Returns null for an unknown name, which the tests use to check deletions. SetPorts and
    // Delete need a name that exists.
    static TDeviceType* Named(const QString& name)
    {
        for (const TDeviceTypePtr& t : TypeLibrary().Items())
            if (t->Name == name)
                return t.get();
        return nullptr;
    }
    static void SetPorts(const QString& name, int ports)
    {
        Named(name)->PortCount = ports;
        TypeLibrary().Modified = true;
    }
    static void Delete(const QString& name)
    {
        TypeLibrary().Remove(Named(name));
        TypeLibrary().Modified = true;
    }
    // "Name:Ports" of each type, sorted.
    static QStringList Describe(const TTypeLibrary& lib)
    {
        QStringList out;
        for (const TDeviceTypePtr& t : lib.Items())
            out.append(u"%1:%2"_s.arg(t->Name).arg(t->PortCount));
        out.sort();
        return out;
    }
    // Reads into a library of its own, so looking at the file changes neither instance's memory.
    // Both workspaces share the folder, so the path of FMine stands for both.
    QStringList InFile() const
    {
        TTypeLibrary lib;
        LoadFromFile(lib, FMine.TypesFile());
        return Describe(lib);
    }

    // FMine works on the global library directly; FOther may be used only inside AsOther, or it
    // would save the wrong types.
    TWorkspace FMine, FOther;
    TTypeLibrary FOtherLibrary;
};

TEST_F(TypeLibraryMergeTest, EachWriteMergesWhatTheOtherInstanceSavedByTypeId)
{
    const QString one = u"Der Gerätetyp „Alpha“ wurde auch von anderer Stelle geändert; "
                        u"gespeichert ist die hier bearbeitete Fassung."_s;
    const QString two = u"Die Gerätetypen „Alpha“, „Beta“ wurden auch von anderer Stelle "
                        u"geändert; gespeichert sind die hier bearbeiteten Fassungen."_s;
    struct TCase {
        const char* Name;
        // There runs first in the other instance and is saved. Here then runs on a library that
        // knows nothing of that save, so the second save is the one that merges.
        std::function<void()> There, Here;
        // A deletion there wins over a change here: Beta goes from 24 to 48 ports in memory, but
        // is missing from the file and stays out, without a notice.
        QStringList Expected;
        // Only a real conflict is reported. If both sides set Alpha from 24 to 12, the text is
        // empty; with 12 there and 48 here, 48 is saved and the notice names Alpha.
        QString Notice;
    } cases[] = {
        {"each adds a type",
         [] { AddType(u"Delta"_s, 8); },
         [] { AddType(u"Epsilon"_s, 4); },
         {u"Alpha:24"_s, u"Beta:24"_s, u"Delta:8"_s, u"Epsilon:4"_s, u"Gamma:24"_s},
         {}},
        {"deleted here, untouched there",
         [] { AddType(u"Delta"_s, 8); },
         [] { Delete(u"Beta"_s); },
         {u"Alpha:24"_s, u"Delta:8"_s, u"Gamma:24"_s},
         {}},
        {"deleted there, untouched here",
         [] { Delete(u"Beta"_s); },
         [] { AddType(u"Epsilon"_s, 4); },
         {u"Alpha:24"_s, u"Epsilon:4"_s, u"Gamma:24"_s},
         {}},
        {"deleted there, changed here",
         [] { Delete(u"Beta"_s); },
         [] { SetPorts(u"Beta"_s, 48); },
         {u"Alpha:24"_s, u"Gamma:24"_s},
         {}},
        {"changed there only",
         [] { SetPorts(u"Alpha"_s, 12); },
         [] { AddType(u"Epsilon"_s, 4); },
         {u"Alpha:12"_s, u"Beta:24"_s, u"Epsilon:4"_s, u"Gamma:24"_s},
         {}},
        {"changed alike on both sides",
         [] { SetPorts(u"Alpha"_s, 12); },
         [] { SetPorts(u"Alpha"_s, 12); },
         {u"Alpha:12"_s, u"Beta:24"_s, u"Gamma:24"_s},
         {}},
        {"changed on both sides",
         [] { SetPorts(u"Alpha"_s, 12); },
         [] { SetPorts(u"Alpha"_s, 48); },
         {u"Alpha:48"_s, u"Beta:24"_s, u"Gamma:24"_s},
         one},
        {"two changed on both sides",
         [] {
             SetPorts(u"Alpha"_s, 12);
             SetPorts(u"Beta"_s, 12);
         },
         [] {
             SetPorts(u"Alpha"_s, 48);
             SetPorts(u"Beta"_s, 48);
         },
         {u"Alpha:48"_s, u"Beta:48"_s, u"Gamma:24"_s},
         two},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a folder of its own, named after the case, so no result depends on the
        // cases before it.
        Start(QString::fromUtf8(c.Name));
        AsOther([&] {
            c.There();
            EXPECT_EQ(FOther.SaveTypes(), QString());
        });
        c.Here();
        EXPECT_EQ(FMine.SaveTypes(), c.Notice);
        EXPECT_EQ(InFile(), c.Expected);
        EXPECT_EQ(Describe(TypeLibrary()), c.Expected) << "what is shown is what was written";
        EXPECT_FALSE(TypeLibrary().Modified);
    }
}

// The base follows every own save: what one instance merged in and the other then deleted is
// not brought back by the first one's next write, and nothing comes back from a save that
// changed nothing.
TEST_F(TypeLibraryMergeTest, SavesInTurnKeepAddsAndDeletesOfBoth)
{
    AddType(u"Delta"_s, 8);
    FMine.SaveTypes();
    AsOther([&] {
        AddType(u"Epsilon"_s, 4);
        FOther.SaveTypes();
        EXPECT_NE(Named(u"Delta"_s), nullptr) << "merged into the other's library";
    });
    EXPECT_EQ(InFile(), (QStringList{u"Alpha:24"_s, u"Beta:24"_s, u"Delta:8"_s, u"Epsilon:4"_s,
                                     u"Gamma:24"_s}));
    // Nothing was changed here since the last save, yet the write still picks up Epsilon from the
    // file and makes it part of the base.
    FMine.SaveTypes();
    ASSERT_NE(Named(u"Epsilon"_s), nullptr) << "merged in by the own write";
    // Both types are in the base by now, so their absence counts as a deletion here and not as
    // something new in the file.
    Delete(u"Delta"_s);
    Delete(u"Epsilon"_s);
    FMine.SaveTypes();
    AsOther([&] {
        SetPorts(u"Gamma"_s, 16);
        // The other library still holds Delta and Epsilon, unchanged against its base. Since the
        // file lacks them, they are dropped from its memory instead of being written back.
        FOther.SaveTypes();
        EXPECT_EQ(Named(u"Delta"_s), nullptr);
        EXPECT_EQ(Named(u"Epsilon"_s), nullptr) << "deleted elsewhere, untouched here";
    });
    FMine.SaveTypes();
    EXPECT_EQ(InFile(), (QStringList{u"Alpha:24"_s, u"Beta:24"_s, u"Gamma:16"_s}));
    EXPECT_EQ(Describe(TypeLibrary()), InFile());
}

// A library file damaged by another program after the load is kept aside, never overwritten.
TEST_F(TypeLibraryMergeTest, AFileDamagedSinceTheLoadIsKeptAside)
{
    // Both instances have loaded the intact file before, so the types are still in memory when the
    // file turns unreadable.
    Put(FMine.TypesFile(), "kein ZIP");
    AddType(u"Delta"_s, 8);
    EXPECT_EQ(FMine.SaveTypes(),
              u"\"Gerätetypen.lvtypes\" konnte nicht gelesen werden und wurde als "
              u"\"Gerätetypen.lvtypes.beschädigt\" aufbewahrt; \"Gerätetypen.lvtypes\" wird neu "
              u"angelegt."_s);
    QFile aside(QDir(FMine.Folder()).filePath(TWorkspace::kTypesAsideName));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "kein ZIP"_ba);
    // The new file is built from memory alone: the three types loaded earlier plus Delta.
    EXPECT_EQ(InFile(), (QStringList{u"Alpha:24"_s, u"Beta:24"_s, u"Delta:8"_s, u"Gamma:24"_s}));
}

} // namespace
