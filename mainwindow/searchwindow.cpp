// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/searchwindow.h"

#include "mainwindow/devicearea.h"
#include "mainwindow/floorview.h"
#include "mainwindow/mainform.h"
#include "storage/workspace.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace Qt::StringLiterals;

// Finds nodes and ports by typed text and takes the main window to the chosen hit. Each change of
// the text runs UpdateHits, which fills FResult and then the list in the same order, so a list row
// is also an index into FResult.Hits. The index is built lazily: Open and ModelChanged only drop
// it, and the next UpdateHits with enough text makes a new one. Buttons, activated items and the
// keys caught in eventFilter all end in ChooseHit or ShowHitInPlan, which close the dialog before
// they navigate.
TSearchWindow::TSearchWindow(TMainForm& form, QWidget* parent)
    : QDialog(parent), FForm(form), FField(new QLineEdit(this)), FList(new QListWidget(this)),
      FNote(new QLabel(this)), FGo(new QPushButton(u"&Anzeigen"_s, this)),
      FPlan(new QPushButton(u"Im &Grundriss zeigen"_s, this))
{
    setWindowTitle(u"Suchen"_s);
    setModal(true);
    resize(720, 480);

    auto* caption = new QLabel(u"&Suchbegriff:"_s, this);
    caption->setBuddy(FField);
    FField->setAccessibleName(u"Suchbegriff"_s);
    FField->setClearButtonEnabled(true);
    FField->installEventFilter(this);
    FList->setAccessibleName(u"Treffer"_s);
    FList->setUniformItemSizes(true); // 500 rows without measuring each
    FList->installEventFilter(this);
    FNote->setTextFormat(Qt::PlainText);
    FNote->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(FGo, QDialogButtonBox::ActionRole);
    buttons->addButton(FPlan, QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(u"Schließen"_s);
    // Enter in the field or the list chooses a hit, never a default button.
    for (QPushButton* b : {FGo, FPlan, close}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(FField, 1);
    layout->addLayout(row);
    layout->addWidget(FList, 1);
    layout->addWidget(FNote);
    layout->addWidget(buttons);

    connect(FField, &QLineEdit::textChanged, this, &TSearchWindow::UpdateHits);
    connect(FList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* it) { ChooseHit(FList->row(it)); });
    connect(FList, &QListWidget::currentRowChanged, this, &TSearchWindow::UpdatePlanButton);
    connect(FGo, &QPushButton::clicked, this, [this] { ChooseHit(CurrentRow()); });
    connect(FPlan, &QPushButton::clicked, this, [this] { ShowHitInPlan(CurrentRow()); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Only the index is dropped here; the next search builds it from the changed tree.
    connect(&form, &TMainForm::ModelChanged, this, [this] { IndexOutdated(); });
    // The field is still empty, so this shows the hint and disables both action buttons without
    // building an index.
    UpdateHits();
}

TSearchWindow::~TSearchWindow() = default;

void TSearchWindow::Open()
{
    // Must come before UpdateHits, which would otherwise search the old index again.
    FIndex.reset();
    UpdateHits();
    FField->selectAll();
    FField->setFocus();
    show();
    raise();
    activateWindow();
}

void TSearchWindow::UpdateHits()
{
    const QString text = FField->text().trimmed();
    FList->clear();
    FResult = {};
    // The length is taken after trimming, so " a " counts as one character and gives the hint,
    // while "ab" searches.
    if (text.size() < kSearchMinChars) {
        FNote->setText(u"Mindestens zwei Zeichen eingeben."_s);
        UpdatePlanButton();
        return;
    }
    if (!FIndex)
        FIndex = std::make_unique<TSearchIndex>(FForm.Workspace().Root());
    FResult = FIndex->Find(text, kSearchLimit);
    for (const TSearchHit& h : FResult.Hits)
        FList->addItem(h.Path);
    // One arg call fills both places, since QString::arg replaces every occurrence of the lowest
    // numbered mark.
    if (FResult.More)
        FNote->setText(u"Mehr als %1 Treffer – es werden nur die ersten %1 gezeigt. Bitte den "
                       u"Suchbegriff genauer fassen."_s.arg(kSearchLimit));
    else if (FResult.Hits.empty())
        FNote->setText(u"Keine Treffer."_s);
    else
        FNote->setText(u"%1 Treffer"_s.arg(FResult.Hits.size()));
    // Makes the first hit current, so Enter works straight after typing.
    if (FList->count() > 0)
        FList->setCurrentRow(0);
    // With no hits no row gets selected above, so the buttons are brought up to date here in any
    // case.
    UpdatePlanButton();
}

// Gives -1 unless the row also exists in FResult: with 3 hits, rows 0 to 2 pass and 3 becomes -1.
int TSearchWindow::CurrentRow() const
{
    const int row = FList->currentRow();
    return row >= 0 && row < static_cast<int>(FResult.Hits.size()) ? row : -1;
}

void TSearchWindow::UpdatePlanButton()
{
    const int row = CurrentRow();
    const TPort* port = row >= 0 ? FResult.Hits[static_cast<size_t>(row)].Port() : nullptr;
    FGo->setEnabled(row >= 0);
    FPlan->setEnabled(port && port->IsPlaced());
}

void TSearchWindow::ChooseHit(int row)
{
    if (row < 0 || row >= static_cast<int>(FResult.Hits.size()))
        return;
    // A copy, so the steps below do not depend on FResult, which another search replaces.
    const TSearchHit hit = FResult.Hits[static_cast<size_t>(row)];
    accept();
    FForm.SelectNode(hit.Node);
    // The port row is selected only if the form really ended up on this node; a negative PortIndex
    // means there is no port to select.
    if (hit.PortIndex >= 0 && FForm.Current() == hit.Node)
        FForm.DeviceArea()->SelectPortRow(hit.PortIndex);
}

void TSearchWindow::ShowHitInPlan(int row)
{
    if (row < 0 || row >= static_cast<int>(FResult.Hits.size()))
        return;
    const TSearchHit hit = FResult.Hits[static_cast<size_t>(row)];
    const TPort* port = hit.Port();
    // Checked again because Ctrl+Enter gets here without asking whether the button is enabled.
    if (!port || !port->IsPlaced())
        return;
    accept();
    FForm.FloorView()->ShowPortInPlan(static_cast<TPatchPanel*>(hit.Node), hit.PortIndex);
}

bool TSearchWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (watched == FField) {
            // The field keeps the focus while the arrows walk the hits.
            if (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up ||
                k->key() == Qt::Key_PageDown || k->key() == Qt::Key_PageUp) {
                // The list has this same filter, so the event passes through here once more with
                // FList as watched, matches nothing and reaches the list's own key handling.
                QCoreApplication::sendEvent(FList, e);
                return true;
            }
        }
        if ((watched == FField || watched == FList) && enter) {
            if (k->modifiers() & Qt::ControlModifier)
                ShowHitInPlan(CurrentRow());
            else
                ChooseHit(CurrentRow());
            // Swallowed even when there is no current row, so Enter without hits does nothing.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}
