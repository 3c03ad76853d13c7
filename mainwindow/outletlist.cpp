// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/outletlist.h"

#include "model/node.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

using namespace Qt::StringLiterals;

namespace {

// The search text without the blanks and control characters at both ends.
QString TrimmedQuery(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    // For " ab " this loop stops at b = 1 and the next at e = 3, so mid(1, 2) gives "ab". A text
    // of blanks only runs b up to e, the second loop then does nothing and the result is empty,
    // which Fill takes as no search.
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

} // namespace

QString PlacedFloorName(TDocNode* site, const TPort* port)
{
    if (!port || !port->IsPlaced())
        return QString();
    // The type is checked as well as the id, so an id that leads to some other node also gives
    // "?". A placed port with no site to search in ends the same way.
    TDocNode* floor = site ? FindById(site, port->PlanFloor) : nullptr;
    return floor && floor->NodeType() == ntFloor ? floor->Name : u"?"_s;
}

TOutletList::TOutletList(QWidget* parent)
    : QWidget(parent), FChkUnplaced(new QCheckBox(u"Nur nicht platzierte Dosen anzeigen"_s, this)),
      FSearch(new QLineEdit(this)), FPortList(new QListWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(0);
    auto* caption = new QLabel(u"Dosen der Patchpanels in diesem Gebäude:"_s, this);
    caption->setFixedHeight(22);
    caption->setBuddy(FPortList);
    layout->addWidget(caption);
    FChkUnplaced->setFixedHeight(24);
    FChkUnplaced->setAccessibleName(FChkUnplaced->text());
    layout->addWidget(FChkUnplaced);
    layout->addSpacing(2);
    FSearch->setPlaceholderText(u"Suchen (Panel, Bezeichnung, Ziel) …"_s);
    FSearch->setAccessibleName(u"Suchen"_s);
    FSearch->setClearButtonEnabled(true);
    layout->addWidget(FSearch);
    layout->addSpacing(4);
    FPortList->setAccessibleName(u"Dosen"_s);
    FPortList->setSelectionMode(QAbstractItemView::SingleSelection);
    FPortList->setUniformItemSizes(true); // rows of one height lay out without measuring each
    layout->addWidget(FPortList, 1);

    // The callback is looked up when the signal arrives, so the owner may set or replace it after
    // construction, and one that is not set is skipped.
    connect(FChkUnplaced, &QCheckBox::toggled, this, [this] {
        if (OnFilterChanged)
            OnFilterChanged();
    });
    connect(FSearch, &QLineEdit::textChanged, this, [this] {
        if (OnFilterChanged)
            OnFilterChanged();
    });
    connect(FPortList, &QListWidget::currentRowChanged, this, &TOutletList::RowChanged);
}

void TOutletList::Clear()
{
    // Clearing the list moves its current row to -1, which Qt signals. The flag makes RowChanged
    // ignore that, so OnChoose is not called while rows and references are out of step.
    FFillingList = true;
    FPortList->clear();
    FListRefs.clear();
    FFillingList = false;
}

void TOutletList::Fill(TFloor* floor, const TPort* selected)
{
    FFillingList = true;
    FPortList->setUpdatesEnabled(false);
    FPortList->clear();
    FListRefs.clear();
    int selRow = -1;
    // Without a floor, or with a floor outside a building, the list stays empty and selRow stays
    // -1.
    if (TDocNode* building = floor ? floor->Ancestor(ntBuilding) : nullptr) {
        TDocNode* site = floor->Ancestor(ntSite);
        const bool unplacedOnly = FChkUnplaced->isChecked();
        // Both the query and the row text are put in upper case, so the search ignores case.
        const QString query = TrimmedQuery(FSearch->text()).toUpper();
        QStringList rows;
        for (const TPortRef& ref : OutletPorts(building)) {
            if (unplacedOnly && ref.Port->IsPlaced())
                continue;
            const QString text = PortListText(ref);
            if (!query.isEmpty() && !text.toUpper().contains(query))
                continue;
            // The size before push_back is the index the row is about to get. Only the first row
            // of the port counts.
            if (ref.Port == selected && selRow < 0)
                selRow = static_cast<int>(FListRefs.size());
            // References and row texts are appended together, after both filters. RowChanged and
            // SelectPort depend on this: row i of the list must belong to FListRefs[i].
            FListRefs.push_back(ref);
            if (!ref.Port->IsPlaced())
                rows.append(u"○ "_s + text);
            else if (ref.Port->PlanFloor == floor->Id)
                rows.append(u"✓ "_s + text + u"   [hier]"_s);
            else
                rows.append(u"✓ "_s + text + u"   ["_s + PlacedFloorName(site, ref.Port) + u"]"_s);
        }
        FPortList->addItems(rows); // one insertion instead of one per row
    }
    // This has to follow addItems, because the row does not exist before. With -1 no row is
    // current, and the selection, which Qt keeps apart from the current row, is cleared as well.
    FPortList->setCurrentRow(selRow);
    if (selRow < 0)
        FPortList->clearSelection();
    FPortList->setUpdatesEnabled(true);
    FFillingList = false;
}

void TOutletList::SelectPort(const TPort* port)
{
    FFillingList = true;
    FPortList->setCurrentRow(-1);
    FPortList->clearSelection();
    // A null port ends the loop at once and leaves the list without a selection, as does a port
    // that the filter has hidden.
    for (size_t i = 0; port && i < FListRefs.size(); ++i) {
        if (FListRefs[i].Port == port) {
            FPortList->setCurrentRow(static_cast<int>(i));
            FPortList->scrollToItem(FPortList->item(static_cast<int>(i)));
            break;
        }
    }
    FFillingList = false;
}

void TOutletList::RowChanged(int row)
{
    if (FFillingList)
        return;
    // Row -1 leaves the reference as constructed, which is how OnChoose learns that the selection
    // is gone.
    TPortRef ref;
    if (row >= 0 && row < static_cast<int>(FListRefs.size()))
        ref = FListRefs[static_cast<size_t>(row)];
    if (OnChoose)
        OnChoose(ref);
}
