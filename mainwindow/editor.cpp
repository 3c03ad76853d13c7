// SPDX-License-Identifier: GPL-3.0-or-later
// Showing the current node: title, editor area and the view below it.
#include "mainwindow/mainform.h"

#include "model/workspace.h"
#include "prompts/prompts.h"

#include <QLayout>

using namespace Qt::StringLiterals;

// Switches the main window between nodes and keeps title, tree texts and status in step with
// edits. ShowNode stores the node in FCurrent, which CurrentDevice, CurrentSite and NodeChanged
// read afterwards, so it has to be set before they are asked. NodeChanged builds on MarkChanged
// and adds the node's own texts and the views.
void TMainForm::ShowNode(TDocNode* node)
{
    FCurrent = node;
    FSelPort = -1;
    ClearEditor();
    // Only FInfo comes back in this method, for no node, a site, a building or a room. For the
    // other types all four stay hidden here.
    for (QWidget* w : {static_cast<QWidget*>(FInfo), FRackBox, FPanelArea, FPlanArea})
        w->hide();

    if (!node) {
        FEditorTitle->setText(u"Kein Element ausgewählt"_s);
        FInfo->setText(u"Legen Sie mit \"+ Standort\" einen Standort an. Anschließend Gebäude, "
                       u"Etagen, Räume, Netzwerkschränke und Patchpanels hinzufügen.\n\n"
                       u"Datenordner: "_s +
                       FWs->Folder());
        FInfo->show();
    } else {
        FEditorTitle->setText(EditorTitleText(node));
        const TNodeType t = node->NodeType();
        if (t == ntSite || t == ntBuilding || t == ntRoom) {
            FInfo->setText(OverviewText(node));
            FInfo->show();
        }
    }
    UpdateAddButtons();
}

void TMainForm::ClearEditor()
{
    QLayout* rows = FEditor->layout();
    // takeAt hands the item over and moves the rest up, so index 0 is right until it returns null.
    // The item does not own its widget, so both are freed. deleteLater lets a widget finish a
    // signal it may be sending.
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    FEditor->setFixedHeight(0);
}

QString TMainForm::EditorTitleText(const TDocNode* node) const
{
    if (node->NodeType() == ntPanel)
        return static_cast<const TPatchPanel*>(node)->TypeCaption() + u": "_s + node->Name;
    return KindName(node->NodeType()) + u": "_s + node->Name;
}

void TMainForm::MarkChanged(TDocNode* node)
{
    MarkModified(node);
    if (TDocNode* site = node->Ancestor(ntSite))
        UpdateTreeItemText(site);
    UpdateStatus();
}

void TMainForm::NodeChanged(TDocNode* node)
{
    MarkChanged(node);
    UpdateTreeItemText(node);
    if (node == FCurrent)
        FEditorTitle->setText(EditorTitleText(node));
    // isHidden is also false for a view whose parent is hidden, so the parent is asked as well.
    for (QWidget* view : {FRackBox, FFrontBox, FPlanArea})
        if (!view->isHidden() && !view->parentWidget()->isHidden())
            view->update();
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
