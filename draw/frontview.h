// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "draw/canvas.h"
#include "model/rack.h"

// The front of one rack device in R: its type's picture (with drawn ears when the picture has
// none), or a drawn front with ears, body and, by kind, a cable bar, a name plate or the port grid.
// Selected is a 0-based port index to frame, −1 for none; Labels adds a caption under each jack.
// Used by the rack view, the front view of the main window, the device page and the type editor.
void DrawPanelFront(TCanvas& c, const QRectF& r, const TPatchPanel* p, bool labels, int selected);

// One mounting ear of P in E with two slots of height S per HE.
void DrawEar(TCanvas& c, const QRectF& e, const TPatchPanel* p, float s);

// Ear share of the front width: 16 / 482.6 (19") or 15 / 254 (10").
double EarShare(TRackWidth w);
