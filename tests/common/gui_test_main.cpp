// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for code that paints: a QGuiApplication (fonts, image codecs) on the offscreen
// platform unless the environment asks for another, and the font substitutions of the program.
#include "draw/fonts.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    RegisterFontSubstitutes();
    return RUN_ALL_TESTS();
}
