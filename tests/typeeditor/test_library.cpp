// SPDX-License-Identifier: GPL-3.0-or-later
// "Aus Bibliothek…": the community library's folder, remembered; the import window's search and
// choice; taking types with their pictures, skipping those already there.
#include "fixture.h"

#include "storage/inifile.h"
#include "storage/typelibraryfile.h"
#include "typeeditor/librarycatalog.h"
#include "typeeditor/libraryimportform.h"
#include "tests/common/testpaths.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <set>

using namespace Qt::StringLiterals;

namespace {

const QString kLibrary = TestDataPath(u"devicetypes");
const QString kBroken = TestDataPath(u"devicetypes-broken");
const QString kPanduitModel = u"Mini-Com Shielded Patch Panel (24 Port, 1RU)"_s;
const QString kArubaModel = u"Aruba 2930F-48G-4SFP+"_s;

std::set<QString> Models(const std::vector<const TTypeDefinition*>& defs)
{
    std::set<QString> out;
    for (const TTypeDefinition* d : defs)
        out.insert(d->Model);
    return out;
}

int ChooseFolderCalls(const TScriptedPrompts& p)
{
    return static_cast<int>(p.Texts(TPromptCall::ChooseFolder).size());
}

} // namespace

class LibraryImportTest : public TypeEditorTest {
protected:
    void SetUp() override
    {
        TypeEditorTest::SetUp();
        FSettings = QDir(FDir.path()).filePath(u"config/Rangiro/Rangiro.ini"_s);
        FCatalog = std::make_unique<TLibraryCatalog>(FSettings);
    }
    void TearDown() override
    {
        FForm.reset();
        FCatalog.reset();
        TypeEditorTest::TearDown();
    }

    TTypesForm& OpenEditor()
    {
        FForm = std::make_unique<TTypesForm>(FWs, FPrompts, nullptr, FCatalog.get());
        FForm->show();
        return *FForm;
    }
    // "Aus Bibliothek…" with the library read; the import window, or nullptr.
    TLibraryImportForm* OpenLibrary()
    {
        Click(u"Aus Bibliothek…"_s);
        FCatalog->WaitForLoad();
        return FForm->ImportForm();
    }
    // Chooses the shown rows of these models.
    static void ChooseModels(TLibraryImportForm& w, const std::set<QString>& models)
    {
        std::vector<int> rows;
        const std::vector<const TTypeDefinition*> shown = w.Shown();
        for (size_t i = 0; i < shown.size(); ++i)
            if (models.count(shown[i]->Model))
                rows.push_back(static_cast<int>(i));
        ASSERT_EQ(rows.size(), models.size());
        w.ChooseRows(rows);
    }
    const TDeviceType* FindType(const QString& name) const
    {
        for (const TDeviceTypePtr& t : TypeLibrary().Items())
            if (t->Name == name)
                return t.get();
        return nullptr;
    }

    QString FSettings;
    std::unique_ptr<TLibraryCatalog> FCatalog;
};

// The folder is asked for once, remembered in the settings file under its own key, and read once
// per session; a new session starts from the remembered folder without asking.
TEST_F(LibraryImportTest, FolderIsChosenOnceAndRemembered)
{
    TIniFile before(FSettings);
    before.WriteString(u"Allgemein"_s, u"Datenordner"_s, FDir.path());
    before.UpdateFile();

    OpenEditor();
    FPrompts.FolderAnswers = {kLibrary};
    TLibraryImportForm* w = OpenLibrary();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(ChooseFolderCalls(FPrompts), 1);
    const TIniFile ini(FSettings);
    EXPECT_EQ(ini.ReadString(u"Allgemein"_s, u"Gerätebibliothek"_s, {}), kLibrary);
    EXPECT_EQ(ini.ReadString(u"Allgemein"_s, u"Datenordner"_s, {}), FDir.path());
    EXPECT_EQ(w->Shown().size(), 9u);
    w->close();

    // Again in this session: neither asked nor read again.
    QSignalSpy started(FCatalog.get(), &TLibraryCatalog::Started);
    const TTypeDefinition* first = &FCatalog->Definitions().front();
    TLibraryImportForm* again = OpenLibrary();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ChooseFolderCalls(FPrompts), 1);
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(&FCatalog->Definitions().front(), first);
    again->close();
    FForm.reset();

    // The next session reads the remembered folder without asking.
    FCatalog = std::make_unique<TLibraryCatalog>(FSettings);
    OpenEditor();
    ASSERT_NE(OpenLibrary(), nullptr);
    EXPECT_EQ(ChooseFolderCalls(FPrompts), 1);
    EXPECT_EQ(FCatalog->Folder(), kLibrary);
    EXPECT_EQ(FForm->ImportForm()->Shown().size(), 9u);
}

