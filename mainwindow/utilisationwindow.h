// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/utilisation.h"

#include <QDialog>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class TMainForm;

// "Belegung…": how full the ports below a rack, room, floor, building or site are, one bar per
// device with ports (used, free, placed on a plan) under the totals of its rack, the fullest
// first. Choosing a device selects it in the main window. Modal: the tree cannot change under it.
class TUtilisationWindow : public QDialog {
    Q_OBJECT
public:
    TUtilisationWindow(TMainForm& form, TDocNode* node, QWidget* parent);

    // Closes the window and selects Item's device; nothing for a total row.
    void ChooseItem(QTreeWidgetItem* item);

    const TUtilisation& Numbers() const { return FUse; }
    QTreeWidget* View() const { return FView; }
    QLabel* Note() const { return FNote; }

    // The columns of the view.
    enum TColumn { colName, colBar, colPorts, colUsed, colFree, colPlaced, colCount };

private:
    TMainForm& FForm;
    TUtilisation FUse;
    QTreeWidget* FView;
    QLabel* FNote;
};

// The node "Belegung…" shows for Current: itself for a site, building, floor, room or rack; a
// device's rack; nullptr otherwise.
TDocNode* UtilisationNode(TDocNode* current);
