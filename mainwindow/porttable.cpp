// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/porttable.h"

#include "model/rack.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace {

// Provides the port grid and the tab-separated text format it exchanges with the clipboard. The
// table stores nothing in the model itself: cells are filled through SetCell(), and paste and jump
// requests leave as signals for the owner to carry out. A delegate supplies drop-down lists for
// the columns where PickList() has entries and the standard editor for the rest. Copying runs from
// the selection through SelectedText() and TabText() to the clipboard; pasting runs from the
// clipboard through ParseTabText() to PasteRequested.
struct TColumnDef {
    const char16_t* Header;
    int Width;
};

// One entry per TColumn value, in the same order, since the constructor looks up widths by column
// number. A column added to the enum without an entry here would get a null header and width 0.
constexpr TColumnDef kColumns[TPortTable::colCount] = {
    {u"Nr.", 46},          {u"Bezeichnung", 140},
    {u"Ziel / Dose", 210}, {u"Gegenstelle (Switch/Port)", 190},
    {u"Verbindung", 220},  {u"Kabel", 90},
    {u"Farbe", 90},        {u"VLAN", 60},
    {u"Bemerkung", 220},   {u"Grundriss", 130},
};

// Drop-down pick lists in "Kabel" and "Farbe"; a choice is stored at once. A cell that holds a
// value from outside the list (pasted, or from an older file) offers that value as well, so
// opening and leaving the list never changes it.
class TPickListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Returns a combo box only for columns with a pick list. An empty list means a text column,
    // which gets the standard editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        const QStringList& entries = TPortTable::PickList(index.column());
        if (entries.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        combo->addItems(entries);
        combo->setAccessibleName(
            index.model()->headerData(index.column(), Qt::Horizontal).toString());
        // createEditor() is const but emitting commitData needs a non-const delegate. The
        // activated signal comes only from a choice by the user, so setCurrentIndex() in
        // setEditorData() commits nothing.
        auto* self = const_cast<TPickListDelegate*>(this);
        QObject::connect(combo, &QComboBox::activated, self,
                         [self, combo] { Q_EMIT self->commitData(combo); });
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (!combo) {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        const QString text = index.data(Qt::EditRole).toString();
        // A value from outside the list is appended and then selected: with 5 entries and no match
        // it becomes index 5. Without this the combo box would keep showing another entry, and
        // closing the editor would write that one into the cell.
        int i = combo->findText(text, Qt::MatchExactly);
        if (i < 0) {
            combo->addItem(text);
            i = combo->count() - 1;
        }
        combo->setCurrentIndex(i);
    }

    // Writes the shown text, not the index, so an appended value goes back unchanged.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            model->setData(index, combo->currentText(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

TPortTable::TPortTable(QWidget* parent)
    : QTableWidget(0, colCount, parent), FCopy(new QAction(u"Zellen kopieren"_s, this)),
      FPaste(new QAction(u"Zellen einfügen"_s, this))
{
    setAccessibleName(u"Ports"_s);
    QStringList headers;
    for (const TColumnDef& c : kColumns)
        headers.append(QString::fromUtf16(c.Header));
    setHorizontalHeaderLabels(headers);
    for (int i = 0; i < colCount; ++i)
        setColumnWidth(i, kColumns[i].Width);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Fixed sections keep the visible column order equal to TColumn, which the column numbers of
    // copied and pasted blocks rely on.
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(26);
    setAlternatingRowColors(true);
    setShowGrid(true);
    setTabKeyNavigation(true);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setItemDelegate(new TPickListDelegate(this));
    setWordWrap(false);

    FCopy->setObjectName(u"copyPortCells"_s);
    FCopy->setShortcut(QKeySequence::Copy);
    FPaste->setObjectName(u"pastePortCells"_s);
    FPaste->setShortcut(QKeySequence::Paste);
    for (QAction* a : {FCopy, FPaste}) {
        // Only while the table itself has the focus: an open cell editor keeps its own keys.
        a->setShortcutContext(Qt::WidgetShortcut);
        // Adding the action to the table makes its shortcut work and also puts it in the context
        // menu, which ActionsContextMenu builds from the widget's actions.
        addAction(a);
    }
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(FCopy, &QAction::triggered, this, &TPortTable::CopyCells);
    connect(FPaste, &QAction::triggered, this, &TPortTable::PasteCells);
    // The connection column is not editable, so a double click there opens no editor and is free
    // to mean a jump.
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == colConnection)
            Q_EMIT ConnectionRequested(row);
    });
}

// True for columns 1 to 8 except 4, the connection column. The comparisons depend on the enum
// order, with colNumber first and colPlan last; a column inserted between them becomes editable by
// default.
bool TPortTable::IsEditable(int column)
{
    return column > colNumber && column < colPlan && column != colConnection;
}

const QStringList& TPortTable::PickList(int column)
{
    // Static because the function returns a reference, which has to outlive the call.
    static const QStringList none;
    if (column == colCable)
        return CableTypes();
    if (column == colColor)
        return ColorNames();
    return none;
}

// An existing item only gets new text and keeps its flags and selection. The edit flag is
// therefore decided once, when the item is created; the table then owns the item.
void TPortTable::SetCell(int row, int column, const QString& text)
{
    if (QTableWidgetItem* it = item(row, column)) {
        it->setText(text);
        return;
    }
    auto* it = new QTableWidgetItem(text);
    if (!IsEditable(column))
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    setItem(row, column, it);
}

