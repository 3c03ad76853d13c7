// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: settings file, default data folder, version-1 takeover, sample site, F1, shutdown.
#include "fixture.h"

#include "storage/inifile.h"
#include "tests/common/testpaths.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Checks what the main window does between construction and release, seen from outside: site tree,
// window title, editor texts, recorded prompts and the files left on disk. Tests that need a
// settings file, an old document or site files put them in place first, because Start() is what
// reads them. The fixture's FForm holds the window, and resetting it stands for shutdown. The skin
// and the type library are reached through free functions, not through the window, so they are
// shared state that one start could leave behind for the next.
QString V1Fixture()
{
    return TestDataPath(u"files/lanivo-v1.json"_s);
}

TEST_F(MainWindowTest, FirstStartWithAnEmptyFolderShowsTheUnsavedSampleSite)
{
    TMainForm& f = Start();
    EXPECT_TRUE(FPrompts.Calls.empty());
    EXPECT_EQ(f.Workspace().Folder(), DefaultFolder());
    // Needed on its own: QDir::isEmpty() below is also true for a folder that does not exist.
    EXPECT_TRUE(QFileInfo(DefaultFolder()).isDir());
    // ASSERT rather than EXPECT, since Site(0) is dereferenced right after and must exist.
    ASSERT_EQ(f.Workspace().Root()->ChildCount(), 1);
    EXPECT_EQ(Site(0)->Name, u"Hauptsitz"_s);
    EXPECT_TRUE(Site(0)->Modified);
    EXPECT_TRUE(Site(0)->FileName.isEmpty());
    EXPECT_TRUE(QDir(DefaultFolder()).isEmpty()); // not saved at start

    EXPECT_EQ(f.windowTitle(), u"Rangiro – Netzwerk-Dokumentation *"_s);
    EXPECT_EQ(f.StatusLabel()->text(),
              u"Datenordner: "_s + DefaultFolder() +
                  u"   |   1 Standort(e)   |   1 mit ungespeicherten Änderungen"_s);
    EXPECT_EQ(f.Current(), Site(0)); // the first site is selected
    EXPECT_EQ(CurrentItemText(), u"Hauptsitz [HS] *"_s);
    EXPECT_EQ(f.EditorTitle()->text(), u"Standort: Hauptsitz"_s);
    EXPECT_TRUE(f.Info()->text().startsWith(
        u"Datei: (noch nicht gespeichert)   – ungespeicherte Änderungen\n\nInhalt:\n"_s));

    // A new installation starts dark with green accents and records the folder.
    EXPECT_EQ(CurrentSkin(), skDark);
    const TIniFile ini(SettingsFile());
    EXPECT_EQ(ini.ReadString(u"Allgemein"_s, u"Datenordner"_s, {}), DefaultFolder());
    // The fallback text comes back only if the key is absent, so this shows that the dark skin is
    // in use without having been written to the file.
    EXPECT_EQ(ini.ReadString(u"Darstellung"_s, u"Skin"_s, u"(fehlt)"_s), u"(fehlt)"_s);
}

// The site comes from a file, so nothing is unsaved and the title has no " *". The older folder is
// also recorded in the settings, just as the default one would be.
TEST_F(MainWindowTest, OnlyTheOlderFolderExistingMakesItTheDataFolder)
{
    const QString old = Home(u"Documents/Lanivo/Standorte"_s);
    PutSite(old, u"Altbau"_s);
    TMainForm& f = Start();
    EXPECT_EQ(f.Workspace().Folder(), old);
    ASSERT_EQ(f.Workspace().Root()->ChildCount(), 1);
    EXPECT_EQ(Site(0)->Name, u"Altbau"_s);
    EXPECT_EQ(f.windowTitle(), u"Rangiro – Netzwerk-Dokumentation"_s);
    EXPECT_EQ(TIniFile(SettingsFile()).ReadString(u"Allgemein"_s, u"Datenordner"_s, {}), old);
}

TEST_F(MainWindowTest, VersionOneDocumentationIsTakenOverAndSavedAtOnce)
{
    ASSERT_TRUE(QDir().mkpath(Home(u"Documents/Lanivo"_s)));
    // QFile::copy() does not create folders, hence the mkpath() before it.
    ASSERT_TRUE(QFile::copy(V1Fixture(), Paths().V1File()));
    TMainForm& f = Start();
    ASSERT_EQ(f.Workspace().Root()->ChildCount(), 1);
    TSite* s = Site(0);
    EXPECT_EQ(s->Name, u"Standort (übernommen)"_s);
    EXPECT_FALSE(s->Modified);
    EXPECT_TRUE(QFileInfo(s->FileName).isFile());
    EXPECT_EQ(QFileInfo(s->FileName).absolutePath(), DefaultFolder());
    // Comparing the whole list also proves that the takeover shows exactly one message.
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"Die bisherige Dokumentation wurde als Standort \"Standort "
                          u"(übernommen)\" übernommen.\nDatei: "_s +
                          s->FileName});
    EXPECT_EQ(f.windowTitle(), u"Rangiro – Netzwerk-Dokumentation"_s);
}

