// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/connectioncheck.h"

#include <QDialog>

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class TMainForm;

// "Verbindungen prüfen": the findings of the connection check of one site (or of every site),
// one line each; choosing a line takes the main window to that port, as the search does. Modal,
// so the tree cannot change under the findings it lists.
class TCheckWindow : public QDialog {
    Q_OBJECT
public:
    // Scope: the site to check; nullptr: every site of the data folder.
    TCheckWindow(TMainForm& form, TDocNode* scope, QWidget* parent);

    // Closes the window and shows the port of line Row in its device's table.
    void ChooseLine(int row);

    const std::vector<TConnectionFinding>& Findings() const { return FFindings; }
    QListWidget* Lines() const { return FList; }
    QLabel* Note() const { return FNote; }

private:
    TMainForm& FForm;
    std::vector<TConnectionFinding> FFindings; // one per line of FList
    QListWidget* FList;
    QLabel* FNote;
};
