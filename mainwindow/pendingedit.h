// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// The edit in progress in a window: a number box whose typed text it has not taken yet (it
// takes it on Enter or when the focus leaves it), or an open cell editor of a table. Commands
// finish it first, so that what the user sees in the field is what they act on; the tool bar
// buttons take no focus, so a click on one would otherwise leave the typed value behind.
class TPendingEdit {
public:
    // Whether the focused control inside Window holds such an edit.
    static bool InProgress(const QWidget* window);
    // Makes the focused control inside Window take what it shows, as Enter would; the focus
    // stays in the window. Whether there was an edit to finish.
    static bool Finish(QWidget* window);
};
