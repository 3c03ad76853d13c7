// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/binder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

TBinder::TBinder(QWidget* control) : QObject(control) {}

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
