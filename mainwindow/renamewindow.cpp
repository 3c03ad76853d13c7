// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/renamewindow.h"

#include "mainwindow/devicearea.h"
#include "mainwindow/mainform.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

// Renames a series of items by a number pattern, with a preview before anything is applied. For a
// panel the dialog works on the given ports, for another node on its ticked children; FDevice
// tells the two modes apart. Changes to the inputs lead to UpdatePlan(), which reads the widgets,
// builds FPlan and shows it in the table, the note and the button state. Rename() builds the plan
// afresh, applies it and then has the main form refresh what it shows.
QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

} // namespace

// Builds the widgets for one of the two modes. FField exists only for ports, FChildren only for
// child nodes, and FRewrite only if one of the children is a panel, so code using them has to
// check the mode or the pointer. The node is borrowed and must outlive the dialog.
TRenameWindow::TRenameWindow(TMainForm& form, TDocNode* node, const std::vector<int>& ports,
                             QWidget* parent)
    : QDialog(parent), FForm(form), FNode(node), FPorts(ports), FPattern(new QLineEdit(this)),
      FStart(new QSpinBox(this)), FStep(new QSpinBox(this)), FPreview(new QTableWidget(this)),
      FNote(new QLabel(this)), FRename(new QPushButton(u"Umbenennen"_s, this))
{
    setWindowTitle(u"Umbenennen – %1"_s.arg(node->Name));
    setModal(true);
    resize(760, 600);
    if (node->NodeType() == ntPanel)
        FDevice = static_cast<TPatchPanel*>(node);

    auto* grid = new QGridLayout;
    // The row number moves on with the last widget of a row, which is why the caption before it
    // uses row without the increment.
    int row = 0;
    if (FDevice) {
        FField = new QComboBox(this);
        FField->addItems({u"Bezeichnung"_s, u"Ziel / Dose"_s});
        FField->setAccessibleName(u"Feld"_s);
        grid->addWidget(
            new QLabel(u"%1 Ports von %2"_s.arg(QString::number(ports.size()), node->Name), this),
            row++, 0, 1, 4);
        grid->addWidget(Caption(u"&Feld:"_s, FField, this), row, 0);
        grid->addWidget(FField, row++, 1);
    } else {
        FChildren = new QListWidget(this);
        FChildren->setAccessibleName(u"Umzubenennende Elemente"_s);
        bool devices = false;
        for (const auto& c : node->Children()) {
            auto* item = new QListWidgetItem(c->Name, FChildren);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            // FNodes runs parallel to the list rows: UpdatePlan() finds the node of row i at index
            // i. Sorting the list or skipping a child in only one of them would rename the wrong
            // nodes. The pointers are borrowed from the parent's children.
            FNodes.push_back(c.get());
            // Rewriting remote ends is offered only if at least one child is a panel.
            devices = devices || c->NodeType() == ntPanel;
        }
        grid->addWidget(Caption(u"&Elemente:"_s, FChildren, this), row, 0, Qt::AlignTop);
        grid->addWidget(FChildren, row++, 1, 1, 3);
        if (devices) {
            FRewrite = new QCheckBox(u"&Gegenstellen mit dem alten Gerätenamen anpassen"_s, this);
            FRewrite->setChecked(true);
            grid->addWidget(FRewrite, row++, 1, 1, 3);
        }
    }
    FPattern->setAccessibleName(u"Muster"_s);
    // For a device named SW1 the suggestion is SW1-{nr:02}; children start with the bare number.
    FPattern->setText(FDevice ? node->Name + u"-{nr:02}"_s : u"{nr:02}"_s);
    FStart->setRange(-999999, 999999);
    FStart->setValue(1);
    FStart->setAccessibleName(u"Start"_s);
    FStep->setRange(-1000, 1000);
    FStep->setValue(1);
    FStep->setAccessibleName(u"Schritt"_s);
    grid->addWidget(Caption(u"&Muster:"_s, FPattern, this), row, 0);
    grid->addWidget(FPattern, row++, 1, 1, 3);
    auto* hint = new QLabel(u"{nr}, {nr:03} (Stellen), {raum}, {schrank}, {etage}, {gebaeude}, "
                            u"{standort}"_s,
                            this);
    hint->setTextFormat(Qt::PlainText);
    grid->addWidget(hint, row++, 1, 1, 3);
    grid->addWidget(Caption(u"&Start:"_s, FStart, this), row, 0);
    grid->addWidget(FStart, row, 1);
    grid->addWidget(Caption(u"Sc&hritt:"_s, FStep, this), row, 2);
    grid->addWidget(FStep, row++, 3);

    FPreview->setAccessibleName(u"Vorschau"_s);
    FPreview->setColumnCount(3);
    FPreview->setHorizontalHeaderLabels({u"Was"_s, u"Alt"_s, u"Neu"_s});
    FPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FPreview->verticalHeader()->hide();
    FPreview->horizontalHeader()->setStretchLastSection(true);
    FNote->setTextFormat(Qt::PlainText);
    FNote->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(FRename, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(u"Abbrechen"_s);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 2);
    layout->addWidget(Caption(u"&Vorschau:"_s, FPreview, this));
    layout->addWidget(FPreview, 3);
    layout->addWidget(FNote);
    layout->addWidget(buttons);

    // Connected only now, so setting the starting values above does not run UpdatePlan() on a
    // half-built dialog. The single call at the end fills the preview for the first time.
    connect(FPattern, &QLineEdit::textChanged, this, &TRenameWindow::UpdatePlan);
    for (QSpinBox* s : {FStart, FStep})
        connect(s, &QSpinBox::valueChanged, this, &TRenameWindow::UpdatePlan);
    if (FField)
        connect(FField, &QComboBox::currentIndexChanged, this, &TRenameWindow::UpdatePlan);
    if (FChildren)
        connect(FChildren, &QListWidget::itemChanged, this, &TRenameWindow::UpdatePlan);
    if (FRewrite)
        connect(FRewrite, &QCheckBox::toggled, this, &TRenameWindow::UpdatePlan);
    // Goes to Rename() instead of accept(), because the dialog may close only after the plan has
    // been applied.
    connect(FRename, &QPushButton::clicked, this, &TRenameWindow::Rename);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdatePlan();
    FPattern->setFocus();
    // With the suggestion selected, typing replaces it at once.
    FPattern->selectAll();
}

