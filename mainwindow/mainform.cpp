// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, settings, the about window and closing of the main window.
#include "mainwindow/mainform.h"

#include "mainwindow/autosave.h"
#include "mainwindow/editlocks.h"
#include "mainwindow/savemerge.h"
#include "mainwindow/floorview.h"
#include "mainwindow/pendingedit.h"
#include "mainwindow/sharedfolder.h"

#include "appearance/aboutdialog.h"
#include "appearance/apptheme.h"
#include "appearance/sample.h"
#include "model/devicetype.h"
#include "model/errors.h"
#include "prompts/prompts.h"
#include "storage/inifile.h"
#include "storage/undohistory.h"
#include "storage/workspace.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"Allgemein"_s;
const QString kDataFolder = u"Datenordner"_s;
const QString kLook = u"Darstellung"_s;
const QString kSkin = u"Skin"_s;

QString NormalFolder(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString MessageOf(const std::exception& e)
{
    if (const auto* te = dynamic_cast<const TError*>(&e))
        return te->Message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

TMainForm::TMainForm(const TPaths& paths, TPrompts& prompts, QWidget* parent)
    : QMainWindow(parent), FPaths(paths), FPrompts(prompts)
{
    // FormCreate
    FWs = std::make_unique<TWorkspace>();
    FAutoSave = new TAutoSave(*this, FPaths.RecoveryFolder());
    FShared = new TSharedFolder(*this);
    FEditLocks = new TEditLocks(*this);
    FHistory = std::make_unique<TUndoHistory>();
    FHistory->DeferSnapshots(true); // typing stays fluid on large sites
    FSaveMerge = std::make_unique<TSaveMerge>(*this);

    QString folder;
    TAppSkin skin;
    {
        const TIniFile ini(SettingsFileName());
        folder = ini.ReadString(kGeneral, kDataFolder, DefaultDataFolder());
        if (folder.trimmed().isEmpty())
            folder = DefaultDataFolder(); // an emptied value, not the working folder
        skin = SkinFromName(ini.ReadString(kLook, kSkin, u"Dunkel"_s));
    }
    ApplySkin(skin);
    ApplyFormSkin(this);

    resize(1440, 880);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    BuildWindow();
    UpdateUndoActions();
    // Typing into one field is one step until the focus leaves it. A click may change the
    // model without moving the focus, so the open step takes its snapshot first.
    connect(qApp, &QApplication::focusChanged, this, [this] { SettleHistory(true); });
    qApp->installEventFilter(this);
    ApplyAccent();
    LoadDataFolder(folder);
}

TMainForm::~TMainForm()
{
    delete FShared; // before the workspace: it looks at it on every activation
    // FormDestroy: nothing may reach the nodes while the tree widget goes away.
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr); // the focus moves while the rows go
    FHistory->Clear();
    FTreeHandlerAttached = false;
    FTree->disconnect(this);
    FCurrent = nullptr;
    FPlanArea->ForgetPlanSelection();
    FItems.clear();
    FWs.reset();
    TypeLibrary().Clear();
}

QString TMainForm::SettingsFileName() const
{
    return FPaths.SettingsFileName();
}

QString TMainForm::DefaultDataFolder() const
{
    return FPaths.DefaultDataFolder();
}

void TMainForm::LoadDataFolder(const QString& folder)
{
    ShowNode(nullptr);
    FHistory->Clear();

    QStringList errors;
    try {
        FWs->LoadFolder(folder, &errors);
    } catch (const std::exception& e) {
        errors.append(MessageOf(e));
    }
    if (!errors.isEmpty()) {
        QString text = u"Folgende Dateien konnten nicht geladen werden:\n"_s;
        for (const QString& line : std::as_const(errors))
            text += line + u'\n';
        FPrompts.ShowMessage(text);
    }

    // Before the sample site: a site restored into an empty folder makes it unnecessary.
    FAutoSave->SetDataFolder(FWs->Folder());
    FEditLocks->SetDataFolder(FWs->Folder());
    try {
        FAutoSave->OfferRestore(*FWs, FPrompts);
    } catch (const std::exception& e) {
        FPrompts.ShowMessage(u"Die Wiederherstellung ist fehlgeschlagen: "_s + MessageOf(e));
    }

    if (FWs->Root()->ChildCount() == 0) {
        const QString v1 = FPaths.V1File();
        if (QFileInfo(v1).isFile() &&
            SameTextAZ(NormalFolder(FWs->Folder()), NormalFolder(DefaultDataFolder()))) {
            try {
                TSite* site = FWs->AddSite(TWorkspace::ImportV1File(v1));
                FWs->SaveSite(site);
                FPrompts.ShowMessage(u"Die bisherige Dokumentation wurde als Standort \""_s +
                                     site->Name + u"\" übernommen."_s + u'\n' + u"Datei: "_s +
                                     site->FileName);
            } catch (const std::exception& e) {
                FPrompts.ShowMessage(u"Übernahme der alten Daten fehlgeschlagen: "_s +
                                     MessageOf(e));
            }
        } else {
            FWs->AddSite(SampleSite());
        }
    }

    try {
        TIniFile ini(SettingsFileName());
        ini.WriteString(kGeneral, kDataFolder, FWs->Folder());
        ini.UpdateFile();
    } catch (const std::exception&) {
        // The running program keeps its settings; the next successful write records them.
    }

    RefreshTree(nullptr);
    UpdateStatus();
    FShared->SetFolder(FWs->Folder());
}

void TMainForm::SaveSettings()
{
    try {
        TIniFile ini(SettingsFileName());
        ini.WriteString(kLook, kSkin, SkinName(CurrentSkin()));
        ini.UpdateFile();
    } catch (const std::exception&) {
        // As above: a settings file that cannot be written is not worth a message.
    }
}

void TMainForm::OpenSettingsFile()
{
    SaveSettings();
    FPrompts.OpenExternal(SettingsFileName());
}

QString TMainForm::SystemInfoText() const
{
    int devices = 0;
    ForEachNode(FWs->Root(), [&devices](TDocNode* n) {
        if (n->NodeType() == ntPanel)
            ++devices;
    });
    return u"Datenordner   : "_s + FWs->Folder() + u'\n' +
           u"Inhalt        : %1 Standort(e), %2 Patchpanels/Geräte, %3 Gerätetyp(en)"_s
               .arg(FWs->Root()->ChildCount())
               .arg(devices)
               .arg(TypeLibrary().Count());
}

void TMainForm::ShowAbout()
{
    ShowAboutDialog(SettingsFileName(), SystemInfoText(), FPrompts, this);
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    // FormCloseQuery; a value typed and not yet confirmed is a change like any other.
    TPendingEdit::Finish(this);
    SettleHistory(true);
    if (ConfirmSaveChanges()) {
        FEditLocks->ReleaseAll();
        e->accept();
    } else {
        e->ignore();
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e)
{
    // The logo is anchored to the top right corner of the area below the menu.
    if (watched == centralWidget() && e->type() == QEvent::Resize)
        PlaceLogo();
    if (e->type() == QEvent::MouseButtonPress && FHistory->Owes())
        SettleHistory(false);
    return QMainWindow::eventFilter(watched, e);
}
