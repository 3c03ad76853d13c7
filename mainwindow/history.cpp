// SPDX-License-Identifier: GPL-3.0-or-later
// Taking changes back and doing them again: the history records at MarkChanged, these
// commands restore a site's content and show the node the step changed.
#include "mainwindow/mainform.h"

#include "mainwindow/actions.h"
#include "mainwindow/autosave.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/floorview.h"
#include "mainwindow/nodeeditor.h"
#include "storage/undohistory.h"
#include "storage/workspace.h"

#include <QAction>
#include <QApplication>

using namespace Qt::StringLiterals;

void TMainForm::NameStep(const QString& name, const QString& mergeKey)
{
    FStepName = name;
    FStepKey = mergeKey;
}

void TMainForm::UndoClick()
{
    StepHistory(true);
}

void TMainForm::RedoClick()
{
    StepHistory(false);
}

void TMainForm::StepHistory(bool undo)
{
    FHistory->EndMerge();
    const QString siteId = undo ? FHistory->UndoSiteId() : FHistory->RedoSiteId();
    if (siteId.isEmpty())
        return;
    // The editor's rows are rebuilt: a field that had the focus gets it back afterwards.
    QString focusRow;
    for (QWidget* w = QApplication::focusWidget(); w && FEditor->isAncestorOf(w);
         w = w->parentWidget())
        if (w->parentWidget() == FEditor)
            focusRow = w->objectName();
    // Every node of the site is rebuilt: nothing may keep pointing into the old ones.
    const QString floorId = FPlanArea->isVisible() && FCurrent && FCurrent->NodeType() == ntFloor
                                ? FCurrent->Id
                                : QString();
    ShowNode(nullptr);
    FPlanArea->ForgetPlanSelection();
    const QString nodeId = undo ? FHistory->Undo(FWs->Root()) : FHistory->Redo(FWs->Root());

    TDocNode* select = nodeId.isEmpty() ? nullptr : FindById(FWs->Root(), nodeId);
    if (!select)
        select = FWs->FindSite(siteId);
    if (!floorId.isEmpty()) {
        TDocNode* floor = FindById(FWs->Root(), floorId);
        if (floor && floor->NodeType() == ntFloor && floor == select)
            FPlanArea->KeepViewFor(static_cast<TFloor*>(floor));
    }
    if (TSite* site = FWs->FindSite(siteId)) {
        if (site->Modified)
            FAutoSave->Touch(site);
        else
            FAutoSave->Forget(site);
    }
    RefreshTree(select);
    FPanelArea->RefreshTrace();
    if (!focusRow.isEmpty())
        if (QWidget* field = FEditor->FieldOf(focusRow))
            field->setFocus(Qt::OtherFocusReason);
    UpdateStatus();
    UpdateUndoActions();
}

void TMainForm::SettleHistory(bool endStep)
{
    TSite* site = FHistory->OwingSite();
    if (!site) {
        if (endStep)
            FHistory->EndMerge();
        return;
    }
    const bool modified = site->Modified;
    if (endStep)
        FHistory->EndMerge();
    else
        FHistory->Settle();
    // Typing taken back in the field leaves no step, and may leave the saved content.
    if (modified && !site->Modified) {
        FAutoSave->Forget(site);
        UpdateTreeItemText(site);
        UpdateStatus();
    }
    UpdateUndoActions();
}

void TMainForm::ForgetHistory(const TSite* site)
{
    FHistory->Forget(site->Id);
    UpdateUndoActions();
}

void TMainForm::UpdateUndoActions()
{
    QAction* undo = FActions->Find(u"undo"_s);
    QAction* redo = FActions->Find(u"redo"_s);
    if (!undo || !redo)
        return;
    undo->setEnabled(FHistory->CanUndo());
    undo->setText(FHistory->CanUndo() ? u"&Rückgängig: "_s + FHistory->UndoName()
                                      : u"&Rückgängig"_s);
    redo->setEnabled(FHistory->CanRedo());
    redo->setText(FHistory->CanRedo() ? u"&Wiederholen: "_s + FHistory->RedoName()
                                      : u"&Wiederholen"_s);
}