// The takeover serves as the probe here: it runs for the default folder but not for another one,
// as AnotherFolderIgnoresVersionOneAndGetsTheSample shows.
TEST_F(MainWindowTest, FolderDifferingOnlyInLetterCaseCountsAsTheDefaultFolder)
{
    ASSERT_TRUE(QDir().mkpath(Home(u"Documents/Lanivo"_s)));
    ASSERT_TRUE(QFile::copy(V1Fixture(), Paths().V1File()));
    WriteSettings("[Allgemein]\nDatenordner=" + Home(u"Documents/RANGIRO/standorte"_s).toUtf8() +
                  "\n");
    TMainForm& f = Start();
    ASSERT_EQ(f.Workspace().Root()->ChildCount(), 1);
    EXPECT_EQ(Site(0)->Name, u"Standort (übernommen)"_s);
}

TEST_F(MainWindowTest, EmptyFolderValueMeansTheDefaultFolder)
{
    // The value consists of two blanks, so blanks alone must count as empty too.
    WriteSettings("[Allgemein]\nDatenordner=  \n");
    EXPECT_EQ(Start().Workspace().Folder(), DefaultFolder());
}

TEST_F(MainWindowTest, AnotherFolderIgnoresVersionOneAndGetsTheSample)
{
    ASSERT_TRUE(QDir().mkpath(Home(u"Documents/Lanivo"_s)));
    ASSERT_TRUE(QFile::copy(V1Fixture(), Paths().V1File()));
    const QString other = Home(u"woanders/gibt es noch nicht"_s);
    WriteSettings("[Allgemein]\nDatenordner=" + other.toUtf8() + "\n");
    TMainForm& f = Start();
    EXPECT_TRUE(FPrompts.Calls.empty());
    EXPECT_TRUE(QFileInfo(other).isDir()); // a missing folder is created
    ASSERT_EQ(f.Workspace().Root()->ChildCount(), 1);
    EXPECT_EQ(Site(0)->Name, u"Hauptsitz"_s);
    EXPECT_TRUE(f.windowTitle().endsWith(u" *"_s));
}

// The file is valid JSON but holds no project. After the failure no sample site is added either,
// so the tree stays empty and the editor shows its hint for a start without sites.
TEST_F(MainWindowTest, FailedTakeoverIsReportedAndTheStartGoesOn)
{
    WriteFile(Paths().V1File(), "{\"version\": 1, \"kein\": \"Projekt\"}");
    TMainForm& f = Start();
    ASSERT_EQ(FPrompts.Messages().size(), 1);
    EXPECT_TRUE(FPrompts.Messages()[0].startsWith(u"Übernahme der alten Daten fehlgeschlagen: "_s))
        << FPrompts.Messages()[0].toStdString();
    EXPECT_EQ(f.Workspace().Root()->ChildCount(), 0);
    EXPECT_EQ(f.EditorTitle()->text(), u"Kein Element ausgewählt"_s);
    EXPECT_EQ(f.Info()->text(),
              u"Legen Sie mit \"+ Standort\" einen Standort an. Anschließend Gebäude, Etagen, "
              u"Räume, Netzwerkschränke und Patchpanels hinzufügen.\n\nDatenordner: "_s +
                  DefaultFolder());
}

TEST_F(MainWindowTest, BrokenSiteFilesAreListedInOneMessage)
{
    PutSite(DefaultFolder(), u"Gut"_s);
    WriteFile(QDir(DefaultFolder()).filePath(u"kaputt.lvsite"_s), "kein ZIP");
    WriteFile(QDir(DefaultFolder()).filePath(u"leer.lvsite"_s), "");
    TMainForm& f = Start();
    ASSERT_EQ(FPrompts.Messages().size(), 1);
    const QString m = FPrompts.Messages()[0];
    EXPECT_TRUE(m.startsWith(u"Folgende Dateien konnten nicht geladen werden:\nkaputt.lvsite: "_s))
        << m.toStdString();
    EXPECT_TRUE(m.contains(u"\nleer.lvsite: "_s)) << m.toStdString();
    EXPECT_TRUE(m.endsWith(u'\n'));
    // One line break ends the heading and one ends each file's entry: 1 + 2 = 3. A reason
    // containing a line break of its own would fail here.
    EXPECT_EQ(m.count(u'\n'), 3);
    ASSERT_EQ(f.Workspace().Root()->ChildCount(), 1); // no sample: a site did load
    EXPECT_EQ(Site(0)->Name, u"Gut"_s);
}

