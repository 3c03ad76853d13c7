// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "draw/canvas.h"
#include "model/node.h"

// The A4 page of a floor: header, information row and the plan with its outlets, or a framed
// hint when the floor has no usable plan. Used by the page rendering.
void DrawFloorPage(TCanvas& c, const QRectF& r, TFloor* f, const QString& pageText);
