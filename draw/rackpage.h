// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "draw/canvas.h"
#include "model/rack.h"

// The A4 page of a rack: header, information row, the rack elevation on the left and the list
// of its devices on the right. Used by the page rendering for the preview, PNG, PDF and printer.
void DrawRackPage(TCanvas& c, const QRectF& r, const TRack* rack, const QString& pageText);

// Row height in mm of the device list of a rack page with N devices.
double RackListRowHeight(int n);
