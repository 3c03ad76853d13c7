// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "draw/canvas.h"
#include "model/rack.h"

// Where a rack is drawn inside an area: the mounting frame between the rails, the height of one
// HE and the rail width. Screen mode caps the HE height and keeps the rack at least 260 wide.
struct TRackLayout {
    QRectF Frame;
    float U = 0;
    float Rail = 0;
};

TRackLayout RackLayout(const QRectF& area, const TRack* rack, bool print);
void RackLayout(const QRectF& area, const TRack* rack, bool print, QRectF& frame, float& u,
                float& rail);

// The front elevation of Rack in Area: cabinet, rails with HE numbers, devices (detailed or as
// labelled boxes) and red frames around devices in conflict. Used by the rack view of the main
// window (screen) and the rack print page (print).
void DrawRack(TCanvas& c, const QRectF& area, const TRack* rack, bool print);

// The HE (1 … HeightHE) under Pt in the screen layout of Area, 0 when Pt misses the frame.
int RackHEAt(const QRectF& area, const TRack* rack, const QPointF& pt);

// The label of a device in the rack: its name, with "  (used/count)" when it has ports.
QString RackDeviceLabel(const TPatchPanel* p);