// Goes through the widget, so a changed text refreshes the plan just as typing does. The other
// setters work the same way.
void TRenameWindow::SetPattern(const QString& pattern)
{
    FPattern->setText(pattern);
}

// The spin box limits the value to its range of -999999 to 999999.
void TRenameWindow::SetStart(int start)
{
    FStart->setValue(start);
}

void TRenameWindow::SetStep(int step)
{
    FStep->setValue(step);
}

// 0 picks the caption and 1 the target; without a port selection there is no such field and the
// call does nothing.
void TRenameWindow::SetField(int field)
{
    if (FField)
        FField->setCurrentIndex(field);
}

// Rebuilds the plan from the current widget values and then the whole preview. Rows are listed
// even if the plan has an error; the note then gives the reason and the button is disabled.
void TRenameWindow::UpdatePlan()
{
    if (FDevice) {
        // Index 1 is the second entry added to the combo box in the constructor; the two orders
        // have to agree.
        FPlan = PlanRenamePorts(FDevice, FPorts, FField->currentIndex() == 1 ? ptTarget : ptCaption,
                                FPattern->text(), FStart->value(), FStep->value());
    } else {
        std::vector<TDocNode*> ticked;
        for (int i = 0; i < FChildren->count(); ++i)
            if (FChildren->item(i)->checkState() == Qt::Checked)
                ticked.push_back(FNodes[static_cast<size_t>(i)]);
        // FRewrite is null when no child is a panel, which counts as not rewriting.
        FPlan = PlanRenameNodes(ticked, FPattern->text(), FStart->value(), FStep->value(),
                                FRewrite && FRewrite->isChecked());
    }
    FPreview->setRowCount(0);
    const auto add = [this](const QString& what, const QString& old, const QString& now) {
        const int r = FPreview->rowCount();
        FPreview->insertRow(r);
        FPreview->setItem(r, 0, new QTableWidgetItem(what));
        FPreview->setItem(r, 1, new QTableWidgetItem(old));
        FPreview->setItem(r, 2, new QTableWidgetItem(now));
    };
    // An item without a node describes a port, so its Port is read only in that case.
    for (const TRenameItem& item : FPlan.Items)
        add(item.Node ? KindName(item.Node->NodeType()) : u"Port %1"_s.arg(item.Port->Number),
            item.Old, item.New);
    // Remote ends follow the renamed items, labelled with the device and port whose text changes.
    for (const TRemoteRewrite& r : FPlan.Rewrites)
        add(u"Gegenstelle von %1 · Port %2"_s.arg(r.Device->Name, QString::number(r.Port->Number)),
            r.Old, r.New);
    FPreview->resizeColumnsToContents();
    if (!FPlan.Ok())
        FNote->setText(FPlan.Error);
    else
        FNote->setText(
            FPlan.Rewrites.empty()
                ? u"%1 Namen werden geändert."_s.arg(FPlan.Items.size())
                : u"%1 Namen und %2 Gegenstellen werden geändert."_s.arg(
                      QString::number(FPlan.Items.size()), QString::number(FPlan.Rewrites.size())));
    // A plan without errors may still hold no changes, and then there is nothing to rename.
    FRename->setEnabled(FPlan.Ok() && !FPlan.Items.empty());
}

// Applies the plan and refreshes the views, in that order, since they have to read the new names.
void TRenameWindow::Rename()
{
    // Planning again makes sure that what is applied matches the widgets now. If the new plan
    // fails or is empty, the dialog stays open with the note updated.
    UpdatePlan();
    if (!FPlan.Ok() || FPlan.Items.empty())
        return;
    ApplyRename(FPlan);
    // A set, because a device can be renamed itself and also have several rewritten remote ends;
    // its tree text is then updated once.
    QSet<TDocNode*> touched;
    // Port items carry no node. In port mode only the devices of rewritten remote ends can get
    // into the set.
    for (const TRenameItem& item : FPlan.Items)
        if (item.Node)
            touched.insert(item.Node);
    for (const TRemoteRewrite& r : FPlan.Rewrites)
        touched.insert(r.Device);
    FForm.NameStep(u"Umbenennen"_s);
    FForm.NodeChanged(FNode);
    // FNode has already been reported through NodeChanged(), so the loop leaves it out.
    for (TDocNode* n : touched)
        if (n != FNode)
            FForm.UpdateTreeItemText(n);
    // The device on show need not be FNode, yet its captions, targets or remote ends may have
    // changed, so its grid is filled again.
    if (FForm.CurrentDevice())
        FForm.DeviceArea()->FillPortGrid(FForm.CurrentDevice());
    accept();
}
