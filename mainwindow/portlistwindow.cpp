// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/portlistwindow.h"

#include "model/errors.h"
#include "model/rack.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace Qt::StringLiterals;

// Shows what a port list import would change and lets the user accept or cancel. The caller passes
// the first comparison and a function that repeats it; Show() stores a comparison in FImport and
// rebuilds the table, the notes, the summary and the state of the apply button from it. Toggling
// the check box runs the comparison again and goes through Show() once more. Accepting only closes
// the dialog, so the caller must read Import() afterwards.
TPortListWindow::TPortListWindow(const QString& fileName, TPortImport first, TCompare compare,
                                 QWidget* parent)
    : QDialog(parent), FFileName(fileName), FCompare(std::move(compare)),
      FSummary(new QLabel(this)), FChanges(new QTableWidget(this)),
      FIssues(new QPlainTextEdit(this)),
      FEmptyClears(new QCheckBox(u"Leere Zellen leeren Felder"_s, this)),
      FApply(new QPushButton(u"Übernehmen"_s, this)), FCancel(new QPushButton(u"Abbrechen"_s, this))
{
    setWindowTitle(u"Portliste importieren – "_s + fileName);
    resize(980, 620);
    // The summary also shows error messages; plain text keeps characters such as < from being read
    // as markup.
    FSummary->setTextFormat(Qt::PlainText);
    FSummary->setWordWrap(true);

    auto* changesLabel = new QLabel(u"Ä&nderungen:"_s, this);
    changesLabel->setBuddy(FChanges);
    FChanges->setAccessibleName(u"Änderungen"_s);
    FChanges->setColumnCount(5);
    FChanges->setHorizontalHeaderLabels({u"Gerät"_s, u"Port"_s, u"Feld"_s, u"Bisher"_s, u"Neu"_s});
    FChanges->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FChanges->setSelectionBehavior(QAbstractItemView::SelectRows);
    FChanges->verticalHeader()->hide();
    FChanges->horizontalHeader()->setStretchLastSection(true);
    // Tab leaves the table for the next widget instead of walking through its cells.
    FChanges->setTabKeyNavigation(false);
    FChanges->setWordWrap(false);

    auto* issuesLabel = new QLabel(u"&Hinweise (Zeilen, die nicht übernommen werden, und Werte "
                                   u"außerhalb der Auswahllisten):"_s,
                                   this);
    issuesLabel->setBuddy(FIssues);
    FIssues->setAccessibleName(u"Hinweise"_s);
    FIssues->setReadOnly(true);
    // Must come after setReadOnly(), which replaces the interaction flags and would drop selection
    // by keyboard.
    FIssues->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    FIssues->setTabChangesFocus(true);
    FIssues->setLineWrapMode(QPlainTextEdit::NoWrap);
    FIssues->setMaximumHeight(110);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(FApply, QDialogButtonBox::AcceptRole);
    buttons->addButton(FCancel, QDialogButtonBox::RejectRole);
    FApply->setDefault(true);
    connect(FApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FEmptyClears, &QCheckBox::toggled, this, &TPortListWindow::EmptyClearsToggled);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FSummary);
    layout->addWidget(changesLabel);
    layout->addWidget(FChanges, 1);
    layout->addWidget(issuesLabel);
    layout->addWidget(FIssues);
    layout->addWidget(FEmptyClears);
    layout->addWidget(buttons);
    // The check box is still unticked here, so the first comparison has to be one made with empty
    // cells not clearing fields.
    Show(std::move(first));
    FChanges->setFocus();
}

void TPortListWindow::Show(TPortImport import)
{
    FImport = std::move(import);
    // The rows must exist before setItem() fills them; surplus rows of an earlier comparison go
    // away here.
    FChanges->setRowCount(static_cast<int>(FImport.Changes.size()));
    int row = 0;
    for (const TPortChange& c : FImport.Changes) {
        // The order of the five texts has to match the header labels set in the constructor.
        const QString texts[] = {NodePath(c.Panel, u" / "_s), QString::number(c.Port->Number),
                                 PortColumnHeader(c.Column), c.Old, c.New};
        for (int col = 0; col < 5; ++col)
            FChanges->setItem(row, col, new QTableWidgetItem(texts[col]));
        ++row;
    }
    FChanges->resizeColumnsToContents();
    FIssues->setPlainText(FImport.IssueLines().join(u'\n'));
    // Values outside a pick list are reported but not counted as left out: three issues, one of
    // them PickList, give 2.
    qsizetype skipped = 0;
    for (const TImportIssue& i : FImport.Issues)
        skipped += i.Kind == TImportIssueKind::PickList ? 0 : 1;
    QString summary = u"%1 Zeilen gelesen, %2 Änderungen."_s.arg(
        QString::number(FImport.Rows), QString::number(FImport.Changes.size()));
    if (skipped > 0)
        summary +=
            u" %1 Zeilen oder Werte werden nicht übernommen (siehe Hinweise)."_s.arg(skipped);
    FSummary->setText(summary);
    FApply->setEnabled(!FImport.Changes.empty());
}

void TPortListWindow::EmptyClearsToggled()
{
    try {
        // If FCompare throws, Show() has not started and FImport still holds the old comparison,
        // so the handler empties it. A later toggle that succeeds enables the button again through
        // Show().
        Show(FCompare(FEmptyClears->isChecked()));
    } catch (const std::exception& e) {
        // The file changed or went since it was opened: nothing can be applied from it now.
        FImport = TPortImport();
        FChanges->setRowCount(0);
        FApply->setEnabled(false);
        FSummary->setText(ErrorMessage(e));
    }
}