// A remembered folder that is gone is asked for again; cancelling opens nothing and keeps the
// setting.
TEST_F(LibraryImportTest, GoneFolderIsAskedForAgainAndCancelOpensNothing)
{
    const QString gone = QDir(FDir.path()).filePath(u"moved-away"_s);
    TIniFile ini(FSettings);
    ini.WriteString(u"Allgemein"_s, u"Gerätebibliothek"_s, gone);
    ini.UpdateFile();

    OpenEditor();
    FPrompts.FolderAnswers = {QString()};
    Click(u"Aus Bibliothek…"_s);
    ASSERT_EQ(FPrompts.Calls.size(), 1u);
    EXPECT_EQ(FPrompts.Calls[0].Kind, TPromptCall::ChooseFolder);
    EXPECT_EQ(FPrompts.Calls[0].Text, u"Ordner der Gerätebibliothek wählen (devicetype-library)"_s);
    EXPECT_EQ(FForm->ImportForm(), nullptr);
    EXPECT_TRUE(FCatalog->Folder().isEmpty());
    EXPECT_EQ(TIniFile(FSettings).ReadString(u"Allgemein"_s, u"Gerätebibliothek"_s, {}), gone);
}

// The list shows manufacturer, model, part number and kind; the search keeps the rows whose
// manufacturer, model or part number hold every word typed, ignoring case, as the user types.
TEST_F(LibraryImportTest, SearchFiltersAsYouType)
{
    OpenEditor();
    FPrompts.FolderAnswers = {kLibrary};
    TLibraryImportForm* w = OpenLibrary();
    ASSERT_NE(w, nullptr);
    QAbstractItemModel* m = w->Table()->model();
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers.mid(0, 4),
              (QStringList{u"Hersteller"_s, u"Modell"_s, u"Teilenummer"_s, u"Geräteart"_s}));
    // Sorted by manufacturer; the skipped definitions (no unit, over 10 HE) are not offered.
    EXPECT_EQ(m->index(0, 0).data().toString(), u"Example"_s);
    EXPECT_EQ(m->index(0, 3).data().toString(), u"Patchpanel LWL"_s);
    EXPECT_EQ(Models(w->Shown()).count(u"Aruba 6410"_s), 0u);

    const struct {
        QString Search;
        std::set<QString> Models;
    } cases[] = {
        {u"panduit"_s, {kPanduitModel}}, // manufacturer
        {u"jl254"_s, {kArubaModel}},     // part number, other case
        {u"EDGEROUTER"_s, {u"EdgeRouter 12"_s}},
        {u"generic  panel"_s,
         {u"Blanking Panel 1U"_s, u"LSH/APC 24-Port Fiber Patch Panel Full Depth"_s,
          u"Cable Management Panel 1U"_s}}, // every word, anywhere
        {u"hpe 2930f"_s, {kArubaModel}},
        {u"9300"_s, {}},
        {u"aruba 6410"_s, {}}, // 12 HE: no type
    };
    for (const auto& c : cases) {
        w->SearchEdit()->clear();
        QTest::keyClicks(w->SearchEdit(), c.Search);
        EXPECT_EQ(Models(w->Shown()), c.Models) << c.Search.toStdString();
        EXPECT_EQ(w->Table()->model()->rowCount(), static_cast<int>(c.Models.size()));
    }
    w->SearchEdit()->clear();
    EXPECT_EQ(w->Shown().size(), 9u);
}

