// SPDX-License-Identifier: GPL-3.0-or-later
// Every step of every save failing in turn: the previous file stays byte for byte, no ".tmp" is
// left, the error is German and what was to be saved stays marked as changed.
#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/inifile.h"
#include "storage/safefile.h"
#include "storage/workspace.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const struct {
    TFileStep Step;
    const char* Name;
} kSteps[] = {
    {TFileStep::Open, "open"},
    {TFileStep::Write, "write"},
    {TFileStep::Sync, "fsync"},
    {TFileStep::Rename, "rename"},
    {TFileStep::FolderSync, "folder sync"},
};

const struct {
    int Error;
    QString Reason;
} kErrors[] = {
    {ENOSPC, u"Der Datenträger ist voll."_s},
    {EIO, u"Ein- oder Ausgabefehler des Datenträgers."_s},
    {EACCES, u"Keine Berechtigung."_s},
};

// Bytes that do not compress, so that the file is written in several pieces.
QByteArray Noise(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = static_cast<char>(gen.bounded(256));
    return b;
}

QStringList TmpFiles(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {u"*.tmp"_s}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// One save as the program does it, with what must hold after it failed.
struct TSaveCase {
    std::function<void()> Change;       // makes the next save necessary
    std::function<void()> Save;         // throws TError when a step fails
    std::function<bool()> StillChanged; // the changes are still marked as unsaved
    QString Target;                     // the file the save replaces
    QString NewContentProbe;            // text in the new file only (checked after rename)
};

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        TypeLibrary().Clear();
        FFolder = FTmp.filePath(u"Daten"_s);
        QDir().mkpath(FFolder);
        FWs.SetFolder(FFolder);
    }
    void TearDown() override
    {
        ArmFileFault(std::nullopt);
        TypeLibrary().Clear();
    }

    // Counts the steps of one successful save, then fails each of them in turn with each error.
    void ForEveryFault(const TSaveCase& c)
    {
        c.Change();
        ArmFileFault(std::nullopt);
        c.Save();
        int counts[std::size(kSteps)];
        for (size_t i = 0; i < std::size(kSteps); ++i) {
            counts[i] = FileStepCount(kSteps[i].Step);
            ASSERT_GE(counts[i], 1) << kSteps[i].Name;
        }
        ASSERT_GE(counts[1], 3) << "a large file is written in several pieces";

        int runs = 0;
        for (size_t i = 0; i < std::size(kSteps); ++i) {
            for (int n = 1; n <= counts[i]; ++n) {
                for (const auto& e : kErrors) {
                    SCOPED_TRACE(testing::Message()
                                 << kSteps[i].Name << " #" << n << " errno " << e.Error);
                    const QByteArray before = ReadAll(c.Target);
                    c.Change();
                    ArmFileFault(TFileFault{kSteps[i].Step, n, e.Error});
                    QString message;
                    try {
                        c.Save();
                    } catch (const TError& err) {
                        message = err.Message();
                    }
                    ArmFileFault(std::nullopt);
                    const QString name = QFileInfo(c.Target).fileName();
                    if (kSteps[i].Step == TFileStep::FolderSync) {
                        // Past the rename: the new content is whole, but not known to be safe.
                        EXPECT_EQ(message, u"\"%1\" wurde geschrieben, ist aber nicht sicher auf "
                                           u"dem Datenträger: %2"_s.arg(name, e.Reason));
                        EXPECT_TRUE(ReadAll(c.Target).contains(c.NewContentProbe.toUtf8()) ||
                                    c.NewContentProbe.isEmpty());
                    } else {
                        EXPECT_EQ(message, u"\"%1\" kann nicht gespeichert werden: %2"_s.arg(
                                               name, e.Reason));
                        EXPECT_EQ(ReadAll(c.Target), before) << "the previous file is untouched";
                    }
                    EXPECT_EQ(TmpFiles(FTmp.path()), QStringList());
                    EXPECT_TRUE(c.StillChanged());
                    ++runs;
                }
            }
        }
        // And once more without a fault: the save goes through.
        c.Change();
        c.Save();
        EXPECT_FALSE(c.StillChanged());
        EXPECT_GT(runs, 20);
    }

    QTemporaryDir FTmp;
    QString FFolder;
    TWorkspace FWs;
};

} // namespace

