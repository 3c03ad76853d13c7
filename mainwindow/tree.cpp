// SPDX-License-Identifier: GPL-3.0-or-later
// The document tree on the left and the structure commands of the second tool bar.
#include "mainwindow/mainform.h"

#include "mainwindow/autosave.h"
#include "mainwindow/editlocks.h"
#include "mainwindow/floorview.h"

#include "model/errors.h"
#include "prompts/prompts.h"
#include "storage/undohistory.h"
#include "storage/workspace.h"

#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Fills the tree widget from the document's nodes and carries out the commands that add, copy,
// move and delete them. Tree items hold their node's address as an integer under Qt::UserRole and
// FItems leads back from node to item, so both are valid only while node and item live. A command
// changes the model first, then calls MarkChanged, RefreshTree and UpdateStatus; deleting a site
// skips MarkChanged. RefreshTree rebuilds the items and selects a node, which reaches ShowNode
// through the selection handler or directly.
TDocNode* NodeOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<TDocNode*>(item->data(0, Qt::UserRole).value<quintptr>())
                : nullptr;
}

// Repainting of the tree is suspended while it is refilled, also when that fails.
class TNoUpdates {
public:
    explicit TNoUpdates(QWidget* w) : FWidget(w) { w->setUpdatesEnabled(false); }
    ~TNoUpdates() { FWidget->setUpdatesEnabled(true); }
    TNoUpdates(const TNoUpdates&) = delete;
    TNoUpdates& operator=(const TNoUpdates&) = delete;

private:
    // Not owned; the widget has to outlive the guard, whose destructor still calls it.
    QWidget* FWidget;
};

} // namespace

// The table is indexed by the enum's value, so its order has to match TNodeType: value 1 gives
// "Standort". A value past the end gives an empty string.
QString KindName(TNodeType kind)
{
    static const char16_t* const names[] = {u"Projekt", u"Standort",        u"Gebäude",   u"Etage",
                                            u"Raum",    u"Netzwerkschrank", u"Patchpanel"};
    const auto i = static_cast<size_t>(kind);
    return i < std::size(names) ? QString::fromUtf16(names[i]) : QString();
}

void TMainForm::RefreshTree(TDocNode* select)
{
    // While this is false, TreeSelectionChanged returns at once. Clearing the tree can change the
    // current item, and after a deletion old items still hold addresses of freed nodes.
    FTreeHandlerAttached = false;
    {
        TNoUpdates noUpdates(FTree);
        FTree->clear();
        // clear() above has freed the items, so the pointers kept here would dangle.
        FItems.clear();
        for (const auto& site : FWs->Root()->Children())
            AddTreeItem(nullptr, site.get());
    }
    // Has to be true again before SelectNode, which relies on the handler to show the node.
    FTreeHandlerAttached = true;

    if (!select && FWs->Root()->ChildCount() > 0)
        select = FWs->Root()->Child(0);
    if (select)
        SelectNode(select);
    else
        ShowNode(nullptr);
}

void TMainForm::AddTreeItem(QTreeWidgetItem* parent, TDocNode* node)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FTree);
    item->setText(0, TreeItemText(node));
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    const TNodeType t = node->NodeType();
    if (t == ntSite || t == ntBuilding || t == ntRack) {
        QFont f = FTree->font();
        f.setBold(true);
        item->setFont(0, f);
    }
    // SelectNode and UpdateTreeItemText find the item through this map; a node missing from it
    // counts as not in the tree.
    FItems.insert(node, item);
    if (t == ntSite)
        FEditLocks->Decorate(item, static_cast<TSite*>(node));
    // A rack lists its devices in the order of SortedPanels, other nodes list their children in
    // stored order.
    if (t == ntRack) {
        for (TPatchPanel* p : static_cast<TRack*>(node)->SortedPanels())
            AddTreeItem(item, p);
    } else {
        for (const auto& c : node->Children())
            AddTreeItem(item, c.get());
    }
    item->setExpanded(true);
}

