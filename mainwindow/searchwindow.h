// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/search.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TMainForm;

// "Suchen…": finds sites, buildings, floors, rooms, racks, devices and ports of the whole data
// folder as the user types and takes the main window to the chosen hit. Modal, so the tree
// cannot change under the hits it lists; the index is built when the window opens and again
// after a change, never per keystroke.
class TSearchWindow : public QDialog {
    Q_OBJECT
public:
    TSearchWindow(TMainForm& form, QWidget* parent);
    ~TSearchWindow() override;

    // Builds the index anew and shows the window with the last search text selected.
    void Open();
    // Searches for the field's text (from two characters on) and fills the list.
    void UpdateHits();
    // Takes the main window to hit Row: its node, and a port's row in the port table.
    void ChooseHit(int row);
    // For a placed outlet: its floor with the outlet selected in the floor view.
    void ShowHitInPlan(int row);

    QLineEdit* Field() const { return FField; }
    QListWidget* Hits() const { return FList; }
    QLabel* Note() const { return FNote; }
    const TSearchResult& Result() const { return FResult; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void IndexOutdated() { FIndex.reset(); }
    void UpdatePlanButton();
    int CurrentRow() const;

    TMainForm& FForm;
    std::unique_ptr<TSearchIndex> FIndex;
    TSearchResult FResult;
    QLineEdit* FField;
    QListWidget* FList;
    QLabel* FNote;
    QPushButton* FGo;
    QPushButton* FPlan;
};

// The minimum length of a search text.
constexpr int kSearchMinChars = 2;
