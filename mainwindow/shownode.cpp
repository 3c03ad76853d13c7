// SPDX-License-Identifier: GPL-3.0-or-later
// Showing the current node (title, editor rows, the view below) and the one place through
// which every change of the model is reported.
#include "mainwindow/mainform.h"

#include "mainwindow/actions.h"
#include "mainwindow/autosave.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/editlocks.h"
#include "mainwindow/floorview.h"
#include "mainwindow/nodeeditor.h"
#include "mainwindow/rackbox.h"
#include "prompts/prompts.h"
#include "storage/undohistory.h"
#include "storage/workspace.h"

#include <QAction>
#include <QLabel>
#include <QPointer>

using namespace Qt::StringLiterals;

// Puts a node on display and turns a reported change into an undo step, fresh captions and a
// pending autosave. ShowNode sets FCurrent, which CurrentDevice, CurrentSite, NodeChanged and
// QueueReshow go by. A change enters through NodeChanged, or through MarkChanged when no view
// needs repainting, and ends in the ModelChanged signal. FStepName and FStepKey describe the
// coming step and are used up by the change that records it.
void TMainForm::ShowNode(TDocNode* node)
{
    FCurrent = node;
    FEditLocks->ShowFor(node);
    FPanelArea->ResetSelection();
    FEditor->ClearEditor();
    // All four views are hidden first, so each branch below only has to show its own.
    for (QWidget* w : {static_cast<QWidget*>(FInfo), static_cast<QWidget*>(FRackBox),
                       static_cast<QWidget*>(FPanelArea), static_cast<QWidget*>(FPlanArea)})
        w->hide();

    if (!node) {
        FEditorTitle->setText(u"Kein Element ausgewählt"_s);
        FInfo->setText(u"Legen Sie mit \"+ Standort\" einen Standort an. Anschließend Gebäude, "
                       u"Etagen, Räume, Netzwerkschränke und Patchpanels hinzufügen.\n\n"
                       u"Datenordner: "_s +
                       FWs->Folder());
        FInfo->show();
        UpdateAddButtons();
        return;
    }

    // The history needs the site's state from before its first edit, so it is taken before the
    // editor rows appear.
    if (auto* site = static_cast<TSite*>(node->Ancestor(ntSite));
        site && !FHistory->Knows(site->Id))
        FHistory->Baseline(*site);
    FEditorTitle->setText(EditorTitleText(node));
    FEditor->ShowRows(node);
    switch (node->NodeType()) {
    case ntFloor: FPlanArea->ShowFloor(static_cast<TFloor*>(node)); break;
    case ntRack:
        FRackBox->show();
        FRackBox->update();
        break;
    case ntPanel: FPanelArea->ShowDeviceViews(static_cast<TPatchPanel*>(node)); break;
    case ntSite:
    case ntBuilding:
    case ntRoom:
        FInfo->setText(OverviewText(node));
        FInfo->show();
        break;
    case ntProject: break;
    }
    UpdateAddButtons();
}

QString TMainForm::EditorTitleText(const TDocNode* node) const
{
    if (node->NodeType() == ntPanel)
        return static_cast<const TPatchPanel*>(node)->TypeCaption() + u": "_s + node->Name;
    return KindName(node->NodeType()) + u": "_s + node->Name;
}

// The name a step gets from the command that made it: its caption as a phrase.
static QString StepNameOf(const QAction* action)
{
    // Without a running command the name stays empty, and MarkChanged falls back to "Änderung".
    if (!action)
        return QString();
    // Drops the mnemonic mark and the ellipsis, so "&Umbenennen…" becomes "Umbenennen".
    QString name = action->text().remove(u'&').remove(u'…').trimmed();
    if (name == u"▲"_s)
        return u"Nach oben verschieben"_s;
    if (name == u"▼"_s)
        return u"Nach unten verschieben"_s;
    // Turns "+ Standort" into "Standort hinzufügen" by cutting the first two characters.
    if (name.startsWith(u"+ "_s))
        return name.mid(2) + u" hinzufügen"_s;
    return name;
}

void TMainForm::MarkChanged(TDocNode* node)
{
    MarkModified(node);
    if (TDocNode* site = node->Ancestor(ntSite)) {
        QString name = FStepName;
        if (name.isEmpty())
            name = StepNameOf(FActions->Running());
        // The node's id is part of the key, so the same FStepKey on two nodes gives two different
        // keys. An empty key stays empty.
        FHistory->Record(*static_cast<TSite*>(site), name.isEmpty() ? u"Änderung"_s : name,
                         node->Id, FStepKey.isEmpty() ? QString() : node->Id + u'/' + FStepKey);
        FStepName.clear();
        FStepKey.clear();
        UpdateUndoActions();
        UpdateTreeItemText(site);
        FAutoSave->Touch(static_cast<TSite*>(site));
    }
    UpdateStatus();
    // Sent last, so listeners find the history, tree text and status already up to date.
    Q_EMIT ModelChanged(node);
}

void TMainForm::NodeChanged(TDocNode* node)
{
    MarkChanged(node);
    UpdateTreeItemText(node);
    if (node == FCurrent)
        FEditorTitle->setText(EditorTitleText(node));
    // isHidden asks only whether the view itself was hidden, so a view in a window not on screen
    // is still updated.
    if (!FRackBox->isHidden())
        FRackBox->update();
    if (!FPanelArea->isHidden())
        FPanelArea->RepaintFront();
    if (!FPlanArea->isHidden())
        FPlanArea->update();
}

// Runs once control is back in the event loop, so an editor widget that asks for this is not
// cleared away inside its own handler.
void TMainForm::QueueReshow(TDocNode* node)
{
    QPointer<TMainForm> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, node] {
            // If another node became current in the meantime, nothing happens; the pointer is
            // compared before it is used.
            if (self && node && self->FCurrent == node)
                self->ShowNode(node);
        },
        Qt::QueuedConnection);
}

void TMainForm::ShowStatusText(const QString& text)
{
    FStatus->setText(text);
}

TPatchPanel* TMainForm::CurrentDevice() const
{
    return FCurrent && FCurrent->NodeType() == ntPanel ? static_cast<TPatchPanel*>(FCurrent)
                                                       : nullptr;
}

TSite* TMainForm::CurrentSite() const
{
    return FCurrent ? static_cast<TSite*>(FCurrent->Ancestor(ntSite)) : nullptr;
}

bool TMainForm::Confirm(const QString& question)
{
    return FPrompts.Confirm(question);
}
