// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QPainter;

// Paints the about window's header (W × H): panel, accent line, the program symbol, product
// name, subtitle and the maker's short name, in the colours of the current skin.
void PaintAboutHeader(QPainter& p, float w, float h, const QString& shortName);
