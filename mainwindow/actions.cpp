// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/actions.h"

#include <QAction>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {
// Each command becomes a QAction that is a child of the window and is also kept in a list, which
// Find searches by object name. A trigger runs the command through the guard given to the
// constructor and notes the action as running meanwhile.
constexpr const char* kHint = "rangiroHint";
} // namespace

TMainActions::TMainActions(QWidget* window, TGuard guard)
    : QObject(window), FWindow(window), FGuard(std::move(guard))
{
}

QAction* TMainActions::Add(const char* id, const QString& menuText, const QString& toolText,
                           const QString& hint, std::function<void()> run)
{
    auto* a = new QAction(menuText.isEmpty() ? toolText : menuText, FWindow);
    a->setObjectName(QString::fromLatin1(id));
    a->setIconText(toolText);
    a->setProperty(kHint, hint);
    if (!hint.isEmpty())
        a->setToolTip(hint);
    // Shortcuts work wherever the focus is in the window, also without a menu item.
    a->setShortcutContext(Qt::WindowShortcut);
    FWindow->addAction(a);
    connect(a, &QAction::triggered, this, [this, a, run = std::move(run)] {
        // A command may trigger another before it ends. Putting back the outer action instead of
        // nullptr keeps Running() right for the rest of the outer one. This relies on the guard
        // letting no exception through.
        const QAction* outer = FRunning;
        FRunning = a;
        FGuard(run);
        FRunning = outer;
    });
    FAll.push_back(a);
    return a;
}

QAction* TMainActions::Find(const QString& id) const
{
    for (QAction* a : FAll)
        if (a->objectName() == id)
            return a;
    return nullptr;
}

QString TMainActions::ToolText(const QAction* a)
{
    return a->iconText();
}

QString TMainActions::Hint(const QAction* a)
{
    return a->property(kHint).toString();
}
