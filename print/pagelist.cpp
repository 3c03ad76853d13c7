// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/pagelist.h"

#include "draw/panelpage.h"

using namespace Qt::StringLiterals;

// Lists the pages to print for a node and its subtree, without drawing them. BuildPageList
// descends through Visit, which adds a node's own page before those of its children and leaves
// racks and devices to AddRackPages and AddPanelPages. The entries point into the tree.
void AddPanelPages(TPageList& pages, TPatchPanel* p)
{
    const int n = PanelPageCount(p);
    for (int i = 0; i < n; ++i)
        pages.push_back({pgPanel, p, i});
}

void AddRackPages(TPageList& pages, TRack* rack, bool withRackOverview)
{
    if (withRackOverview)
        pages.push_back({pgRack, rack, 0});
    // Devices without ports get no page of their own here.
    for (TPatchPanel* p : rack->SortedPanels())
        if (p->HasPorts())
            AddPanelPages(pages, p);
}

static void Visit(TPageList& pages, TDocNode* n, bool withRackOverview)
{
    switch (n->NodeType()) {
    case ntFloor:
        // A floor without a plan adds no page, but its children are still visited.
        if (static_cast<TFloor*>(n)->HasPlan())
            pages.push_back({pgFloor, n, 0});
        break;
    case ntRack: AddRackPages(pages, static_cast<TRack*>(n), withRackOverview); return;
    case ntPanel: AddPanelPages(pages, static_cast<TPatchPanel*>(n)); return;
    case ntProject:
    case ntSite:
    case ntBuilding:
    case ntRoom: break;
    }
    for (const auto& c : n->Children())
        Visit(pages, c.get(), withRackOverview);
}

TPageList BuildPageList(TDocNode* node, bool withRackOverview)
{
    TPageList pages;
    if (node)
        Visit(pages, node, withRackOverview);
    return pages;
}

QString PageKindWord(TPageKind k)
{
    switch (k) {
    case pgRack: return u"rack"_s;
    case pgPanel: return u"panel"_s;
    case pgFloor: return u"floor"_s;
    }
    return QString();
}
