// SPDX-License-Identifier: GPL-3.0-or-later
// Sites in and out of the data folder: import with its question, the copy and the replacement,
// several files, dropped files, and the export that leaves the site as it is.
#include "fixture.h"

#include "mainwindow/actions.h"
#include "storage/typelibraryfile.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// A data folder with the saved site "Nord" (building "Haus A", a rack with a device of the
// type "Panel 24"), and a folder "Eingang" outside it for files to import.
class ImportExportTest : public MainWindowTest {
protected:
    // The site file is written before Start() so that the form finds it when it opens. The two
    // assertions pin the common starting point: no prompts at startup and exactly one loaded site.
    // The tests count from there, so Site(0) is Nord and the first imported site is Site(1).
    void SetUp() override
    {
        MainWindowTest::SetUp();
        QDir().mkpath(DefaultFolder());
        QDir().mkpath(Inbox());
        TSite nord;
        FillSite(nord, u"Nord"_s);
        TWorkspace::WriteSiteFile(&nord, NordFile());
        TypeLibrary().Clear(); // the data folder's library does not know "Panel 24" yet
        Start();
        ASSERT_TRUE(FPrompts.Calls.empty());
        ASSERT_EQ(Form().Workspace().Root()->ChildCount(), 1);
        FPrompts.ClearCalls();
    }

    // Building "Haus A" > floor > room > rack > device "PP-1" of the type "Panel 24".
    static void FillSite(TSite& s, const QString& name)
    {
        // The nodes are created from the outside in but attached from the inside out, because each
        // std::move empties the local pointer and a parent can only be handed over once its own
        // child is in it.
        s.Name = name;
        auto b = std::make_unique<TBuilding>();
        b->Name = u"Haus A"_s;
        auto floor = std::make_unique<TFloor>();
        auto room = std::make_unique<TRoom>();
        auto rack = std::make_unique<TRack>();
        auto type = std::make_unique<TDeviceType>();
        type->Name = u"Panel 24"_s;
        auto device = std::make_unique<TPatchPanel>();
        device->Name = u"PP-1"_s;
        // The type goes into the shared TypeLibrary() first, and the device is given what Add
        // returns. Each call therefore also changes the library, which is why SetUp clears it
        // after writing the file.
        device->ApplyType(TypeLibrary().Add(std::move(type)));
        rack->AddChild(std::move(device));
        room->AddChild(std::move(rack));
        floor->AddChild(std::move(room));
        b->AddChild(std::move(floor));
        s.AddChild(std::move(b));
    }

    QString Inbox() const { return Home(u"Eingang"_s); }
    QString NordFile() const { return QDir(DefaultFolder()).filePath(u"Nord.lvsite"_s); }
    TMainForm& Form() const { return *FForm; }
    int Sites() const { return Form().Workspace().Root()->ChildCount(); }
    QStringList FolderFiles() const
    {
        // The sorted listing lets tests compare whole lists. A space sorts before a dot, so "Nord
        // (Import).lvsite" comes before "Nord.lvsite".
        return QDir(DefaultFolder()).entryList({u"*.lvsite"_s}, QDir::Files, QDir::Name);
    }
    // Copies Nord's file into the inbox, as a colleague would send it back.
    QString NordCopy() const
    {
        // A plain file copy keeps the site's ids, and these are what make an import ask its
        // question. The file name differs from the site name on purpose, so a match cannot come
        // from the file name.
        const QString copy = QDir(Inbox()).filePath(u"Nord von Anna.lvsite"_s);
        // QFile::copy refuses to overwrite, so a copy left by an earlier call has to go first. The
        // result is ignored because usually there is nothing to remove.
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(NordFile(), copy));
        return copy;
    }
    void Import(const QStringList& files)
    {
        // The answer must be waiting before the click that opens the dialog. It is one answer
        // holding all the files. Earlier calls are not cleared here, so after a fresh ClearCalls()
        // the file dialog is Calls[0] and the first question Calls[1].
        FPrompts.FilesAnswers = {files};
        Click(u"Standort importieren…"_s);
    }
    static QString Question(const QString& name, bool unsaved)
    {
        // Both variants begin with the quotation mark that closes the name: for "Nord" without
        // changes the text starts with: Der Standort "Nord" ist bereits vorhanden.
        return u"Der Standort \""_s + name +
               (unsaved ? u"\" ist bereits vorhanden und hat ungespeicherte Änderungen."_s
                        : u"\" ist bereits vorhanden."_s) +
               u"\n\nJa = vorhandenen Standort durch die importierte Datei ersetzen\n"
               u"Nein = als zusätzliche Kopie importieren"_s;
    }
    static QStringList Ids(TDocNode* root)
    {
        QStringList ids;
        ForEachNode(root, [&ids](TDocNode* n) { ids.append(n->Id); });
        return ids;
    }
};