// A floor with display text "Etage 2", level "OG" and a plan reads "Etage 2 [OG]  – Grundriss".
QString TMainForm::TreeItemText(const TDocNode* node) const
{
    QString s = node->DisplayText();
    if (node->NodeType() == ntFloor) {
        const auto* f = static_cast<const TFloor*>(node);
        if (!f->Level.isEmpty())
            s += u" ["_s + f->Level + u']';
        if (f->HasPlan())
            s += u"  – Grundriss"_s;
    }
    return s;
}

void TMainForm::SelectNode(TDocNode* node)
{
    QTreeWidgetItem* item = node ? FItems.value(node) : nullptr;
    if (item) {
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            p->setExpanded(true);
        // Setting the item that is already current emits no signal, so that case falls through to
        // the direct ShowNode call below.
        if (FTree->currentItem() != item) {
            FTree->setCurrentItem(item); // the selection handler shows the node
            return;
        }
    }
    ShowNode(item ? node : nullptr);
}

void TMainForm::TreeSelectionChanged()
{
    if (!FTreeHandlerAttached)
        return;
    ShowNode(NodeOf(FTree->currentItem()));
}

void TMainForm::UpdateTreeItemText(TDocNode* node)
{
    if (QTreeWidgetItem* item = FItems.value(node))
        item->setText(0, TreeItemText(node));
}

// Adds a node of the given kind under the nearest fitting parent: the current node or one of its
// ancestors whose type is one lower. With a rack selected, a new room (4) goes to the floor (3)
// above that rack. Returns nullptr for a kind outside 1 to 6 or when no such parent exists.
TDocNode* TMainForm::AddNode(int kind)
{
    if (kind < 1 || kind > 6)
        return nullptr;
    const auto type = static_cast<TNodeType>(kind);
    const auto parentType = static_cast<TNodeType>(kind - 1);
    TDocNode* parent = nullptr;
    if (type == ntSite)
        parent = FWs->Root();
    else if (FCurrent)
        parent = FCurrent->NodeType() == parentType ? FCurrent : FCurrent->Ancestor(parentType);
    if (!parent) {
        FPrompts.ShowMessage(
            u"Bitte zuerst ein Element vom Typ \"%1\" auswählen."_s.arg(KindName(parentType)));
        return nullptr;
    }
    // Zero lets AddDeviceAt look for a free position itself.
    if (type == ntPanel)
        return AddDeviceAt(static_cast<TRack*>(parent), 0);

    TDocNodePtr created = CreateNode(type);
    // Counted before the node is added: with two floors present, the new one becomes "Etage 3".
    const int number = parent->ChildCount() + 1;
    switch (type) {
    case ntSite: created->Name = u"Neuer Standort"_s; break;
    case ntBuilding: created->Name = u"Neues Gebäude"_s; break;
    case ntFloor: created->Name = u"Etage %1"_s.arg(number); break;
    case ntRoom: created->Name = u"Neuer Raum"_s; break;
    default: created->Name = u"Schrank %1"_s.arg(number); break;
    }
    TDocNode* node = parent->AddChild(std::move(created));
    MarkChanged(node); // a new site is modified: it has no file yet
    RefreshTree(node);
    UpdateStatus();
    return node;
}

TPatchPanel* TMainForm::AddDeviceAt(TRack* rack, int he)
{
    auto p = std::make_unique<TPatchPanel>();
    p->Width = rack->Width;
    p->SetPortCount(rack->Width == rw10 ? 12 : 24);
    p->PosHE = he > 0 ? he : rack->NextFreeHE(1);
    // Padded to two digits from the count before adding: a rack with four devices gets "PP-05".
    p->Name = u"PP-%1"_s.arg(rack->ChildCount() + 1, 2, 10, QChar(u'0'));
    TPatchPanel* device = rack->AddChild(std::move(p));
    MarkChanged(device);
    RefreshTree(device);
    UpdateStatus();
    return device;
}

