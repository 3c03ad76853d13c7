// SPDX-License-Identifier: GPL-3.0-or-later
// Looking at a data folder for what other program instances changed: what one look finds after
// each kind of change, what it leaves alone, and how it copes with files it cannot read and with
// a share so slow that the time limit cuts the look short.
#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/folderwatch.h"
#include "storage/typelibraryfile.h"
#include "storage/workspace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace Qt::StringLiterals;
using TKind = TSiteChange::TKind;

namespace {

// The real file system, a read of the named files failing, each stat slowed down.
class TTestSeam : public TFileSeam {
public:
    std::optional<TFileIdentity> Stat(const QString& file) override
    {
        if (StatDelay.count() > 0)
            std::this_thread::sleep_for(StatDelay);
        return TFileSeam::Stat(file);
    }
    void ReadSite(const QString& file, TSiteRead& read) override
    {
        if (FailingReads.contains(QFileInfo(file).fileName())) {
            read.Error = std::make_exception_ptr(TError(u"gesperrt"_s));
            return;
        }
        TFileSeam::ReadSite(file, read);
    }
    QSet<QString> FailingReads;
    std::chrono::milliseconds StatDelay{0};
};

class FolderWatch : public ::testing::Test {
public: // the table's cases act on the fixture
    void SetUp() override { TypeLibrary().Clear(); }
    void TearDown() override { TypeLibrary().Clear(); }