TEST_F(ImportExportTest, ImportDialogAsksForSiteFiles)
{
    // An empty list stands for a dialog closed without a choice. The command must then end after
    // this single prompt, with no message and no new site.
    FPrompts.FilesAnswers = {QStringList()};
    Trigger(u"Standort &importieren…"_s);
    ASSERT_EQ(FPrompts.Calls.size(), 1u);
    EXPECT_EQ(FPrompts.Calls[0].Kind, TPromptCall::OpenFiles);
    EXPECT_EQ(FPrompts.Calls[0].Text, u"Standort importieren"_s);
    EXPECT_EQ(FPrompts.Calls[0].Extra,
              u"Rangiro-Standort (*.lvsite)|*.lvsite|Alle Dateien (*.*)|*.*"_s);
    EXPECT_EQ(Sites(), 1);
}

TEST_F(ImportExportTest, ImportOfALoadedSiteAnsweredNoAddsACopyWithNewIdsAndItsOwnFile)
{
    // Taken before the import, so that the ids of the copy can be checked against those of the
    // original.
    const QStringList nordIds = Ids(Site(0));
    FPrompts.YesNoCancelAnswers = {TAnswer::No};
    Import({NordCopy()});
    ASSERT_EQ(FPrompts.Calls.size(), 2u);
    EXPECT_EQ(FPrompts.Calls[1].Text, Question(u"Nord"_s, false));
    // Cancel is the preselected answer, and ImportCancelledChangesNothing shows that it leaves the
    // project and the folder alone.
    EXPECT_EQ(FPrompts.Calls[1].Default, TAnswer::Cancel);
    ASSERT_EQ(Sites(), 2);
    TSite* copy = Site(1);
    EXPECT_EQ(copy->Name, u"Nord (Import)"_s);
    // The check goes through the nodes inside the copy as well, since a new id for the site alone
    // would leave its contents sharing ids with Nord.
    for (const QString& id : Ids(copy))
        EXPECT_FALSE(nordIds.contains(id));
    EXPECT_EQ(copy->FileName, QDir(DefaultFolder()).filePath(u"Nord (Import).lvsite"_s));
    EXPECT_FALSE(copy->Modified);
    EXPECT_EQ(FolderFiles(), (QStringList{u"Nord (Import).lvsite"_s, u"Nord.lvsite"_s}));
    EXPECT_EQ(Form().Current(), copy);
    EXPECT_EQ(Site(0)->Name, u"Nord"_s);
    // The device type the file brings is in the data folder's library, saved.
    EXPECT_EQ(TypeLibrary().Count(), 1);
    // Read into a separate library, so the check covers what is on disk and not just what is in
    // memory.
    TTypeLibrary saved;
    LoadFromFile(saved, Form().Workspace().TypesFile());
    ASSERT_EQ(saved.Count(), 1);
    EXPECT_EQ(saved.Items()[0]->Name, u"Panel 24"_s);
}

TEST_F(ImportExportTest, ImportAnsweredYesReplacesTheLoadedSiteAndKeepsItsFile)
{
    // Unsaved changes of the loaded site go with the replacement; the question says so.
    Form().SelectNode(Site(0)->Child(0));
    Site(0)->Child(0)->Name = u"Haus geändert"_s;
    // Setting Name directly bypasses the form, so NodeChanged has to report it. Without that the
    // site would not count as modified and the question would use its other wording.
    Form().NodeChanged(Site(0)->Child(0));
    FPrompts.ClearCalls();
    FPrompts.YesNoCancelAnswers = {TAnswer::Yes};
    // NordCopy() copies the file on disk, which still says "Haus A" because the rename was not
    // saved. Finding "Haus A" afterwards proves that the content came from the import.
    Import({NordCopy()});
    ASSERT_EQ(FPrompts.Calls.size(), 2u);
    EXPECT_EQ(FPrompts.Calls[1].Text, Question(u"Nord"_s, true));
    ASSERT_EQ(Sites(), 1);
    EXPECT_EQ(Site(0)->Child(0)->Name, u"Haus A"_s);
    EXPECT_EQ(Site(0)->FileName, NordFile());
    EXPECT_FALSE(Site(0)->Modified);
    EXPECT_EQ(FolderFiles(), QStringList{u"Nord.lvsite"_s});
    // Site(0) is looked up again instead of being kept from before the import, as the replacement
    // need not be the same object.
    EXPECT_EQ(Form().Current(), Site(0));
    EXPECT_EQ(Form().Workspace().ModifiedCount(), 0);
}

