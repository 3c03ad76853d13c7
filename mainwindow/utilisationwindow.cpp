// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/utilisationwindow.h"

#include "appearance/apptheme.h"
#include "mainwindow/mainform.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Shows port use below a node as a two-level list: a grand total, then one total row per rack with
// its devices beneath. The constructor computes and sorts the numbers once, and AddRow writes them
// into each row as texts and also as raw data under the roles declared here. TBarDelegate paints
// its column from those raw counts alone. ChooseItem reads the device address stored in the name
// column, closes the dialog and has the main form select that device, so the devices have to stay
// alive while the window is open.
enum TRole { roDevice = Qt::UserRole, roPorts, roUsed, roPlaced };

// The bar of a row: used ports in the accent colour, free ones in the panel colour, and the
// share placed on a plan as a line below; the percentage on top.
class TBarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows tall enough for a bar with its percentage inside.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The bar is 7 pixels lower than its row (2 above, 5 below), so 10 extra pixels leave it 3
        // more than the text height: a 16 pixel font gives a row of 26 and a bar of 19.
        size.setHeight(std::max(size.height(), option.fontMetrics.height() + 10));
        return size;
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // The row's background and selection as the style draws them, without the text.
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        // Otherwise the style would draw the percentage as well, underneath the bar.
        o.text.clear();
        QStyle* style = o.widget ? o.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        const int ports = index.data(roPorts).toInt();
        // Also keeps the divisions below from dividing by zero; such a row shows neither bar nor
        // percentage.
        if (ports <= 0)
            return;
        const int used = index.data(roUsed).toInt();
        const int placed = index.data(roPlaced).toInt();
        const QRectF r = QRectF(option.rect).adjusted(4, 2, -4, -5);
        // The view uses one painter for many cells, so pen and brush have to be put back.
        p->save();
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(PanelColor()));
        p->drawRect(r);
        p->setBrush(QColor::fromRgba(AccentColor()));
        // Multiplying first keeps this in floating point: 6 of 24 ports in a 200 pixel bar fill 50
        // pixels.
        p->drawRect(QRectF(r.left(), r.top(), r.width() * used / ports, r.height()));
        p->setBrush(QColor::fromRgba(SubtleTextColor()));
        // Lies in the 5 pixels left free under the bar: one pixel of gap, then two of line.
        p->drawRect(QRectF(r.left(), r.bottom() + 1, r.width() * placed / ports, 2));
        p->setPen(QColor::fromRgba(TextColor()));
        p->drawText(r, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        p->restore();
    }
};

// Fills a row and returns it, so that a rack's row can serve as parent of its devices. A null
// device marks a total row, which ChooseItem ignores.
QTreeWidgetItem* AddRow(QTreeWidgetItem* item, const QString& name, const TPortUse& u,
                        TPatchPanel* device)
{
    item->setText(TUtilisationWindow::colName, name);
    item->setText(TUtilisationWindow::colBar, u"%1 %"_s.arg(u.Percent()));
    item->setText(TUtilisationWindow::colPorts, QString::number(u.Ports));
    item->setText(TUtilisationWindow::colUsed, QString::number(u.Used));
    item->setText(TUtilisationWindow::colFree, QString::number(u.Free()));
    item->setText(TUtilisationWindow::colPlaced, QString::number(u.Placed));
    for (int c = TUtilisationWindow::colPorts; c < TUtilisationWindow::colCount; ++c)
        item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // The delegate is handed an index of the bar column, so the counts have to be stored in that
    // column.
    item->setData(TUtilisationWindow::colBar, roPorts, u.Ports);
    item->setData(TUtilisationWindow::colBar, roUsed, u.Used);
    item->setData(TUtilisationWindow::colBar, roPlaced, u.Placed);
    item->setData(TUtilisationWindow::colName, roDevice,
                  QVariant::fromValue(reinterpret_cast<quintptr>(device)));
    return item;
}

} // namespace

