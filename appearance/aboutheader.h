// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class TCanvas;

// Paints the about window's header (W × H): panel, accent line, the program symbol, product
// name, subtitle and the maker's short name, in the colours of the current skin.
void PaintAboutHeader(TCanvas& c, float w, float h, const QString& shortName);

// The colour of a vertical gradient from Top to Bottom at the fraction T (0..1).
quint32 GradientAt(quint32 top, quint32 bottom, double t);
