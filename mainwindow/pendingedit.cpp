// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/pendingedit.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QPointer>
#include <QSpinBox>

namespace {

// The focused control, when it lies inside Window.
QWidget* FocusIn(const QWidget* window)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && window && window->isAncestorOf(focus) ? focus : nullptr;
}

// The number box that is Focus or holds it (its line is a child).
QAbstractSpinBox* SpinOf(QWidget* focus)
{
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            return spin;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

struct TCellEditor {
    QAbstractItemView* View = nullptr;
    QWidget* Editor = nullptr; // the direct child of the view's viewport
};

// The open cell editor that holds Focus (itself or in a child).
TCellEditor CellEditorOf(QWidget* focus)
{
    QWidget* prev = nullptr;   // the last widget passed on the way up: the viewport
    QWidget* editor = nullptr; // the one before it: the viewport's child
    for (QWidget* w = focus; w; editor = prev, prev = w, w = w->parentWidget()) {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        // The view names an open cell editor as the widget of its index.
        if (view && editor && prev == view->viewport() &&
            view->indexWidget(view->currentIndex()) == editor)
            return {view, editor};
        if (w->isWindow())
            break;
    }
    return {};
}

// The text the box shows for the value it holds, as QSpinBox writes it (its own textFromValue
// is not public).
QString ShownValue(const QAbstractSpinBox* spin, const QString& number)
{
    QString text = number;
    if (!spin->isGroupSeparatorShown())
        text.remove(spin->locale().groupSeparator());
    return text;
}

bool SpinHasTypedText(const QAbstractSpinBox* spin)
{
    if (const auto* box = qobject_cast<const QSpinBox*>(spin))
        return box->cleanText() != ShownValue(box, box->locale().toString(box->value()));
    if (const auto* box = qobject_cast<const QDoubleSpinBox*>(spin))
        return box->cleanText() !=
               ShownValue(box, box->locale().toString(box->value(), 'f', box->decimals()));
    return false;
}

} // namespace

bool TPendingEdit::InProgress(const QWidget* window)
{
    QWidget* focus = FocusIn(window);
    if (!focus)
        return false;
    if (CellEditorOf(focus).View)
        return true;
    const QAbstractSpinBox* spin = SpinOf(focus);
    return spin && !spin->isReadOnly() && SpinHasTypedText(spin);
}

bool TPendingEdit::Finish(QWidget* window)
{
    QWidget* focus = FocusIn(window);
    if (!focus)
        return false;
    const TCellEditor cell = CellEditorOf(focus);
    if (!cell.View) {
        QAbstractSpinBox* spin = SpinOf(focus);
        if (!spin || spin->isReadOnly() || !SpinHasTypedText(spin))
            return false;
        // Emits valueChanged as Enter would; a text that is no valid number goes back to the
        // value the box holds.
        spin->interpretText();
        return true;
    }
    QAbstractItemDelegate* delegate = cell.View->itemDelegateForIndex(cell.View->currentIndex());
    if (!delegate)
        return false;
    const QPointer<QWidget> editor(cell.Editor);
    // The view's own slots: it stores the text through the delegate, then closes the editor
    // and gives the focus back to itself.
    Q_EMIT delegate->commitData(editor);
    if (editor)
        Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}
