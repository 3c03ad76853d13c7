// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/rack.h"

#include <vector>

enum class TPageKind { pgRack, pgPanel, pgFloor };
using enum TPageKind;

// One printable page: what to draw, not the drawing. Node is not owned; a page list is valid
// only while the tree is unchanged.
struct TPageDef {
    TPageKind Kind = pgRack;
    TDocNode* Node = nullptr;
    int SubPage = 0; // page within the device for pgPanel, else 0
};

using TPageList = std::vector<TPageDef>;

// The pages of Node and everything below it, depth first; empty for no node.
TPageList BuildPageList(TDocNode* node, bool withRackOverview);
void AddPanelPages(TPageList& pages, TPatchPanel* p);
void AddRackPages(TPageList& pages, TRack* rack, bool withRackOverview);

// "rack", "panel" or "floor".
QString PageKindWord(TPageKind k);