TEST_F(MainWindowTest, SettingsFolderThatCannotBeCreatedIsNoReasonToComplain)
{
    // A plain file with the folder's name keeps the folder from being created.
    WriteFile(Home(u".config"_s), "eine Datei, wo der Ordner hingehört");
    TMainForm& f = Start();
    EXPECT_TRUE(FPrompts.Calls.empty());
    EXPECT_EQ(f.Workspace().Root()->ChildCount(), 1);
    // The skin must still change for the running window, again without a prompt.
    f.SetSkin(0);
    EXPECT_EQ(CurrentSkin(), skLight);
    EXPECT_TRUE(FPrompts.Calls.empty());
}

TEST_F(MainWindowTest, SkinFromTheSettingsFile)
{
    // Blanks around the name and letter case do not matter. An unknown name gives the light skin,
    // while a missing key gives the dark one. Neighbouring cases expect different skins, so one
    // left over from the previous round cannot pass.
    const std::pair<const char*, TAppSkin> cases[] = {
        {"Skin= dunkel-orange \n", skDarkOrange},
        {"Skin=Dunkel-Blau\n", skDarkBlue},
        {"Skin=Dark\n", skLight},
        {"", skDark},
    };
    for (const auto& [line, skin] : cases) {
        WriteSettings("[Darstellung]\n" + QByteArray(line));
        TMainForm& f = Start();
        EXPECT_EQ(CurrentSkin(), skin) << line;
        // The enum value is the index into SkinItems(), so both must keep the same order.
        EXPECT_TRUE(f.SkinItems()[static_cast<size_t>(skin)]->isChecked()) << line;
        // Releases the window before the next round starts another; f dangles from here on.
        FForm.reset();
    }
}

TEST_F(MainWindowTest, F1WithoutModifiersOpensTheAboutWindow)
{
    TMainForm& f = Start();
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // Presses a key and returns the caption of the modal window it opened, which is closed.
    const auto press = [&f](Qt::KeyboardModifiers m, Qt::Key key) {
        QString seen;
        // Queued before the key press because a modal window keeps keyClick() from returning until
        // it is closed. The timer fires inside that window's own event loop and closes it.
        QTimer::singleShot(0, [&seen] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                seen = w->windowTitle();
                w->close();
            }
        });
        QTest::keyClick(f.Tree(), key, m);
        // If no window opened, the timer may still be pending. It has to run now, while seen,
        // which it captures by reference, still exists.
        QCoreApplication::processEvents();
        return seen;
    };
    EXPECT_EQ(press(Qt::NoModifier, Qt::Key_F1), u"Über Rangiro"_s);
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::MetaModifier})
        EXPECT_EQ(press(m, Qt::Key_F1), QString()) << m;
    EXPECT_EQ(press(Qt::NoModifier, Qt::Key_F2), QString());
}

TEST_F(MainWindowTest, SystemInfoCountsSitesDevicesAndTypes)
{
    TMainForm& f = Start();
    TDocNode* building = Site(0)->Child(0);
    auto floor = std::make_unique<TFloor>();
    auto room = std::make_unique<TRoom>();
    auto rack = std::make_unique<TRack>();
    for (int i = 0; i < 3; ++i)
        rack->AddChild(std::make_unique<TPatchPanel>());
    // Built from the inside out: each std::move() leaves its pointer null, so children have to be
    // added before their parent is handed on.
    room->AddChild(std::move(rack));
    floor->AddChild(std::move(room));
    building->AddChild(std::move(floor));
    // Counted after the three panels were added, so it includes them and any the sample site
    // brings along.
    int devicesBefore = 0;
    ForEachNode(f.Workspace().Root(),
                [&](TDocNode* n) { devicesBefore += n->NodeType() == ntPanel; });
    auto t = std::make_unique<TDeviceType>();
    t->Name = u"Typ"_s;
    TypeLibrary().Add(std::move(t));
    // arg() applies to the second literal only, so a "%1" in the folder path would stay untouched.
    // The single device type assumes a library that was empty before.
    EXPECT_EQ(f.SystemInfoText(),
              u"Datenordner   : "_s + DefaultFolder() +
                  u"\nInhalt        : 1 Standort(e), %1 Patchpanels/Geräte, 1 Gerätetyp(en)"_s.arg(
                      devicesBefore));
    // The expected text uses the same count, so this makes sure that it is not trivially zero.
    EXPECT_GE(devicesBefore, 3);
}

// The library outlives the window object, so it must be emptied on release; otherwise types would
// carry over into the next start.
TEST_F(MainWindowTest, ClosingTheWindowReleasesTheTypeLibrary)
{
    Start();
    TypeLibrary().Add(std::make_unique<TDeviceType>());
    FForm.reset();
    EXPECT_EQ(TypeLibrary().Count(), 0);
}

} // namespace