// Two rows chosen: "Übernehmen" adds both with their pictures, selects the first in the editor's
// list, says so, closes the import window; closing the editor saves them.
TEST_F(LibraryImportTest, TakesTwoTypesWithTheirPictures)
{
    AddType(u"PP 24"_s);
    OpenEditor();
    FPrompts.FolderAnswers = {kLibrary};
    TLibraryImportForm* w = OpenLibrary();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->TakeButton()->isEnabled());
    ChooseModels(*w, {kPanduitModel, kArubaModel});
    EXPECT_TRUE(w->TakeButton()->isEnabled());
    EXPECT_EQ(w->StatusLabel()->text(),
              u"9 Gerätetyp(en), 9 angezeigt, 2 ausgewählt. 2 Definition(en) ergeben keinen "
              u"Gerätetyp (Hinweise…)."_s);
    w->TakeButton()->click();

    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"2 Gerätetyp(en) übernommen, 0 übersprungen (schon vorhanden).\n\n"
                          u"Aruba 2930F-48G-4SFP+: ohne Bild – die Bilddatei "
                          u"hpe-aruba-2930f-48g-4sfpp.front.png/.jpg/.jpeg fehlt."_s});
    EXPECT_EQ(FForm->ImportForm() ? FForm->ImportForm()->isVisible() : false, false);
    ASSERT_EQ(TypeLibrary().Count(), 3);
    const TDeviceType* panel = FindType(kPanduitModel);
    const TDeviceType* sw = FindType(kArubaModel);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(panel->Manufacturer, u"Panduit CP24BLY"_s);
    EXPECT_EQ(panel->Kind, pkCopper);
    EXPECT_EQ(panel->PortCount, 24);
    EXPECT_TRUE(panel->HasImage());
    EXPECT_FALSE(panel->ImageWithEars);
    EXPECT_EQ(sw->Manufacturer, u"HPE JL254A"_s);
    EXPECT_EQ(sw->Kind, pkSwitch);
    EXPECT_FALSE(sw->HasImage());
    // The first chosen row (by manufacturer: HPE) is shown.
    EXPECT_EQ(Form().Current(), sw);
    EXPECT_EQ(Form().NameEdit()->text(), kArubaModel);
    EXPECT_EQ(Form().List()->count(), 3);
    EXPECT_TRUE(TypeLibrary().Modified);

    EXPECT_TRUE(CloseWindow());
    EXPECT_TRUE(Form().Changed());
    TTypeLibrary saved;
    LoadFromFile(saved, TypesFile());
    ASSERT_EQ(saved.Count(), 3);
    bool pictureSaved = false;
    for (const TDeviceTypePtr& t : saved.Items())
        if (t->Name == kPanduitModel)
            pictureSaved = t->HasImage() && !t->ImageWithEars;
    EXPECT_TRUE(pictureSaved);
}

// Types already there (same manufacturer and name, A–Z without case) are skipped and counted;
// the same model from another manufacturer is not the same type.
TEST_F(LibraryImportTest, SkipsTypesAlreadyThere)
{
    TDeviceType* present = AddType(u"MINI-COM shielded patch panel (24 port, 1ru)"_s);
    present->Manufacturer = u"panduit cp24bly"_s;
    TDeviceType* otherMaker = AddType(kArubaModel, pkSwitch, 48);
    otherMaker->Manufacturer = u"HPE"_s; // without the part number: another manufacturer text
    OpenEditor();
    FPrompts.FolderAnswers = {kLibrary};
    TLibraryImportForm* w = OpenLibrary();
    ASSERT_NE(w, nullptr);
    ChooseModels(*w, {kPanduitModel, kArubaModel, u"EdgeRouter 12"_s});
    w->TakeButton()->click();

    ASSERT_FALSE(FPrompts.Messages().isEmpty());
    EXPECT_TRUE(FPrompts.Messages().front().startsWith(
        u"2 Gerätetyp(en) übernommen, 1 übersprungen (schon vorhanden)."_s))
        << FPrompts.Messages().front().toStdString();
    EXPECT_EQ(TypeLibrary().Count(), 4);
    EXPECT_NE(FindType(u"EdgeRouter 12"_s), nullptr);

    // Taking the same rows again adds nothing.
    FPrompts.ClearCalls();
    w = OpenLibrary();
    ASSERT_NE(w, nullptr);
    ChooseModels(*w, {kPanduitModel, kArubaModel, u"EdgeRouter 12"_s});
    w->TakeButton()->click();
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"0 Gerätetyp(en) übernommen, 3 übersprungen (schon vorhanden)."_s});
    EXPECT_EQ(TypeLibrary().Count(), 4);
}

