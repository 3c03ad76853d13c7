// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/checkwindow.h"

#include "mainwindow/devicearea.h"
#include "mainwindow/mainform.h"
#include "storage/workspace.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace Qt::StringLiterals;

// Checks the connections of one site or of every site and lists the findings, with the per-site
// summaries in a note below. The constructor runs the whole check once and fills the list and
// FFindings in step, so a row number is also an index into FFindings. Activating a row or pressing
// the button passes that number to ChooseLine, which closes the dialog and then moves the main
// form to the port.
TCheckWindow::TCheckWindow(TMainForm& form, TDocNode* scope, QWidget* parent)
    : QDialog(parent), FForm(form), FList(new QListWidget(this)), FNote(new QLabel(this))
{
    setWindowTitle(u"Verbindungen prüfen"_s);
    setModal(true);
    resize(900, 520);

    std::vector<TDocNode*> sites;
    if (scope) {
        sites.push_back(scope);
    } else {
        for (const auto& c : form.Workspace().Root()->Children())
            if (c->NodeType() == ntSite)
                sites.push_back(c.get());
    }
    QStringList summaries;
    for (TDocNode* site : sites) {
        const TConnectionCheck check = CheckConnections(site);
        // The site name is prefixed only when several sites are checked, since with one it would
        // repeat on every line.
        const QString prefix = sites.size() > 1 ? site->Name + u": "_s : QString();
        for (const TConnectionFinding& f : check.Findings) {
            FList->addItem(prefix + FindingKindCaption(f.Kind) + u": "_s + f.Line());
            FFindings.push_back(f);
        }
        summaries << prefix + check.Summary() + u'.';
    }
    if (FFindings.empty())
        summaries << u"Alle Gegenstellen passen zusammen."_s;

    auto* caption = new QLabel(u"&Befunde (Enter zeigt den Port):"_s, this);
    caption->setBuddy(FList);
    FList->setAccessibleName(u"Befunde"_s);
    FList->setUniformItemSizes(true);
    FNote->setTextFormat(Qt::PlainText);
    FNote->setWordWrap(true);
    FNote->setText(summaries.join(u'\n'));

    auto* go = new QPushButton(u"&Anzeigen"_s, this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(go, QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(u"Schließen"_s);
    // Enter in the list also travels on to the dialog, which would click a default button besides
    // activating the row.
    for (QPushButton* b : {go, close}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    go->setEnabled(!FFindings.empty());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(FList, 1);
    layout->addWidget(FNote);
    layout->addWidget(buttons);

    connect(FList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* it) { ChooseLine(FList->row(it)); });
    connect(go, &QPushButton::clicked, this, [this] { ChooseLine(FList->currentRow()); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    if (FList->count() > 0)
        FList->setCurrentRow(0);
    FList->setFocus();
}

void TCheckWindow::ChooseLine(int row)
{
    // currentRow() is -1 when no row is current, so the button can pass a row without a finding.
    if (row < 0 || row >= static_cast<int>(FFindings.size()))
        return;
    // A local copy, independent of the window that accept() closes.
    const TConnectionFinding f = FFindings[static_cast<size_t>(row)];
    accept();
    FForm.SelectNode(f.Panel);
    // The row is selected only if the form really shows the panel now; port number 24 is row 23.
    if (FForm.Current() == f.Panel)
        FForm.DeviceArea()->SelectPortRow(f.Port->Number - 1); // Number is position + 1
}
