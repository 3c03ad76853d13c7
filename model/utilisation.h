// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/rack.h"

#include <vector>

// How full the ports of a device, a rack or a whole subtree are. The numbers behind the
// utilisation window, `rangiro-cli check --utilisation` and the spreadsheet export's sheet.
struct TPortUse {
    int Ports = 0;  // ports of devices with ports
    int Used = 0;   // of them IsUsed
    int Placed = 0; // of them placed on a floor plan (used or not)

    int Free() const { return Ports - Used; }
    // Used / Ports; 0 without ports.
    double Fraction() const { return Ports > 0 ? double(Used) / Ports : 0.0; }
    // Rounded to a whole percent.
    int Percent() const;
    TPortUse& operator+=(const TPortUse& o);
};

// The numbers of one device with ports.
TPortUse PortUse(const TPatchPanel* d);

struct TDeviceUse {
    TPatchPanel* Device = nullptr; // not owned
    TPortUse Use;
};

struct TRackUse {
    TRack* Rack = nullptr; // not owned; null for devices that stand in no rack
    TPortUse Use;          // the sum of its devices
    std::vector<TDeviceUse> Devices;
};

struct TUtilisation {
    TDocNode* Node = nullptr; // the node asked for; not owned
    TPortUse Total;
    std::vector<TRackUse> Racks; // only racks holding devices with ports
};

// Every device with ports below Node (Node itself when it is one), grouped by rack, in tree
// order, racks from the tree's order and devices from the top unit down.
TUtilisation Utilisation(TDocNode* node);
// Racks, and the devices within each rack, fullest first: by fraction used, then by ports used,
// then by name (A–Z without case).
void SortFullestFirst(TUtilisation& u);