void TMainForm::DuplicateClick()
{
    TDocNode* current = FCurrent;
    if (!current || !current->Parent())
        return;
    TDocNodePtr copy = current->Clone();
    copy->Name = current->Name + u" (Kopie)"_s;
    if (current->NodeType() == ntPanel) {
        auto* device = static_cast<TPatchPanel*>(copy.get());
        // The copy needs a position of its own, searched with its own height so that a taller
        // device gets enough units.
        if (TRack* rack = static_cast<TPatchPanel*>(current)->Rack())
            device->PosHE = rack->NextFreeHE(device->HeightHE);
    }
    TDocNode* added = current->Parent()->AddChild(std::move(copy));
    MarkChanged(added);
    RefreshTree(added);
    UpdateStatus();
}

void TMainForm::MoveUpClick()
{
    MoveClick(+1);
}

void TMainForm::MoveDownClick()
{
    MoveClick(-1);
}

// Up (+1) moves a device one unit higher in its rack and any other node one place earlier
// among its siblings; down (-1) the other way.
void TMainForm::MoveClick(int direction)
{
    TDocNode* node = FCurrent;
    if (!node || !node->Parent())
        return;
    if (node->NodeType() == ntPanel) {
        auto* device = static_cast<TPatchPanel*>(node);
        TRack* rack = device->Rack();
        // The topmost unit, not PosHE, is held against the rack's height, so a device of several
        // units stops when its top reaches the end.
        if (direction > 0 && rack && device->TopHE() < rack->HeightHE)
            ++device->PosHE;
        else if (direction < 0 && device->PosHE > 1)
            --device->PosHE;
        // The site counts as changed even when the device is already at the end.
    } else {
        TDocNode* parent = node->Parent();
        const int i = parent->IndexOf(node);
        // Earlier siblings have smaller indexes, so up (+1) subtracts: index 2 changes places with
        // index 1.
        const int j = i - direction;
        if (j < 0 || j >= parent->ChildCount())
            return;
        parent->ExchangeChildren(i, j);
    }
    MarkChanged(node);
    RefreshTree(node);
    UpdateStatus();
}

void TMainForm::DeleteClick()
{
    TDocNode* node = FCurrent;
    if (!node || !node->Parent())
        return;
    // Both values are filled in by one call, so a "%1" inside a node's name is not replaced again.
    QString question = u"%1 \"%2\" wirklich löschen?"_s.arg(KindName(node->NodeType()), node->Name);
    if (node->ChildCount() > 0)
        question += u"\nAlle untergeordneten Elemente werden ebenfalls gelöscht."_s;
    if (node->NodeType() == ntSite)
        question += u"\n\nDie Standort-Datei wird zur Sicherheit in \"*.lvsite.bak\" umbenannt."_s;
    if (!Confirm(question))
        return;

    // Read before the deletion, because node is dangling afterwards and the refresh still needs
    // the parent.
    TDocNode* parent = node->Parent();
    ShowNode(nullptr);
    FPlanArea->ForgetPlanSelection(); // it may point into the nodes about to be freed

    if (node->NodeType() == ntSite) {
        try {
            // Autosave and history are given the site's pointer, so both have to let go of it
            // before DeleteSite.
            FAutoSave->Forget(static_cast<TSite*>(node));
            ForgetHistory(static_cast<TSite*>(node));
            FWs->DeleteSite(static_cast<TSite*>(node));
        } catch (const TError& e) {
            FPrompts.ShowMessage(u"Fehler beim Löschen: "_s + e.Message());
        }
        // Runs after a failure too, and selects the first site there is.
        RefreshTree(nullptr);
    } else {
        // Reported after the deletion, so that the history holds the site without the node.
        parent->DeleteChild(node);
        MarkChanged(parent);
        RefreshTree(parent);
    }
    UpdateStatus();
}
