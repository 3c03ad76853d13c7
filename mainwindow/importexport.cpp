// SPDX-License-Identifier: GPL-3.0-or-later
// Sites across the data folder's boundary: importing site files (by the command, from the
// command line and by dropping them on the window) and exporting the current site.
#include "mainwindow/mainform.h"

#include "mainwindow/autosave.h"
#include "mainwindow/floorview.h"
#include "mainwindow/pendingedit.h"
#include "model/devicetype.h"
#include "model/errors.h"
#include "prompts/prompts.h"
#include "storage/undohistory.h"
#include "storage/workspace.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Loads a site file into a detached TSite, settles a clash of ids with the user, then hands the
// site to the workspace, saves it and refreshes the tree with it. The menu command and the drop
// handler both end in ImportSiteFiles, which takes the paths one at a time. Until AddSite the new
// site belongs to a unique_ptr, so a failed load or a cancelled question leaves the tree as it
// was. Export goes the other way and writes the current site to a file the user picks.
const QString kSiteFilter = u"Rangiro-Standort (*.lvsite)|*.lvsite"_s;

QString MessageOf(const std::exception& e)
{
    if (const auto* te = dynamic_cast<const TError*>(&e))
        return te->Message();
    return QString::fromLocal8Bit(e.what());
}

// The local site files among the dropped things; empty when there is anything else.
QStringList DroppedSiteFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        // toLocalFile gives an empty string for a URL that is not a file, so a dragged web link
        // fails the test below and refuses the whole drop.
        const QString path = url.toLocalFile();
        if (path.isEmpty() || !path.endsWith(TWorkspace::kSiteExt, Qt::CaseInsensitive))
            return {};
        files.append(path);
    }
    return files;
}

} // namespace

void TMainForm::ImportSiteClick()
{
    QStringList files;
    if (!FPrompts.OpenFiles(u"Standort importieren"_s, kSiteFilter + u"|Alle Dateien (*.*)|*.*"_s,
                            files))
        return;
    ImportSiteFiles(files);
}

void TMainForm::ImportSiteFiles(const QStringList& files)
{
    // A file that cannot be loaded, or whose question is cancelled, only ends its own turn; the
    // loop goes on with the next one.
    for (const QString& file : files)
        RunGuarded([&] { ImportSiteFile(file); });
}

TSite* TMainForm::ImportSiteFile(const QString& file)
{
    std::unique_ptr<TSite> site;
    try {
        site = TWorkspace::LoadSiteFile(file);
    } catch (const std::exception& e) {
        FPrompts.ShowMessage(u"Import fehlgeschlagen: "_s + MessageOf(e));
        return nullptr;
    }

    if (TSite* existing = FWs->FindSite(site->Id)) {
        // Replacing drops the loaded site's unsaved changes: the question says so.
        const QString first = existing->Modified || existing->FileName.isEmpty()
                                  ? u"\" ist bereits vorhanden und hat ungespeicherte Änderungen."_s
                                  : u"\" ist bereits vorhanden."_s;
        const TAnswer answer = FPrompts.AskYesNoCancel(
            u"Der Standort \""_s + existing->Name + first + u"\n\n"_s +
                u"Ja = vorhandenen Standort durch die importierte Datei ersetzen\n"_s +
                u"Nein = als zusätzliche Kopie importieren"_s,
            TAnswer::Cancel);
        if (answer == TAnswer::Yes) {
            // The editor and the plan may still hold pointers into the old site, so both let go
            // before DeleteChild frees it.
            ShowNode(nullptr);
            FPlanArea->ForgetPlanSelection();
            // The replacement takes over the old site's file, so the save below writes there and
            // leaves no second file with the same id.
            site->FileName = existing->FileName;
            site->LoadedName = existing->LoadedName;
            FItems.clear(); // the tree is rebuilt below; no item may lead to the freed site
            ForgetHistory(existing);
            FWs->Root()->DeleteChild(existing);
        } else if (answer == TAnswer::No) {
            site = SiteCopy(*site, site->Name + u" (Import)"_s);
        } else {
            return nullptr;
        }
    } else {
        site->FileName.clear(); // the file it came from never becomes its file here
    }

    TSite* added = FWs->AddSite(std::move(site));
    // The type library is saved before the site. If either save throws, the site stays in the tree
    // as modified and the autosave is told of it, so the caller still gets a valid pointer.
    try {
        if (TypeLibrary().Modified) {
            const QString notice = FWs->SaveTypes();
            if (!notice.isEmpty())
                FPrompts.ShowMessage(notice);
        }
        FWs->SaveSite(added);
        FAutoSave->Forget(added);
    } catch (const std::exception& e) {
        added->Modified = true;
        FAutoSave->Touch(added);
        FPrompts.ShowMessage(
            u"Der Standort wurde übernommen, konnte aber nicht gespeichert werden: "_s +
            MessageOf(e));
    }
    RefreshTree(added);
    UpdateStatus();
    return added;
}

void TMainForm::ExportSiteClick()
{
    TSite* site = CurrentSite();
    if (!site) {
        FPrompts.ShowMessage(u"Bitte zuerst einen Standort (oder ein Element darin) auswählen."_s);
        return;
    }
    QString file;
    if (!FPrompts.SaveFile(u"Standort \""_s + site->Name + u"\" exportieren"_s, kSiteFilter,
                           u"lvsite"_s, SafeFileName(site->Name) + TWorkspace::kSiteExt, file))
        return;
    try {
        TWorkspace::WriteSiteFile(site, file);
    } catch (const std::exception& e) {
        FPrompts.ShowMessage(u"Export fehlgeschlagen: "_s + MessageOf(e));
        return;
    }
    FPrompts.ShowMessage(u"Standort exportiert nach:\n"_s + file + u"\n\n"_s +
                         u"Die Datei enthält alle Gebäude, Schränke, Patchpanels und "
                         u"Grundrisse des Standorts."_s);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* e)
{
    if (!DroppedSiteFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e)
{
    // The files are worked out anew here and copied into the lambda, because the event and its
    // mime data are gone by the time the queued call runs.
    const QStringList files = DroppedSiteFiles(e->mimeData());
    if (files.isEmpty())
        return;
    e->acceptProposedAction();
    // After the drop has ended: the import asks questions in modal boxes.
    QMetaObject::invokeMethod(
        this,
        [this, files] {
            // A value still being typed is taken over first: the import may free the very node it
            // belongs to.
            TPendingEdit::Finish(this);
            ImportSiteFiles(files);
        },
        Qt::QueuedConnection);
}