TEST_F(SaveFaults, SaveSite)
{
    auto site = std::make_unique<TSite>();
    site->Name = u"Zentrale"_s;
    auto* floor =
        site->AddChild(std::make_unique<TBuilding>())->AddChild(std::make_unique<TFloor>());
    floor->SetPlan(Noise(3 << 20), u".png"_s);
    TSite* s = FWs.AddSite(std::move(site));
    FWs.SaveSite(s);
    int edits = 0;
    ForEveryFault({[&] {
                       s->Notes = u"Stand %1"_s.arg(++edits);
                       s->Modified = true;
                   },
                   [&] { FWs.SaveSite(s); }, [&] { return s->Modified; }, s->FileName, QString()});
    EXPECT_EQ(TWorkspace::LoadSiteFile(s->FileName)->Notes, u"Stand %1"_s.arg(edits));
}

TEST_F(SaveFaults, SaveSiteUnderANewName)
{
    auto site = std::make_unique<TSite>();
    site->Name = u"Alt"_s;
    site->AddChild(std::make_unique<TBuilding>())
        ->AddChild(std::make_unique<TFloor>())
        ->SetPlan(Noise(3 << 20), u".png"_s);
    TSite* s = FWs.AddSite(std::move(site));
    FWs.SaveSite(s);
    const QString old = s->FileName;
    const QByteArray oldBytes = ReadAll(old);
    s->Name = u"Neu"_s;
    const QString renamed = FWs.SiteFileFor(s);
    for (const auto& step : kSteps) {
        if (step.Step == TFileStep::FolderSync)
            continue; // past the rename
        SCOPED_TRACE(step.Name);
        s->Modified = true;
        ArmFileFault(TFileFault{step.Step, 1, ENOSPC});
        EXPECT_THROW(FWs.SaveSite(s), TError);
        ArmFileFault(std::nullopt);
        EXPECT_EQ(ReadAll(old), oldBytes) << "the file under the old name stays";
        EXPECT_FALSE(QFileInfo::exists(renamed));
        EXPECT_EQ(s->FileName, old);
        EXPECT_TRUE(s->Modified);
    }
}

TEST_F(SaveFaults, SaveTypes)
{
    auto t = std::make_unique<TDeviceType>();
    t->Name = u"Mit Bild"_s;
    t->SetImage(Noise(3 << 20), u".png"_s);
    TypeLibrary().Add(std::move(t));
    FWs.SaveTypes();
    int edits = 0;
    ForEveryFault({[&] {
                       TypeLibrary().Items()[0]->Notes = u"Stand %1"_s.arg(++edits);
                       TypeLibrary().Modified = true;
                   },
                   [&] { FWs.SaveTypes(); }, [] { return TypeLibrary().Modified; }, FWs.TypesFile(),
                   QString()});
}

TEST_F(SaveFaults, SiteExport)
{
    TSite s;
    s.Name = u"Zentrale"_s;
    s.Modified = true;
    s.AddChild(std::make_unique<TBuilding>())
        ->AddChild(std::make_unique<TFloor>())
        ->SetPlan(Noise(3 << 20), u".png"_s);
    const QString target = FTmp.filePath(u"Weitergabe/Zentrale für Anna.lvsite"_s);
    int edits = 0;
    ForEveryFault({[&] {
                       s.Notes = u"Stand %1"_s.arg(++edits);
                       s.Modified = true;
                   },
                   [&] {
                       TWorkspace::WriteSiteFile(&s, target);
                       s.Modified = false; // stands for "exported"; the export itself keeps it
                   },
                   [&] { return s.Modified; }, target, QString()});
}

TEST_F(SaveFaults, SettingsSave)
{
    const QString file = FTmp.filePath(u"config/Rangiro/Rangiro.ini"_s);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Large enough to need several writes; hand-written sections must survive every failure.
    QByteArray text = "[Hersteller]\nName=Von Hand, mit Komma\n[Notizen]\n";
    for (int i = 0; i < 40000; ++i)
        text += "Zeile" + QByteArray::number(i) + "=" + QByteArray(60, 'x') + "\n";
    WriteAll(file, text);
    bool pending = false;
    int edits = 0;
    ForEveryFault({[&] { pending = true; },
                   [&] {
                       TIniFile ini(file);
                       ini.WriteString(u"Darstellung"_s, u"Skin"_s, u"Dunkel %1"_s.arg(++edits));
                       ini.UpdateFile();
                       pending = false;
                   },
                   [&] { return pending; }, file, u"Dunkel"_s});
    EXPECT_EQ(TIniFile(file).ReadString(u"Hersteller"_s, u"Name"_s, {}), u"Von Hand, mit Komma"_s);
}