TEST_F(ImportExportTest, ImportCancelledChangesNothing)
{
    FPrompts.YesNoCancelAnswers = {TAnswer::Cancel};
    Import({NordCopy()});
    EXPECT_EQ(Sites(), 1);
    EXPECT_EQ(FolderFiles(), QStringList{u"Nord.lvsite"_s});
    EXPECT_EQ(FPrompts.Messages(), QStringList());
}

TEST_F(ImportExportTest, ASameNamedSiteWithAnotherIdGetsItsOwnFileWithoutAQuestion)
{
    // Built from scratch, so it shares the name and structure of Nord but not its id. Loaded sites
    // are matched by id, so the equal name raises no question and only affects the file name.
    TSite other;
    FillSite(other, u"Nord"_s);
    const QString file = QDir(Inbox()).filePath(u"Nord.lvsite"_s);
    TWorkspace::WriteSiteFile(&other, file);
    Import({file});
    EXPECT_TRUE(FPrompts.Texts(TPromptCall::YesNoCancel).isEmpty());
    ASSERT_EQ(Sites(), 2);
    // Unlike a copy made by answering No, this site keeps the id from its file.
    EXPECT_EQ(Site(1)->Id, other.Id);
    // "Nord.lvsite" is already taken in the data folder, so the new site's file gets a number:
    // "Nord (2).lvsite".
    EXPECT_EQ(Site(1)->FileName, QDir(DefaultFolder()).filePath(u"Nord (2).lvsite"_s));
    EXPECT_EQ(Site(0)->FileName, NordFile());
}

TEST_F(ImportExportTest, ImportFailuresAreReported)
{
    // A file that is no site file: nothing changes.
    const QString junk = QDir(Inbox()).filePath(u"kaputt.lvsite"_s);
    WriteFile(junk, "kein ZIP");
    Import({junk});
    ASSERT_EQ(FPrompts.Messages().size(), 1);
    // Only the fixed beginning is compared; the rest is the detail of the error.
    EXPECT_TRUE(FPrompts.Messages()[0].startsWith(u"Import fehlgeschlagen: "_s));
    EXPECT_EQ(Sites(), 1);

    // A site that cannot be saved stays in the project, marked modified.
    TSite other;
    FillSite(other, u"Süd"_s);
    const QString file = QDir(Inbox()).filePath(u"Süd.lvsite"_s);
    TWorkspace::WriteSiteFile(&other, file);
    FPrompts.ClearCalls();
    QDir(DefaultFolder()).removeRecursively(); // the data folder is gone under the program
    // A file under the folder's name also blocks creating the folder again, so saving must fail.
    // Removing the folder alone would not guarantee that.
    WriteFile(DefaultFolder(), "eine Datei, kein Ordner");
    Import({file});
    ASSERT_EQ(FPrompts.Messages().size(), 1);
    EXPECT_TRUE(FPrompts.Messages()[0].startsWith(
        u"Der Standort wurde übernommen, konnte aber nicht gespeichert werden: "_s));
    ASSERT_EQ(Sites(), 2);
    EXPECT_EQ(Site(1)->Name, u"Süd"_s);
    EXPECT_TRUE(Site(1)->Modified);
    // Only the imported site counts as unsaved. Nord stays unmodified although its file has just
    // been deleted.
    EXPECT_TRUE(Form().StatusLabel()->text().endsWith(u"1 mit ungespeicherten Änderungen"_s));
}

TEST_F(ImportExportTest, SeveralFilesAreImportedOneAfterTheOther)
{
    TSite a;
    FillSite(a, u"Ost"_s);
    TSite b;
    FillSite(b, u"West"_s);
    const QString fa = QDir(Inbox()).filePath(u"Ost.lvsite"_s);
    const QString fb = QDir(Inbox()).filePath(u"West.lvsite"_s);
    TWorkspace::WriteSiteFile(&a, fa);
    TWorkspace::WriteSiteFile(&b, fb);
    // One answer is enough for three files, because only the copy of Nord matches a loaded site.
    FPrompts.YesNoCancelAnswers = {TAnswer::Cancel};
    // The file that is cancelled stands in the middle, so the test shows that Cancel skips just
    // that file and "West" is still imported.
    Import({fa, NordCopy(), fb});
    EXPECT_EQ(FPrompts.Texts(TPromptCall::YesNoCancel).size(), 1);
    ASSERT_EQ(Sites(), 3);
    EXPECT_EQ(Site(1)->Name, u"Ost"_s);
    EXPECT_EQ(Site(2)->Name, u"West"_s);
    EXPECT_EQ(FolderFiles(), (QStringList{u"Nord.lvsite"_s, u"Ost.lvsite"_s, u"West.lvsite"_s}));
}