    QString PathOf(const QString& name) const { return QDir(FDir.path()).filePath(name); }
    // A site file as another instance saves it.
    void PutSite(const QString& name, const QString& siteName, const QString& id,
                 const QString& notes = QString()) const
    {
        TSite s;
        s.Id = id;
        s.Name = siteName;
        s.Notes = notes;
        TWorkspace::WriteSiteFile(&s, PathOf(name));
    }
    void Load()
    {
        QStringList errors;
        FWs.LoadFolder(FDir.path(), &errors);
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
    // What the window would hand the look: every site with a file, as known now.
    TFolderLookInput Input() const
    {
        TFolderLookInput in;
        in.Folder = FWs.Folder();
        for (const auto& c : FWs.Root()->Children()) {
            const auto* s = static_cast<const TSite*>(c.get());
            if (const auto known = FWs.KnownIdentity(s->Id))
                in.Sites.push_back({s->Id, s->FileName, *known, std::nullopt});
        }
        in.Types = FWs.TypesIdentity();
        return in;
    }
    TFolderLook Look() { return TFolderWatch::Look(Input(), FSeam); }
    static void SetTime(const QString& file, qint64 ns)
    {
        const timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        const timespec times[2] = {t, t};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    }

    QTemporaryDir FDir;
    TWorkspace FWs;
    TTestSeam FSeam;
};

// One change each (done after loading A and B), and what a single look reports for it.
struct TLookCase {
    const char* Name;
    std::function<void(FolderWatch&)> Change;
    std::vector<std::pair<TKind, QString>> Expected; // kind and file name, in order
    int Reads;                                       // files read in full
};

TEST_F(FolderWatch, OneLookFindsWhatOthersChanged)
{
    const auto a = [](FolderWatch& t) { return t.PathOf(u"A.lvsite"_s); };
    const std::vector<TLookCase> cases = {
        {"nothing changed", [](FolderWatch&) {}, {}, 0},
        {"content changed",
         [](FolderWatch& t) { t.PutSite(u"A.lvsite"_s, u"A"_s, u"id-a"_s, u"neu"_s); },
         {{TKind::Changed, u"A.lvsite"_s}},
         1},
        {"written again with the same content: hashed, not read",
         [&](FolderWatch& t) {
             const auto known = t.FWs.KnownIdentity(u"id-a"_s);
             QFile f(a(t));
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             const QByteArray bytes = f.readAll();
             f.close();
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(bytes);
             f.close();
             SetTime(a(t), known->ModifiedNs + 1000000000);
         },
         {{TKind::SameContent, u"A.lvsite"_s}},
         0},
        // Size and time are trusted between looks (one stat per file is all a look may cost):
        // other bytes under the same stat stay unseen here. The save hashes the file before it
        // writes, so they are never overwritten unseen.
        {"other bytes under the same size and time: not seen",
         [&](FolderWatch& t) {
             const auto known = t.FWs.KnownIdentity(u"id-a"_s);
             QFile f(a(t));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(known->Size / 2);
             char c = 0;
             f.getChar(&c);
             f.seek(known->Size / 2);
             f.putChar(static_cast<char>(~c));
             f.close();
             SetTime(a(t), known->ModifiedNs);
         },
         {},
         0},
        {"new site file",
         [](FolderWatch& t) { t.PutSite(u"C.lvsite"_s, u"C"_s, u"id-c"_s); },
         {{TKind::Added, u"C.lvsite"_s}},
         1},
        {"site file removed",
         [&](FolderWatch& t) { QFile::remove(a(t)); },
         {{TKind::Removed, u"A.lvsite"_s}},
         0},
        {"renamed elsewhere: followed by id",
         [&](FolderWatch& t) { QFile::rename(a(t), t.PathOf(u"Anders.lvsite"_s)); },
         {{TKind::Renamed, u"Anders.lvsite"_s}},
         1},
        {"saved elsewhere under a new name, the old file still there: wait",
         [&](FolderWatch& t) { QFile::copy(a(t), t.PathOf(u"Anders.lvsite"_s)); },
         {},
         1},
        {"lock, temporary and other files are passed over",
         [&](FolderWatch& t) {
             for (const QString& name :
                  {u".~A.lvsite.save.lock"_s, u".~A.lvsite.lock"_s, u"A.lvsite.pc-17.tmp"_s,
                   u"A.lvsite.bak"_s, u"Notizen.txt"_s, u".~X.lvsite"_s})
                 QFile::copy(a(t), t.PathOf(name));
         },
         {},
         0},
        {"changed to something that is no site: unreadable, not removed",
         [&](FolderWatch& t) {
             QFile f(a(t));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("halb geschrieben");
         },
         {{TKind::Unreadable, u"A.lvsite"_s}},
         1},
        {"removed while a new file cannot be read (it may be its new name): wait",
         [&](FolderWatch& t) {
             QFile::rename(a(t), t.PathOf(u"Anders.lvsite"_s));
             t.FSeam.FailingReads.insert(u"Anders.lvsite"_s);
         },
         {{TKind::Unreadable, u"Anders.lvsite"_s}},
         1},
    };
    for (const TLookCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FDir.remove();
        ASSERT_TRUE(QDir().mkpath(FDir.path()));
        FSeam.FailingReads.clear();
        TypeLibrary().Clear();
        PutSite(u"A.lvsite"_s, u"A"_s, u"id-a"_s, u"alt"_s);
        PutSite(u"B.lvsite"_s, u"B"_s, u"id-b"_s);
        Load();
        c.Change(*this);
        const TFolderLook look = Look();
        EXPECT_TRUE(look.Complete);
        std::vector<std::pair<TKind, QString>> found;
        for (const TSiteChange& s : look.Sites)
            found.emplace_back(s.Kind, QFileInfo(s.FileName).fileName());
        EXPECT_EQ(found, c.Expected);
        EXPECT_EQ(look.Reads, c.Reads);
        EXPECT_EQ(look.Stats, 2 + (QFile::exists(PathOf(TWorkspace::kTypesFileName)) ? 1 : 0) -
                                  (QFile::exists(a(*this)) ? 0 : 1))
            << "one stat per file";
        for (const TSiteChange& s : look.Sites) {
            if (s.Kind == TKind::Changed || s.Kind == TKind::Renamed || s.Kind == TKind::Removed) {
                EXPECT_EQ(s.SiteId, u"id-a"_s);
            }
            if (s.Kind == TKind::Renamed) {
                EXPECT_EQ(s.OldFileName, a(*this));
            }
            if (s.Kind == TKind::Changed) {
                ASSERT_TRUE(s.Read && s.Read->Site);
                EXPECT_EQ(s.Read->Site->Notes, u"neu"_s);
                EXPECT_EQ(s.Identity, *ReadFileIdentity(s.FileName));
            }
        }
    }
}

TEST_F(FolderWatch, AReadThatFailsIsTriedAgainAndTakenInOnceItWorks)
{
    PutSite(u"A.lvsite"_s, u"A"_s, u"id-a"_s);
    Load();
    ASSERT_TRUE(QFile::rename(PathOf(u"A.lvsite"_s), PathOf(u"Anders.lvsite"_s)));
    FSeam.FailingReads.insert(u"Anders.lvsite"_s);
    TFolderLook look = Look();
    ASSERT_EQ(look.Sites.size(), 1u);
    EXPECT_EQ(look.Sites[0].Kind, TKind::Unreadable);
    EXPECT_EQ(look.Sites[0].Error, u"gesperrt"_s);

    FSeam.FailingReads.clear();
    look = Look();
    ASSERT_EQ(look.Sites.size(), 1u);
    EXPECT_EQ(look.Sites[0].Kind, TKind::Renamed);

    // Taken in, the next look finds nothing: the site keeps its place, id and new identity.
    TSite* old = FWs.FindSite(u"id-a"_s);
    TSite* now = FWs.ReplaceSite(old, std::move(*look.Sites[0].Read));
    now->FileName = PathOf(u"Anders.lvsite"_s);
    EXPECT_EQ(FWs.Root()->Child(0), now);
    EXPECT_EQ(now->Id, u"id-a"_s);
    EXPECT_TRUE(Look().Sites.empty());
}

TEST_F(FolderWatch, SitesTakenInAreNotReportedAgain)
{
    PutSite(u"A.lvsite"_s, u"A"_s, u"id-a"_s);
    PutSite(u"M.lvsite"_s, u"M"_s, u"id-m"_s);
    Load();
    PutSite(u"A.lvsite"_s, u"A"_s, u"id-a"_s, u"neu"_s);
    PutSite(u"H.lvsite"_s, u"H"_s, u"id-h"_s);
    TFolderLook look = Look();
    ASSERT_EQ(look.Sites.size(), 2u);
    TSite* replaced = FWs.ReplaceSite(FWs.FindSite(u"id-a"_s), std::move(*look.Sites[0].Read));
    EXPECT_EQ(replaced->Notes, u"neu"_s);
    EXPECT_FALSE(replaced->Modified);
    ASSERT_NE(FWs.Base(u"id-a"_s), nullptr);
    EXPECT_EQ(FWs.Base(u"id-a"_s)->Site()->Notes, u"neu"_s);
    TSite* added = FWs.AddReadSite(std::move(*look.Sites[1].Read));
    EXPECT_EQ(FWs.Root()->IndexOf(added), 1) << "sorted by name among the others";
    EXPECT_TRUE(Look().Sites.empty());

    // Content a look found and the window left alone is no news while its stat stays.
    PutSite(u"M.lvsite"_s, u"M"_s, u"id-m"_s, u"anders"_s);
    look = Look();
    ASSERT_EQ(look.Sites.size(), 1u);
    TFolderLookInput in = Input();
    for (TWatchedSite& s : in.Sites)
        if (s.Id == u"id-m"_s)
            s.Seen = look.Sites[0].Identity;
    look = TFolderWatch::Look(in, FSeam);
    EXPECT_TRUE(look.Sites.empty());
    EXPECT_EQ(look.Hashes, 0);

    FWs.ForgetSite(FWs.FindSite(u"id-m"_s));
    EXPECT_EQ(FWs.Root()->ChildCount(), 2);
    EXPECT_TRUE(QFile::exists(PathOf(u"M.lvsite"_s))) << "forgetting touches no file";
}

TEST_F(FolderWatch, TheLibraryChangedElsewhereIsReadAndMerged)
{
    auto type = [](const QString& id, const QString& name, int ports) {
        auto t = std::make_unique<TDeviceType>();
        t->Id = id;
        t->Name = name;
        t->Kind = pkCopper;
        t->PortCount = ports;
        return t;
    };
    TypeLibrary().Add(type(u"t1"_s, u"Hier"_s, 24));
    SaveToFile(TypeLibrary(), PathOf(TWorkspace::kTypesFileName));
    TypeLibrary().Clear();
    Load();
    EXPECT_TRUE(Look().Types == nullptr);

    // Another instance adds a type and changes the one there.
    TTypeLibrary theirs;
    theirs.Add(type(u"t1"_s, u"Hier"_s, 48));
    theirs.Add(type(u"t2"_s, u"Dort"_s, 8));
    SaveToFile(theirs, PathOf(TWorkspace::kTypesFileName));
    const TFolderLook look = Look();
    ASSERT_NE(look.Types, nullptr);
    EXPECT_EQ(look.Types->Count(), 2);

    const QStringList came = FWs.MergeTypesFrom(*look.Types, look.TypesIdentity);
    EXPECT_EQ(QSet<QString>(came.begin(), came.end()), (QSet<QString>{u"t1"_s, u"t2"_s}));
    ASSERT_NE(TypeLibrary().Find(u"t2"_s), nullptr);
    EXPECT_EQ(TypeLibrary().Find(u"t1"_s)->PortCount, 48);
    EXPECT_FALSE(TypeLibrary().Modified) << "what came from the file is saved there";
    EXPECT_TRUE(Look().Types == nullptr) << "taken in: no news any more";

    // A library that does not read is tried again, never taken as empty.
    QFile f(PathOf(TWorkspace::kTypesFileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("kaputt");
    f.close();
    const TFolderLook broken = Look();
    EXPECT_EQ(broken.Types, nullptr);
    EXPECT_FALSE(broken.TypesError.isEmpty());
    EXPECT_EQ(TypeLibrary().Count(), 2);
}

// A share that answers each stat late: the look stops at its time limit, reports nothing as
// removed (it has not seen everything) and, run on its own thread, never holds up the caller.
TEST_F(FolderWatch, ASlowShareIsCutShortByTheTimeLimit)
{
    for (int i = 0; i < 40; ++i)
        PutSite(u"S%1.lvsite"_s.arg(i, 2, 10, QChar(u'0')), u"S%1"_s.arg(i), u"id-%1"_s.arg(i));
    Load();
    QFile::remove(PathOf(u"S39.lvsite"_s));
    PutSite(u"S00.lvsite"_s, u"S00"_s, u"id-0"_s, u"neu"_s);

    auto seam = std::make_shared<TTestSeam>();
    seam->StatDelay = std::chrono::milliseconds(5);
    TFolderLookInput in = Input();
    in.Limit = std::chrono::milliseconds(40);
    TFolderWatch watch(seam);
    const auto started = std::chrono::steady_clock::now();
    QFuture<TFolderLook> future = watch.Start(in);
    const auto returned = std::chrono::steady_clock::now() - started;
    EXPECT_LT(returned, std::chrono::milliseconds(40)) << "the caller never waits for the look";
    EXPECT_TRUE(watch.Running());
    future.waitForFinished();
    EXPECT_FALSE(watch.Running());
    const TFolderLook look = future.result();
    EXPECT_FALSE(look.Complete);
    EXPECT_LT(look.Stats, 39);
    EXPECT_GT(look.Stats, 0);
    for (const TSiteChange& c : look.Sites)
        EXPECT_NE(c.Kind, TKind::Removed);

    // Without the limit the same look sees it all.
    in.Limit = std::chrono::minutes(1);
    const TFolderLook full = TFolderWatch::Look(in, *seam);
    EXPECT_TRUE(full.Complete);
    std::vector<std::pair<TKind, QString>> found;
    for (const TSiteChange& c : full.Sites)
        found.emplace_back(c.Kind, c.SiteId);
    EXPECT_EQ(found, (std::vector<std::pair<TKind, QString>>{{TKind::Changed, u"id-0"_s},
                                                             {TKind::Removed, u"id-39"_s}}));
}

} // namespace
