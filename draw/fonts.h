// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

class QPaintDevice;

// The one font family every drawn text asks for.
inline const QString kDrawFontFamily = QStringLiteral("Helvetica Neue");
inline const QString kMonoFontFamily = QStringLiteral("Menlo");

// Maps "Helvetica Neue" and "Menlo" to installed look-alikes where the originals are missing.
// Called once at start-up by the program, rangiro-cli and the tests, after the application object
// exists.
void RegisterFontSubstitutes();

// "Helvetica Neue" at Size units of Device (pixels of an image, points of a PDF page …), without
// hinting so that text keeps its proportions at every resolution.
QFont DrawFont(float size, bool bold, const QPaintDevice* device);
