// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/binder.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextDocument>

TBinder::TBinder(QWidget* control) : QObject(control)
{
    control->installEventFilter(this);
}

namespace {

// The line of a one-line field or of a number box; nullptr for other controls.
QLineEdit* LineOf(QObject* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        return spin->findChild<QLineEdit*>();
    return nullptr;
}

// Whether Control holds typing of its own to take back (Undo) or to do again.
bool HasOwnStep(QObject* control, bool undo)
{
    if (const QLineEdit* line = LineOf(control))
        return !line->isReadOnly() && (undo ? line->isUndoAvailable() : line->isRedoAvailable());
    if (const auto* memo = qobject_cast<QPlainTextEdit*>(control))
        return !memo->isReadOnly() &&
               (undo ? memo->document()->isUndoAvailable() : memo->document()->isRedoAvailable());
    return false;
}

// Forgets the control's own undo steps; its text stays.
void ClearOwnSteps(QObject* control)
{
    if (QLineEdit* line = LineOf(control)) {
        const QSignalBlocker quiet(line);
        const int cursor = line->cursorPosition();
        line->setText(line->text()); // the only public way to empty its undo steps
        line->setCursorPosition(cursor);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        memo->document()->clearUndoRedoStacks();
    }
}

} // namespace

bool TBinder::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        const bool undo = key->matches(QKeySequence::Undo);
        if ((undo || key->matches(QKeySequence::Redo)) && !HasOwnStep(watched, undo)) {
            // Not taken by the control: the keystroke goes to the window's command.
            e->ignore();
            return true;
        }
    } else if (e->type() == QEvent::FocusOut &&
               static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
        // The typing became the window's step; taking it back is the window's part now.
        ClearOwnSteps(watched);
    }
    return QObject::eventFilter(watched, e);
}

void TBinder::TextChanged(QObject* sender)
{
    // A copy: the callback may detach this binder while it runs.
    const auto store = OnText;
    if (!store)
        return;
    if (const auto* edit = qobject_cast<QLineEdit*>(sender))
        store(edit->text());
    else if (const auto* memo = qobject_cast<QPlainTextEdit*>(sender))
        store(memo->toPlainText());
}

void TBinder::ComboChanged(QObject* sender)
{
    const auto store = OnInt;
    if (const auto* combo = qobject_cast<QComboBox*>(sender); combo && store)
        store(combo->currentIndex());
}

void TBinder::SpinChanged(QObject* sender)
{
    const auto store = OnInt;
    if (const auto* spin = qobject_cast<QSpinBox*>(sender); spin && store)
        store(spin->value());
}

void TBinder::Detach()
{
    OnText = nullptr;
    OnInt = nullptr;
}
