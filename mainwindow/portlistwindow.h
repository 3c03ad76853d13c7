// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "storage/portimport.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// "Portliste importieren…": what a port list would change, before anything is changed. Lists
// every change (path, port, field, old → new), the rows that are not taken and why, and the
// values outside a pick list. "Leere Zellen leeren Felder" compares the list again with empty
// cells clearing fields. "Übernehmen" accepts the dialog; the caller then applies Import().
class TPortListWindow : public QDialog {
    Q_OBJECT
public:
    // Compare reads the list again for the given empty-cell rule (it may throw TError).
    using TCompare = std::function<TPortImport(bool emptyClears)>;
    TPortListWindow(const QString& fileName, TPortImport first, TCompare compare, QWidget* parent);

    const TPortImport& Import() const { return FImport; }
    QTableWidget* Changes() const { return FChanges; }
    QPlainTextEdit* Issues() const { return FIssues; }
    QCheckBox* EmptyClears() const { return FEmptyClears; }
    QPushButton* ApplyButton() const { return FApply; }
    QPushButton* CancelButton() const { return FCancel; }
    QLabel* Summary() const { return FSummary; }

private:
    void Show(TPortImport import);
    void EmptyClearsToggled();

    QString FFileName;
    TCompare FCompare;
    TPortImport FImport;
    QLabel* FSummary;
    QTableWidget* FChanges;
    QPlainTextEdit* FIssues;
    QCheckBox* FEmptyClears;
    QPushButton* FApply;
    QPushButton* FCancel;
};
