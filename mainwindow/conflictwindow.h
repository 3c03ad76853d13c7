// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "storage/sitemerge.h"

#include <QDialog>
#include <QHash>

#include <vector>

class QTableWidget;
class QTableWidgetItem;

// The conflicts of a merge at saving: one row per conflict (path, field, the value here, the
// value there); each row is decided for "Hier" or "Dort" by the check mark in that column (Space
// toggles it), or all at once. Modal: the site cannot change while it is open.
class TConflictWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPathColumn = 0;
    static constexpr int kFieldColumn = 1;
    static constexpr int kMineColumn = 2;
    static constexpr int kTheirsColumn = 3;

    TConflictWindow(const std::vector<TMergeConflict>& conflicts, const QString& siteName,
                    QWidget* parent = nullptr);

    // The decisions by the conflicts' keys; every row starts decided for "Hier".
    QHash<QString, TMergeSide> Choices() const;
    TMergeSide Choice(int row) const;
    void Decide(int row, TMergeSide side);
    void DecideAll(TMergeSide side);

    QTableWidget* Table() const { return FTable; }

private:
    void ItemChanged(QTableWidgetItem* item);

    std::vector<TMergeConflict> FConflicts;
    QTableWidget* FTable;
    bool FUpdating = false;
};

// Shows the conflicts of Merge in a TConflictWindow over Parent; true with the decisions in
// Choices when the user confirms.
bool ChooseConflicts(const TSiteMerge& merge, const QString& siteName, QWidget* parent,
                     QHash<QString, TMergeSide>& choices);