// Builds the smallest rectangle around all selected ranges. Cells inside it that are not selected
// become empty, so the others keep their relative places: selecting only (1,2) and (3,4) gives
// three rows of three cells with two of them filled.
QString TPortTable::SelectedText() const
{
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    // Starting values lie outside the table so that the first range replaces them; bottom stays -1
    // if there is no range.
    int top = rowCount();
    int left = columnCount();
    int bottom = -1;
    int right = -1;
    for (const QTableWidgetSelectionRange& r : ranges) {
        top = std::min(top, r.topRow());
        left = std::min(left, r.leftColumn());
        bottom = std::max(bottom, r.bottomRow());
        right = std::max(right, r.rightColumn());
    }
    if (bottom < 0) {
        if (currentRow() < 0 || currentColumn() < 0)
            return {};
        // Without a selection the current cell is copied alone.
        top = bottom = currentRow();
        left = right = currentColumn();
    }
    QList<QStringList> rows;
    for (int r = top; r <= bottom; ++r) {
        QStringList cells;
        for (int c = left; c <= right; ++c) {
            const QTableWidgetItem* it = item(r, c);
            // The current cell used as a fallback is not selected, so the selection test applies
            // only when there are ranges. A cell without an item counts as empty.
            cells.append(it && (ranges.isEmpty() || it->isSelected()) ? it->text() : QString());
        }
        rows.append(cells);
    }
    return TabText(rows);
}

void TPortTable::CopyCells()
{
    const QString text = SelectedText();
    // The text is empty only when there is neither a selection nor a current cell; a single empty
    // cell still yields a line break and replaces the clipboard.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// Uses the current cell as the top left corner of the paste, not the corner of the selection.
// Nothing is written here; the receiver of the signal decides what is stored.
void TPortTable::PasteCells()
{
    if (currentRow() < 0 || currentColumn() < 0)
        return;
    const QList<QStringList> rows = ParseTabText(QApplication::clipboard()->text());
    if (!rows.isEmpty())
        Q_EMIT PasteRequested(currentRow(), currentColumn(), rows);
}

void TPortTable::keyPressEvent(QKeyEvent* e)
{
    // The view copies a single cell itself; the block and the paste are ours.
    if (e->matches(QKeySequence::Copy)) {
        FCopy->trigger();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        FPaste->trigger();
        return;
    }
    // Only Enter with Ctrl is taken; plain Enter goes on to the base class.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (e->modifiers() & Qt::ControlModifier) && currentRow() >= 0) {
        Q_EMIT ConnectionRequested(currentRow());
        return;
    }
    QTableWidget::keyPressEvent(e);
}

// Reads one cell per pass of the outer loop and then looks at the character that ended it: a tab
// continues the row, a line break closes it, the end of the text stops the loop. Rows may differ
// in length, and an empty line in the middle gives a row with one empty cell.
QList<QStringList> ParseTabText(const QString& text)
{
    QList<QStringList> rows;
    QStringList cells;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // The end of the text counts as a break, so callers may pass an index equal to n.
    const auto atBreak = [&](qsizetype k) {
        return k >= n || text[k] == u'\t' || text[k] == u'\n' || text[k] == u'\r';
    };
    while (i < n) {
        QString cell;
        bool quoted = false;
        if (text[i] == u'"') {
            // Quoted only when the closing quote ends the cell; otherwise the quote is text.
            QString q;
            qsizetype k = i + 1;
            bool closed = false;
            while (k < n) {
                if (text[k] == u'"') {
                    // A doubled quote inside a quoted cell stands for one quote and does not close
                    // it.
                    if (k + 1 < n && text[k + 1] == u'"') {
                        q += u'"';
                        k += 2;
                        continue;
                    }
                    closed = true;
                    ++k;
                    break;
                }
                q += text[k++];
            }
            // i moves only if the quoted form holds. For "a"b the closing quote is followed by b,
            // so i still points at the first quote and the cell is read again as plain text,
            // quotes included.
            if (closed && atBreak(k)) {
                cell = q;
                i = k;
                quoted = true;
            }
        }
        if (!quoted) {
            const qsizetype start = i;
            while (!atBreak(i))
                ++i;
            cell = text.mid(start, i - start);
        }
        cells.append(cell);
        if (i >= n)
            break;
        if (text[i] == u'\t') {
            ++i;
            if (i >= n)
                cells.append(QString()); // a tab at the very end leaves an empty last cell
            continue;
        }
        // A line break: CR LF, LF or a lone CR.
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        ++i;
        rows.append(cells);
        cells.clear();
    }
    // Adds a last row that had no line break. After a final line break the list is empty, so "a"
    // with or without one gives a single row.
    if (!cells.isEmpty())
        rows.append(cells);
    return rows;
}

QString TabText(const QList<QStringList>& rows)
{
    QString out;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (const QString& c : row) {
            // Only a quote at the start needs quoting, because ParseTabText() gives quotes a
            // meaning only there: 19" stays as it is, while "x becomes """x".
            if (c.contains(u'\t') || c.contains(u'\n') || c.contains(u'\r') || c.startsWith(u'"')) {
                QString q = c;
                q.replace(u"\""_s, u"\"\""_s);
                cells.append(u'"' + q + u'"');
            } else {
                cells.append(c);
            }
        }
        out += cells.join(u'\t') + u'\n';
    }
    return out;
}
