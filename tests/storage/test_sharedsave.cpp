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
#include "storage/workspace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

class SharedSaveTest : public ::testing::Test {
protected:
    void SetUp() override { TypeLibrary().Clear(); }
    void TearDown() override { TypeLibrary().Clear(); }
    QString PathOf(const QString& name) const { return FDir.filePath(name); }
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
    QStringList Listing() const
    {
        return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    static QString FailureOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const TError& e) {
            return e.Message();
        }
        return u"<kein Fehler>"_s;
    }

    QTemporaryDir FDir;
};

TEST_F(SharedSaveTest, TemporaryFilesNameTheirInstanceAndOnlyDayOldOnesOfOthersAreRemoved)
{
    const QString target = PathOf(u"a.lvsite"_s);
    const QString own = QFileInfo(TempFileFor(target)).fileName();
    EXPECT_EQ(own, u"a.lvsite.%1-%2.tmp"_s.arg(HostTag()).arg(QCoreApplication::applicationPid()));
    EXPECT_TRUE(IsTempFileName(own));
    EXPECT_FALSE(own.endsWith(TWorkspace::kSiteExt)) << "never loaded as a site";

    const qint64 day = kStaleTempSeconds;
    Put(PathOf(u"a.lvsite.pc2-17.tmp"_s), "im Schreiben", 60);     // a save running elsewhere
    Put(PathOf(u"a.lvsite.pc3-18.tmp"_s), "abgestürzt", day + 60); // left by a crash
    Put(PathOf(u"a.lvsite.tmp"_s), "alte Version", day + 60);
    Put(PathOf(u"b.lvsite.pc3-18.tmp"_s), "anderer Standort", day + 60);
    WriteFileAtomically(target, "neu"_ba);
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
        const TSaveLock first(target);
        EXPECT_TRUE(first.Held());
        EXPECT_TRUE(QFileInfo::exists(lockFile));
        QElapsedTimer t;
        t.start();
        const QString message = FailureOf([&] { TSaveLock second(target, 200); });
        EXPECT_GE(t.elapsed(), 200) << "waits for the holder first";
        EXPECT_TRUE(message.startsWith(u"\"a.lvsite\" kann nicht gespeichert werden: Die Datei "
                                       u"wird gerade an anderer Stelle gespeichert ("_s))
            << message.toStdString();
        EXPECT_TRUE(message.contains(u"@"_s + HostTag() + u")"_s)) << message.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(lockFile)) << "released";

    // Left by an instance that died while saving.
    Put(lockFile, "jemand@anderswo 4711\n", TSaveLock::kStaleSeconds + 30);
    {
        QElapsedTimer t;
        t.start();
        const TSaveLock taken(target, 5000);
        EXPECT_TRUE(taken.Held());
        EXPECT_LT(t.elapsed(), 2000);
    }
    EXPECT_EQ(Listing(), QStringList());

    // No folder, no lock: the save itself reports why it cannot write.
    const TSaveLock none(PathOf(u"fehlt/a.lvsite"_s), 100);
    EXPECT_FALSE(none.Held());
}

TEST_F(SharedSaveTest, ASaveWaitsForTheLockOfAnotherAndLeavesNothingBehind)
{
    TWorkspace ws;
    ws.SetFolder(FDir.path());
    auto site = std::make_unique<TSite>();
    site->Name = u"a"_s;
    TSite* s = ws.AddSite(std::move(site));
    const QString file = ws.SiteFileFor(s);

    auto other = std::make_unique<TSaveLock>(file);
    QElapsedTimer t;
    t.start();
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.reset();
    });
    ws.SaveSite(s);
    const qint64 waited = t.elapsed();
    release.join();
    EXPECT_GE(waited, 250);
    EXPECT_EQ(TWorkspace::LoadSiteFile(file)->Id, s->Id);
    EXPECT_EQ(Listing(), QStringList{u"a.lvsite"_s});
}

TEST_F(SharedSaveTest, TheIdentityOfEachSiteFileIsKnownAsLoadedAndAsSaved)
{
    const QString file = PathOf(u"a.lvsite"_s);
    TSite written;
    written.Name = u"a"_s;
    TWorkspace::WriteSiteFile(&written, file);

    TWorkspace ws;
    ws.LoadFolder(FDir.path(), nullptr);
    ASSERT_EQ(ws.Root()->ChildCount(), 1);
    auto* s = static_cast<TSite*>(ws.Root()->Child(0));
    const std::optional<TFileIdentity> loaded = ws.KnownIdentity(s->Id);
    ASSERT_TRUE(loaded.has_value());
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

    s->Notes = u"von hier"_s;
    ws.SaveSite(s);
    EXPECT_EQ(ws.KnownIdentity(s->Id), ReadFileIdentity(file));
    EXPECT_FALSE(ws.KnownIdentity(s->Id)->SameContent(*now));
    EXPECT_FALSE(ws.KnownIdentity(NewId()).has_value());
}

// Two instances in one process stand for two programs: the marker lock is per open file.
TEST_F(SharedSaveTest, RecoveryCopiesOfARunningInstanceAreLeftAloneUntilItIsGone)
{
    const QString root = PathOf(u"Wiederherstellung"_s);
    const QString data = PathOf(u"Daten"_s);
    TSite site;
    site.Name = u"Zentrale"_s;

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
    EXPECT_TRUE(second.Pending(nullptr).empty());
    second.RemoveAll();
    second.Remove(site.Id);
    EXPECT_TRUE(QFileInfo::exists(copy));

    const QString firstInstance = first->Instance();
    first.reset(); // ends without removing its copy, as a window destroyed unclosed
    EXPECT_FALSE(second.InstanceAlive(firstInstance));
    std::vector<TRecovery::TFound> found = second.Pending(nullptr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].File, copy);
    EXPECT_EQ(found[0].Site->Name, u"Zentrale"_s);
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
    TWorkspace::WriteSiteFile(
        &site, QDir(recovery.Folder()).filePath(SafeFileName(site.Id) + u".lvsite"_s));
    const std::vector<TRecovery::TFound> found = recovery.Pending(nullptr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Site->Name, u"Alt"_s);
}

} // namespace
