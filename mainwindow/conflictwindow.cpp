// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/conflictwindow.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

// Lets the user settle merge conflicts row by row and returns the decisions keyed by conflict. The
// constructor builds one table row per entry of FConflicts, in the same order, so the row number
// links the two. The check marks themselves hold the decisions: Decide writes both marks of a row,
// ItemChanged keeps them opposite after a click, and Choice reads them back. ChooseConflicts runs
// the dialog and passes the result on only when it is confirmed.
QTableWidgetItem* TextItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(text);
    return item;
}

// Starts from TextItem's flags, so the cell can be ticked but its text still cannot be edited.
QTableWidgetItem* ChoiceItem(const QString& text, bool checked)
{
    QTableWidgetItem* item = TextItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

TConflictWindow::TConflictWindow(const std::vector<TMergeConflict>& conflicts,
                                 const QString& siteName, QWidget* parent)
    : QDialog(parent), FConflicts(conflicts), FTable(new QTableWidget(this))
{
    setWindowTitle(u"Konflikte beim Zusammenführen"_s);
    setModal(true);
    resize(900, 420);

    auto* intro = new QLabel(
        u"„%1“ wurde hier und an anderer Stelle unterschiedlich geändert. Wählen Sie je Zeile, "
        u"welche Fassung gilt (die Leertaste setzt das Häkchen)."_s.arg(siteName),
        this);
    intro->setWordWrap(true);
    auto* caption = new QLabel(u"&Konflikte:"_s, this);
    caption->setBuddy(FTable);

    FTable->setAccessibleName(u"Konflikte"_s);
    FTable->setColumnCount(4);
    FTable->setHorizontalHeaderLabels({u"Pfad"_s, u"Feld"_s, u"Hier"_s, u"Dort"_s});
    FTable->setRowCount(static_cast<int>(FConflicts.size()));
    FTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    FTable->setSelectionMode(QAbstractItemView::SingleSelection);
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->setTabKeyNavigation(false); // Tab leaves the table for the buttons
    FTable->verticalHeader()->hide();
    for (int row = 0; row < FTable->rowCount(); ++row) {
        const TMergeConflict& c = FConflicts[static_cast<size_t>(row)];
        FTable->setItem(row, kPathColumn, TextItem(c.Path));
        // A conflict with no field name is shown as concerning the element as a whole.
        FTable->setItem(row, kFieldColumn, TextItem(c.Field.isEmpty() ? u"Element"_s : c.Field));
        // The two marks start opposite, which is the state Decide and ItemChanged maintain from
        // here on.
        FTable->setItem(row, kMineColumn, ChoiceItem(c.Mine, true));
        FTable->setItem(row, kTheirsColumn, ChoiceItem(c.Theirs, false));
    }
    FTable->resizeColumnsToContents();
    // Long values would push the other columns out of view: a width of 500 is cut to 320, while
    // 120 stays. The full text remains in the tooltip.
    for (int col = 0; col < FTable->columnCount(); ++col)
        FTable->setColumnWidth(col, std::min(FTable->columnWidth(col), 320));
    FTable->horizontalHeader()->setStretchLastSection(true);
    // Connected only after the table is filled. setItem also emits itemChanged, and Decide would
    // then reach for the cell of the last column before it exists.
    connect(FTable, &QTableWidget::itemChanged, this, &TConflictWindow::ItemChanged);

    auto* allMine = new QPushButton(u"Alle von &hier"_s, this);
    auto* allTheirs = new QPushButton(u"Alle von &dort"_s, this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(allMine, QDialogButtonBox::ActionRole);
    buttons->addButton(allTheirs, QDialogButtonBox::ActionRole);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setText(u"OK"_s);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(u"Abbrechen"_s);
    for (QPushButton* b : {allMine, allTheirs}) {
        b->setAutoDefault(false);
        // text() returns a copy, so the mnemonic sign is removed from the accessible name while
        // the caption keeps it.
        b->setAccessibleName(b->text().remove(u'&'));
    }
    ok->setDefault(true);
    connect(allMine, &QPushButton::clicked, this, [this] { DecideAll(TMergeSide::Mine); });
    connect(allTheirs, &QPushButton::clicked, this, [this] { DecideAll(TMergeSide::Theirs); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(caption);
    layout->addWidget(FTable, 1);
    layout->addWidget(buttons);

    if (FTable->rowCount() > 0)
        FTable->setCurrentCell(0, kMineColumn);
    FTable->setFocus();
}

// Reads only the "Dort" mark, which is enough because the two are opposite. A row outside the
// table has no item and counts as Mine.
TMergeSide TConflictWindow::Choice(int row) const
{
    const QTableWidgetItem* theirs = FTable->item(row, kTheirsColumn);
    return theirs && theirs->checkState() == Qt::Checked ? TMergeSide::Theirs : TMergeSide::Mine;
}

// Keys are expected to differ between conflicts; for equal keys the later row would replace the
// earlier one.
QHash<QString, TMergeSide> TConflictWindow::Choices() const
{
    QHash<QString, TMergeSide> choices;
    for (int row = 0; row < FTable->rowCount(); ++row)
        choices.insert(FConflicts[static_cast<size_t>(row)].Key, Choice(row));
    return choices;
}

void TConflictWindow::Decide(int row, TMergeSide side)
{
    if (row < 0 || row >= FTable->rowCount())
        return;
    // setCheckState emits itemChanged at once, between the two writes when the row is half
    // updated. The flag makes ItemChanged ignore these signals, which would otherwise call Decide
    // again.
    FUpdating = true;
    FTable->item(row, kMineColumn)
        ->setCheckState(side == TMergeSide::Mine ? Qt::Checked : Qt::Unchecked);
    FTable->item(row, kTheirsColumn)
        ->setCheckState(side == TMergeSide::Theirs ? Qt::Checked : Qt::Unchecked);
    FUpdating = false;
}

void TConflictWindow::DecideAll(TMergeSide side)
{
    for (int row = 0; row < FTable->rowCount(); ++row)
        Decide(row, side);
}

// Changes in the path and field columns carry no decision and are ignored, as are those Decide
// makes itself.
void TConflictWindow::ItemChanged(QTableWidgetItem* item)
{
    if (FUpdating || (item->column() != kMineColumn && item->column() != kTheirsColumn))
        return;
    // The two marks of a row are one choice: setting one clears the other, clearing one sets it.
    const bool isMine = item->column() == kMineColumn;
    const bool checked = item->checkState() == Qt::Checked;
    // Ticking "Hier" (true == true) or clearing "Dort" (false == false) gives Mine; clearing
    // "Hier" or ticking "Dort" makes the sides unequal and gives Theirs. A row therefore never
    // ends with both marks or none.
    Decide(item->row(), isMine == checked ? TMergeSide::Mine : TMergeSide::Theirs);
}

// Blocks until the dialog closes. On cancel the caller's choices stay as they were, so they must
// be used only after true.
bool ChooseConflicts(const TSiteMerge& merge, const QString& siteName, QWidget* parent,
                     QHash<QString, TMergeSide>& choices)
{
    TConflictWindow window(merge.Conflicts(), siteName, parent);
    if (window.exec() != QDialog::Accepted)
        return false;
    choices = window.Choices();
    return true;
}