TDocNode* UtilisationNode(TDocNode* current)
{
    if (!current)
        return nullptr;
    switch (current->NodeType()) {
    case ntSite:
    case ntBuilding:
    case ntFloor:
    case ntRoom:
    case ntRack: return current;
    case ntPanel: return current->Ancestor(ntRack);
    // Named instead of covered by a default, so that compilers can warn when a node type is added
    // and not handled here.
    case ntProject: break;
    }
    return nullptr;
}

TUtilisationWindow::TUtilisationWindow(TMainForm& form, TDocNode* node, QWidget* parent)
    : QDialog(parent), FForm(form), FUse(Utilisation(node)), FView(new QTreeWidget(this)),
      FNote(new QLabel(this))
{
    // Has to come before the rows are made, as they are added in the order FUse then has.
    SortFullestFirst(FUse);
    setWindowTitle(u"Belegung – %1"_s.arg(node ? node->Name : QString()));
    setModal(true);
    resize(860, 600);

    FView->setAccessibleName(u"Belegung je Gerät"_s);
    FView->setColumnCount(colCount);
    FView->setHeaderLabels(
        {u"Gerät"_s, u"Belegung"_s, u"Ports"_s, u"Belegt"_s, u"Frei"_s, u"Im Grundriss"_s});
    // The view does not take ownership of a delegate; passing it as parent gets the delegate freed
    // with it.
    FView->setItemDelegateForColumn(colBar, new TBarDelegate(FView));
    FView->setUniformRowHeights(true);
    FView->setAllColumnsShowFocus(true);
    // Leaves the name column as the only one that takes up spare width.
    FView->header()->setStretchLastSection(false);
    FView->header()->setSectionResizeMode(colName, QHeaderView::Stretch);
    FView->setColumnWidth(colBar, 260);

    FView->setUpdatesEnabled(false);
    AddRow(new QTreeWidgetItem(FView), u"Gesamt: %1"_s.arg(node ? node->Name : QString()),
           FUse.Total, nullptr);
    for (const TRackUse& r : FUse.Racks) {
        // Devices that stand in no rack come in a group whose Rack is null.
        QTreeWidgetItem* rack = AddRow(new QTreeWidgetItem(FView),
                                       r.Rack ? r.Rack->Name : u"(ohne Schrank)"_s, r.Use, nullptr);
        for (const TDeviceUse& d : r.Devices)
            AddRow(new QTreeWidgetItem(rack), d.Device->Name, d.Use, d.Device);
    }
    FView->expandAll();
    FView->setUpdatesEnabled(true);

    FNote->setTextFormat(Qt::PlainText);
    FNote->setWordWrap(true);
    // The numbers are turned into strings so that one arg call fills all five places in a single
    // pass.
    FNote->setText(FUse.Racks.empty()
                       ? u"Hier gibt es keine Geräte mit Ports."_s
                       : u"Belegt: %1 von %2 Ports (%3 %), frei: %4, im Grundriss: %5. Enter oder "
                         u"ein Klick auf ein Gerät zeigt es."_s.arg(
                             QString::number(FUse.Total.Used), QString::number(FUse.Total.Ports),
                             QString::number(FUse.Total.Percent()),
                             QString::number(FUse.Total.Free()),
                             QString::number(FUse.Total.Placed)));

    auto* caption = new QLabel(u"&Geräte, die vollsten zuerst:"_s, this);
    caption->setBuddy(FView);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(u"Schließen"_s);
    // Enter is meant for the list; an auto-default button could take the same key press and close
    // the window.
    close->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(FView, 1);
    layout->addWidget(FNote);
    layout->addWidget(buttons);

    connect(FView, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* it) { ChooseItem(it); });
    // Activation covers the keyboard, where Enter chooses the current row.
    connect(FView, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* it) { ChooseItem(it); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The first row is the grand total, so pressing Enter right after opening does nothing.
    FView->setCurrentItem(FView->topLevelItem(0));
    FView->setFocus();
}

void TUtilisationWindow::ChooseItem(QTreeWidgetItem* item)
{
    auto* device =
        item ? reinterpret_cast<TPatchPanel*>(item->data(colName, roDevice).value<quintptr>())
             : nullptr;
    if (!device)
        return;
    // The modal dialog is closed before the main window changes its selection; device was read
    // from the item beforehand.
    accept();
    FForm.SelectNode(device);
}
