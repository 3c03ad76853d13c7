// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Connects one editor control to the code that stores its value: text fields report their
// text, choice boxes the selected index, number boxes their value. Owned by the control it
// serves, so it goes with it. The node editor detaches every binder before its rows go, so a
// late signal of a dying control never reaches a node.
//
// A text control keeps its own undo steps only for the typing since it got the focus, which is
// the window's open step: Ctrl+Z (Ctrl+Y) acts in the control while it has such typing, and
// otherwise reaches the window's commands, never both on one keystroke.
class TBinder : public QObject {
    Q_OBJECT
public:
    explicit TBinder(QWidget* control);

    std::function<void(const QString&)> OnText;
    std::function<void(int)> OnInt;

    // One-line text: its text; multi-line text: its whole text, lines joined by line breaks.
    void TextChanged(QObject* sender);
    // The index of the selected entry, -1 when none.
    void ComboChanged(QObject* sender);
    // The value of the number box.
    void SpinChanged(QObject* sender);
    // Drops both callbacks.
    void Detach();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};
