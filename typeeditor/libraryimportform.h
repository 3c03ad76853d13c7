// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "storage/communitytypes.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class TDefinitionFilter;
class TDefinitionTable;
class TLibraryCatalog;
class TPrompts;

// Asks for the folder of the community library (a clone, or its device-types folder), remembers
// it and starts reading it. False when the user cancelled.
bool ChooseLibraryFolder(TLibraryCatalog& catalog, TPrompts& prompts);

// The window that lists the community library's definitions for taking them into the type
// library: a search field, the list (several rows can be chosen) and "Übernehmen". It only
// chooses; the type editor takes the definitions through OnTake. Opened by the type editor's
// "Aus Bibliothek…"; reading the folder goes on in the catalog when the window closes.
class TLibraryImportForm : public QDialog {
    Q_OBJECT
public:
    using TTakeHandler = std::function<void(const std::vector<const TTypeDefinition*>&)>;

    TLibraryImportForm(TLibraryCatalog& catalog, TPrompts& prompts, TTakeHandler onTake,
                       QWidget* parent = nullptr);
    ~TLibraryImportForm() override;

    // "Übernehmen": hands the chosen definitions (in list order) to OnTake and closes.
    void TakeClick();
    // "Ordner wechseln…"
    void FolderClick();
    // "Hinweise…": the definitions that give no type, with their reasons.
    void NotesClick();

    // The chosen definitions in list order.
    std::vector<const TTypeDefinition*> Chosen() const;
    // The definitions shown (after the search), in list order.
    std::vector<const TTypeDefinition*> Shown() const;
    // Chooses the shown rows Rows (indices into Shown), as a user's clicks would.
    void ChooseRows(const std::vector<int>& rows);

    // The controls, for tests and screenshots.
    QLineEdit* SearchEdit() const { return FSearch; }
    QTableView* Table() const { return FTable; }
    QProgressBar* ProgressBar() const { return FProgress; }
    QLabel* StatusLabel() const { return FStatus; }
    QLabel* FolderLabel() const { return FFolderLabel; }
    QPushButton* TakeButton() const { return FBtnTake; }
    QPushButton* NotesButton() const { return FBtnNotes; }

private:
    void BuildControls();
    void CatalogStarted();
    void CatalogProgress(int done, int total);
    void CatalogLoaded();
    void UpdateStatus();

    TLibraryCatalog& FCatalog;
    TPrompts& FPrompts;
    TTakeHandler FOnTake;
    TDefinitionTable* FModel = nullptr;
    TDefinitionFilter* FFilter = nullptr;

    QLabel* FFolderLabel = nullptr;
    QLineEdit* FSearch = nullptr;
    QTableView* FTable = nullptr;
    QProgressBar* FProgress = nullptr;
    QLabel* FStatus = nullptr;
    QPushButton* FBtnNotes = nullptr;
    QPushButton* FBtnTake = nullptr;
};
