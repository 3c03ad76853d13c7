// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/renamepattern.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TMainForm;

// "Umbenennen…": renames the ticked children of a node, or the chosen ports of a device (their
// "Bezeichnung" or "Ziel / Dose"), by a pattern with a running number and the ancestors' fields;
// the preview shows old → new before anything is written, which happens as one change (one undo
// step). Modal, so the tree cannot change under the plan.
class TRenameWindow : public QDialog {
    Q_OBJECT
public:
    // Node: the node whose children are renamed; for a device, Ports are the numbers of the
    // ports renamed instead.
    TRenameWindow(TMainForm& form, TDocNode* node, const std::vector<int>& ports, QWidget* parent);

    void SetPattern(const QString& pattern);
    void SetStart(int start);
    void SetStep(int step);
    // Ports: 0 "Bezeichnung", 1 "Ziel / Dose".
    void SetField(int field);
    // Writes the plan and closes; nothing when it has an error.
    void Rename();

    const TRenamePlan& Plan() const { return FPlan; }
    QListWidget* Children() const { return FChildren; }
    QTableWidget* Preview() const { return FPreview; }
    QLabel* Note() const { return FNote; }
    QPushButton* RenameButton() const { return FRename; }
    QCheckBox* RewriteRemotes() const { return FRewrite; }

private:
    void UpdatePlan();

    TMainForm& FForm;
    TDocNode* FNode;
    TPatchPanel* FDevice = nullptr; // set when ports are renamed
    std::vector<int> FPorts;
    std::vector<TDocNode*> FNodes; // the children, one per row of FChildren
    TRenamePlan FPlan;
    QListWidget* FChildren = nullptr;
    QComboBox* FField = nullptr;
    QCheckBox* FRewrite = nullptr;
    QLineEdit* FPattern;
    QSpinBox* FStart;
    QSpinBox* FStep;
    QTableWidget* FPreview;
    QLabel* FNote;
    QPushButton* FRename;
};
