// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/node.h"

#include <array>

// What lies below a node, for the overview text and the status of the main window.
struct TCounts {
    std::array<int, 7> Nodes{}; // by node kind
    int FloorsWithPlan = 0;
    int Ports = 0; // of the devices that have ports
    int UsedPorts = 0;
    int PlacedPorts = 0; // placed on a floor plan
};

// Adds Node and, in list order, everything below it to C.
void CountContents(TCounts& c, const TDocNode* node);
