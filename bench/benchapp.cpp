// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/benchapp.h"

#include "draw/fonts.h"

#include <QApplication>

// Creates the process's QApplication once, inside a static initialiser, and registers the font
// substitutes right after it; later calls do nothing.
void EnsureGui()
{
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so both must live as long as it does.
        static int argc = 1;
        static char name[] = "rangiro-bench";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv); // lives until the process ends
        RegisterFontSubstitutes();
        return a;
    }();
    (void)app;
}