// A folder with broken definitions lists the good ones; the others are counted and their
// reasons, naming the files, are shown on request.
TEST_F(LibraryImportTest, FolderWithBrokenDefinitions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QFileInfo& f : QDir(kBroken).entryInfoList(QDir::Files))
        ASSERT_TRUE(QFile::copy(f.filePath(), QDir(dir.path()).filePath(f.fileName())));
    ASSERT_TRUE(QFile::copy(kLibrary + u"/device-types/Panduit/CP24BLY.yaml"_s,
                            QDir(dir.path()).filePath(u"CP24BLY.yaml"_s)));
    const int broken = static_cast<int>(QDir(kBroken).entryList(QDir::Files).size());
    ASSERT_GE(broken, 5);

    OpenEditor();
    FPrompts.FolderAnswers = {dir.path()};
    TLibraryImportForm* w = OpenLibrary();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Models(w->Shown()), std::set<QString>{kPanduitModel});
    EXPECT_EQ(w->StatusLabel()->text(),
              u"1 Gerätetyp(en), 1 angezeigt, 0 ausgewählt. %1 Definition(en) ergeben keinen "
              u"Gerätetyp (Hinweise…)."_s.arg(broken));
    ASSERT_TRUE(w->NotesButton()->isEnabled());
    w->NotesButton()->click();
    ASSERT_EQ(FPrompts.Messages().size(), 1);
    const QString notes = FPrompts.Messages().front();
    EXPECT_TRUE(notes.startsWith(u"Diese Definitionen ergeben keinen Gerätetyp:\n"_s));
    EXPECT_EQ(notes.count(u'\n'), broken);
    EXPECT_TRUE(notes.contains(u"„not-yaml.yaml“ ist keine gültige YAML-Datei (Zeile"_s))
        << notes.toStdString();
    EXPECT_TRUE(notes.contains(u"„no-model.yaml“"_s));

    // The good one can still be taken.
    ChooseModels(*w, {kPanduitModel});
    w->TakeButton()->click();
    EXPECT_NE(FindType(kPanduitModel), nullptr);
}

// While the folder is read the window shows the progress and offers nothing to take; an empty
// folder says so.
TEST_F(LibraryImportTest, ProgressWhileReadingAndEmptyFolder)
{
    OpenEditor();
    FPrompts.FolderAnswers = {kLibrary};
    Click(u"Aus Bibliothek…"_s);
    TLibraryImportForm* w = FForm->ImportForm();
    ASSERT_NE(w, nullptr);
    // The result comes back through the event loop, which has not run yet.
    ASSERT_TRUE(FCatalog->IsLoading());
    EXPECT_TRUE(w->ProgressBar()->isVisible());
    EXPECT_EQ(w->StatusLabel()->text(), u"Die Bibliothek wird gelesen …"_s);
    EXPECT_FALSE(w->TakeButton()->isEnabled());
    EXPECT_EQ(w->Table()->model()->rowCount(), 0);
    QSignalSpy loaded(FCatalog.get(), &TLibraryCatalog::Loaded);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_FALSE(w->ProgressBar()->isVisible());
    EXPECT_EQ(w->Shown().size(), 9u);
    EXPECT_EQ(FCatalog->Done(), FCatalog->Total());

    // "Ordner wechseln…" to an empty folder.
    QTemporaryDir empty;
    FPrompts.FolderAnswers = {empty.path()};
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == u"Ordner wechseln…"_s)
            b->click();
    FCatalog->WaitForLoad();
    EXPECT_EQ(w->Shown().size(), 0u);
    EXPECT_EQ(w->StatusLabel()->text(),
              u"Im Ordner wurden keine Gerätedefinitionen (*.yaml, *.yml) gefunden."_s);
    EXPECT_EQ(TIniFile(FSettings).ReadString(u"Allgemein"_s, u"Gerätebibliothek"_s, {}),
              empty.path());
}

// The window by keyboard: the search field has the focus and its caption; Enter there leads into
// the list, Enter on a row takes it. The editor's button is announced with what it does.
TEST_F(LibraryImportTest, KeyboardAndScreenReader)
{
    OpenEditor();
    QPushButton* button = Form().FindButton(u"Aus Bibliothek…"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(button->accessibleDescription().isEmpty());
    FPrompts.FolderAnswers = {kLibrary};
    TLibraryImportForm* w = OpenLibrary();
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(QApplication::focusWidget(), w->SearchEdit());
    const QList<QLabel*> labels = w->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [w](QLabel* l) {
        return l->buddy() == w->SearchEdit() && l->text() == u"&Suchen:"_s;
    }));
    EXPECT_EQ(w->Table()->accessibleName(), u"Gerätedefinitionen der Bibliothek"_s);

    QTest::keyClicks(w->SearchEdit(), u"cp24"_s);
    QTest::keyClick(w->SearchEdit(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->Table());
    EXPECT_EQ(Models(w->Chosen()), std::set<QString>{kPanduitModel});
    QTest::keyClick(w->Table(), Qt::Key_Return);
    EXPECT_NE(FindType(kPanduitModel), nullptr);
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"1 Gerätetyp(en) übernommen, 0 übersprungen (schon vorhanden)."_s});
}