TEST_F(ImportExportTest, DroppedSiteFilesAreImported)
{
    TSite east;
    FillSite(east, u"Ost"_s);
    const QString file = QDir(Inbox()).filePath(u"Ost.lvsite"_s);
    TWorkspace::WriteSiteFile(&east, file);
    const auto drop = [this](const QList<QUrl>& urls) {
        // The events only point to the mime data, so it must outlive both of them. sendEvent
        // delivers at once, which makes local objects sufficient.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&Form(), &enter);
        // Sent even when the drag was refused, so the drop itself is also tested with unsuitable
        // files.
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Form(), &dropped);
        // Lets work that the drop may have queued run before the caller counts the sites.
        QCoreApplication::processEvents();
        return enter.isAccepted();
    };
    EXPECT_TRUE(Form().acceptDrops());
    // Anything but site files is refused as a whole.
    EXPECT_FALSE(drop({QUrl::fromLocalFile(file), QUrl::fromLocalFile(Home(u"bild.png"_s))}));
    EXPECT_EQ(Sites(), 1);
    EXPECT_TRUE(drop({QUrl::fromLocalFile(file)}));
    ASSERT_EQ(Sites(), 2);
    EXPECT_EQ(Site(1)->Name, u"Ost"_s);
}

TEST_F(ImportExportTest, ExportWritesTheChangesButLeavesTheSiteAndItsFileAsTheyAre)
{
    // The bytes are kept for the comparison at the end, which shows that the export did not save
    // the site to its own file on the way.
    const QByteArray before = ReadFile(NordFile());
    Form().SelectNode(Site(0)->Child(0));
    Site(0)->Child(0)->Name = u"Haus geändert"_s;
    Form().NodeChanged(Site(0)->Child(0));
    FPrompts.ClearCalls();
    const QString target = QDir(Inbox()).filePath(u"Nord für Anna.lvsite"_s);
    FPrompts.FileAnswers = {target};
    Click(u"Standort exportieren…"_s);
    ASSERT_EQ(FPrompts.Calls.size(), 2u);
    EXPECT_EQ(FPrompts.Calls[0].Kind, TPromptCall::SaveFile);
    EXPECT_EQ(FPrompts.Calls[0].Text, u"Standort \"Nord\" exportieren"_s);
    // After the filter pairs come the default suffix and the suggested file name, which is made
    // from the site's name.
    EXPECT_EQ(FPrompts.Calls[0].Extra,
              u"Rangiro-Standort (*.lvsite)|*.lvsite|lvsite|Nord.lvsite"_s);
    EXPECT_EQ(FPrompts.Calls[1].Text,
              u"Standort exportiert nach:\n"_s + target +
                  u"\n\nDie Datei enthält alle Gebäude, Schränke, Patchpanels und Grundrisse "
                  u"des Standorts."_s);
    EXPECT_EQ(TWorkspace::LoadSiteFile(target)->Child(0)->Name, u"Haus geändert"_s);
    // An export does not count as saving: the rename is in the exported file, yet the site stays
    // modified and bound to its own file.
    EXPECT_TRUE(Site(0)->Modified);
    EXPECT_EQ(Site(0)->FileName, NordFile());
    EXPECT_EQ(ReadFile(NordFile()), before);
}

TEST_F(ImportExportTest, ExportWithoutASiteOrOverAFolderSaysSo)
{
    Form().ShowNode(nullptr);
    Click(u"Standort exportieren…"_s);
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"Bitte zuerst einen Standort (oder ein Element darin) auswählen."_s});

    // A site has to be selected again, otherwise the command would stop at the message above and
    // never reach the file dialog.
    Form().SelectNode(Site(0));
    FPrompts.ClearCalls();
    const QString taken = QDir(Inbox()).filePath(u"Nord.lvsite"_s);
    QDir().mkpath(taken); // the chosen name belongs to a folder
    FPrompts.FileAnswers = {taken};
    Click(u"Standort exportieren…"_s);
    ASSERT_EQ(FPrompts.Messages().size(), 1);
    EXPECT_TRUE(FPrompts.Messages()[0].startsWith(u"Export fehlgeschlagen: "_s));
    // The failed export must not have removed or replaced the folder.
    EXPECT_TRUE(QFileInfo(taken).isDir());
}

} // namespace
