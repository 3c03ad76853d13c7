// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the changed sites, the question before closing, and the data folder commands.
#include "mainwindow/mainform.h"

#include "mainwindow/autosave.h"
#include "mainwindow/floorview.h"
#include "mainwindow/savemerge.h"

#include "model/errors.h"
#include "prompts/prompts.h"
#include "storage/undohistory.h"
#include "storage/workspace.h"

#include <QDir>
#include <QLabel>

using namespace Qt::StringLiterals;

// Saves the changed sites, asks before they would be lost, and switches or opens the data folder.
// Choosing a folder goes through ConfirmSaveChanges first, which on Yes runs the save loop and
// passes on its result: one cancelled or failed site makes it false, and the folder is not
// switched. Neither a cancel nor an error ends the loop, so the remaining sites still get their
// turn and the errors appear together in one message.
bool TMainForm::SaveModifiedSites()
{
    QString errors;
    bool cancelled = false;
    // A copy saved instead of a merge joins the tree during the loop.
    std::vector<TSite*> sites;
    for (const auto& child : FWs->Root()->Children())
        sites.push_back(static_cast<TSite*>(child.get()));
    for (TSite* site : sites) {
        // A site that has no file name yet is written even when it is not modified.
        if (!site->Modified && !site->FileName.isEmpty())
            continue;
        try {
            if (!FSaveMerge->Save(site)) {
                cancelled = true;
                continue;
            }
            // Reached only when Save returned true; a cancelled or failed site is not marked as
            // saved.
            FHistory->MarkSaved(*site);
            FAutoSave->Forget(site);
            UpdateTreeItemText(site);
        } catch (const TError& e) {
            errors += site->Name + u": "_s + e.Message() + u'\n';
        } catch (const std::exception& e) {
            errors += site->Name + u": "_s + QString::fromLocal8Bit(e.what()) + u'\n';
        }
    }
    if (!errors.isEmpty())
        FPrompts.ShowMessage(u"Fehler beim Speichern:\n"_s + errors);
    UpdateStatus();
    if (FCurrent && FCurrent->NodeType() == ntSite && !FInfo->isHidden())
        FInfo->setText(OverviewText(FCurrent)); // its file line has changed
    UpdateUndoActions();
    return errors.isEmpty() && !cancelled;
}

bool TMainForm::ConfirmSaveChanges()
{
    const int n = FWs->ModifiedCount();
    if (n == 0)
        return true;
    switch (FPrompts.AskYesNoCancel(
        u"%1 Standort(e) wurden geändert. Änderungen speichern?"_s.arg(n), TAnswer::Yes)) {
    case TAnswer::Yes: return SaveModifiedSites();
    case TAnswer::No: FAutoSave->Discard(); return true;
    case TAnswer::Cancel: break;
    }
    return false;
}

void TMainForm::ChooseDataFolderClick()
{
    if (!ConfirmSaveChanges())
        return;
    QString folder;
    if (!FPrompts.ChooseFolder(u"Datenordner für Standort-Dateien wählen"_s, FWs->Folder(), folder))
        return;
    // The selection is dropped before the load, while the sites it belongs to are still there.
    FPlanArea->ForgetPlanSelection();
    LoadDataFolder(folder);
}

void TMainForm::OpenDataFolderClick()
{
    // Creates missing parent folders too, and does nothing when the folder exists.
    QDir().mkpath(FWs->Folder());
    FPrompts.OpenExternal(FWs->Folder());
}
