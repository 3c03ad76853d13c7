// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QWidget;

// Every command of the main window as one QAction: the menu caption (with its "&") is the
// action's text, the tool bar caption its icon text, the hover hint a property of its own.
// Menus, tool bars and button rows only show these actions; tests trigger them by their id
// (the object name). Used by TMainForm and its areas.
class TMainActions : public QObject {
    Q_OBJECT
public:
    // Guard runs a command and turns whatever it throws into a message.
    using TGuard = std::function<void(const std::function<void()>&)>;
    TMainActions(QWidget* window, TGuard guard);

    // Creates the action; triggering it runs Run inside the guard. An empty menu or tool text
    // means the command has no menu item resp. no button.
    QAction* Add(const char* id, const QString& menuText, const QString& toolText,
                 const QString& hint, std::function<void()> run);
    // The action with this id; nullptr when there is none.
    QAction* Find(const QString& id) const;
    const std::vector<QAction*>& All() const { return FAll; }

    // The caption of the action's button and the hint it shows on hover (empty: none).
    static QString ToolText(const QAction* a);
    static QString Hint(const QAction* a);

private:
    QWidget* FWindow;
    TGuard FGuard;
    std::vector<QAction*> FAll;
    const QAction* FRunning = nullptr;

public:
    // The action whose command runs right now; nullptr outside any.
    const QAction* Running() const { return FRunning; }
};
