// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/rack.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;

// The list of outlets at the right of the floor view: every port of the copper and fibre patch
// panels in the shown floor's building, marked placed or not, filtered by the check box and the
// search text. A view of the model rebuilt as a whole on each change; it keeps only its rows'
// port references. Owned by TFloorView, which fills it and learns of the user's choice through
// OnChoose.
class TOutletList : public QWidget {
    Q_OBJECT
public:
    explicit TOutletList(QWidget* parent);

    // Rebuilds the rows for the building of Floor (none: empty); the row of Selected is selected.
    void Fill(TFloor* floor, const TPort* selected);
    // Selects the first row of Port (none when it has no row) without reporting it as a choice.
    void SelectPort(const TPort* port);
    // Empties the rows and their references (before nodes are freed).
    void Clear();

    // Called when the user selects a row (an empty pair when the selection is cleared).
    std::function<void(const TPortRef&)> OnChoose;
    // Called when the check box or the search text changes.
    std::function<void()> OnFilterChanged;

    const std::vector<TPortRef>& Refs() const { return FListRefs; }
    QCheckBox* ChkUnplaced() const { return FChkUnplaced; }
    QLineEdit* Search() const { return FSearch; }
    QListWidget* PortList() const { return FPortList; }

private:
    void RowChanged(int row);

    std::vector<TPortRef> FListRefs; // one per row, in row order; not owned
    bool FFillingList = false;
    QCheckBox* FChkUnplaced;
    QLineEdit* FSearch;
    QListWidget* FPortList;
};

// The name of the floor Port is placed on, looked up in Site; "?" when that floor is gone,
// empty when the port is not placed.
QString PlacedFloorName(TDocNode* site, const TPort* port);