// What a user meets without any seam.
TEST_F(SaveFaults, DataFolderDeletedWhileRunningIsCreatedAgain)
{
    auto site = std::make_unique<TSite>();
    site->Name = u"Zentrale"_s;
    TSite* s = FWs.AddSite(std::move(site));
    FWs.SaveSite(s);
    ASSERT_TRUE(QDir(FFolder).removeRecursively());
    s->Notes = u"danach"_s;
    s->Modified = true;
    FWs.SaveSite(s);
    EXPECT_FALSE(s->Modified);
    EXPECT_EQ(TWorkspace::LoadSiteFile(s->FileName)->Notes, u"danach"_s);
}

TEST_F(SaveFaults, TargetNameTakenByAFolder)
{
    auto site = std::make_unique<TSite>();
    site->Name = u"Zentrale"_s;
    TSite* s = FWs.AddSite(std::move(site));
    FWs.SaveSite(s);
    // Someone replaced the site's file with a folder of the same name.
    ASSERT_TRUE(QFile::remove(s->FileName));
    ASSERT_TRUE(QDir().mkpath(s->FileName + u"/Inhalt"_s));
    s->Modified = true;
    try {
        FWs.SaveSite(s);
        ADD_FAILURE() << "saved over a folder";
    } catch (const TError& e) {
        EXPECT_EQ(e.Message(), u"\"Zentrale.lvsite\" kann nicht gespeichert werden: An dieser "
                               u"Stelle liegt ein Ordner."_s);
    }
    EXPECT_TRUE(s->Modified);
    EXPECT_TRUE(QFileInfo::exists(s->FileName + u"/Inhalt"_s)) << "the folder is left alone";
    EXPECT_EQ(TmpFiles(FFolder), QStringList());

    // A new site of that name goes to the next free file name instead.
    auto other = std::make_unique<TSite>();
    other->Name = u"Zentrale"_s;
    TSite* o = FWs.AddSite(std::move(other));
    FWs.SaveSite(o);
    EXPECT_EQ(QFileInfo(o->FileName).fileName(), u"Zentrale (2).lvsite"_s);
}

TEST_F(SaveFaults, ReadOnlyDataFolder)
{
    auto site = std::make_unique<TSite>();
    site->Name = u"Zentrale"_s;
    TSite* s = FWs.AddSite(std::move(site));
    FWs.SaveSite(s);
    const QByteArray before = ReadAll(s->FileName);
    s->Modified = true;
    // Root ignores permission bits; the file system's own refusal is the same call failing.
    const bool root = ::geteuid() == 0;
    if (root)
        ArmFileFault(TFileFault{TFileStep::Open, 1, EROFS});
    else
        ASSERT_TRUE(QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::ExeOwner));
    QString message;
    try {
        FWs.SaveSite(s);
    } catch (const TError& e) {
        message = e.Message();
    }
    ArmFileFault(std::nullopt);
    QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(message,
              u"\"Zentrale.lvsite\" kann nicht gespeichert werden: "_s +
                  (root ? u"Der Datenträger ist schreibgeschützt."_s : u"Keine Berechtigung."_s));
    EXPECT_TRUE(s->Modified);
    EXPECT_EQ(ReadAll(s->FileName), before);
    EXPECT_EQ(TmpFiles(FFolder), QStringList());
}

// A library that could not be read is kept even when moving it aside fails: then nothing is
// written, and the next save tries again.
TEST_F(SaveFaults, UnreadableLibraryIsNeverOverwrittenWhenItCannotBeMovedAside)
{
    QFile::copy(Fixture(u"types-broken-json.lvtypes"_s), FWs.TypesFile());
    const QByteArray before = ReadAll(FWs.TypesFile());
    QStringList errors;
    FWs.LoadFolder(FFolder, &errors);
    ASSERT_EQ(errors.size(), 1);
    TypeLibrary().Add(std::make_unique<TDeviceType>())->Name = u"Neu"_s;
    ArmFileFault(TFileFault{TFileStep::Rename, 1, EIO});
    try {
        FWs.SaveTypes();
        ADD_FAILURE() << "no error";
    } catch (const TError& e) {
        EXPECT_EQ(e.Message(), u"\"Gerätetypen.lvtypes\" kann nicht in \"Gerätetypen.lvtypes."
                               u"beschädigt\" umbenannt werden: Ein- oder Ausgabefehler des "
                               u"Datenträgers."_s);
    }
    ArmFileFault(std::nullopt);
    EXPECT_EQ(ReadAll(FWs.TypesFile()), before);
    EXPECT_TRUE(TypeLibrary().Modified);
    EXPECT_FALSE(FWs.SaveTypes().isEmpty()) << "moved aside on the next try";
    EXPECT_EQ(ReadAll(FWs.TypesFile() + u".beschädigt"_s), before);
}
