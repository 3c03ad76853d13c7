// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/node.h"
#include "storage/json.h"

#include <QString>

#include <vector>

// One difference between two versions of a site, found by node id.
struct TSiteChange {
    enum class TKind { Added, Removed, Moved, Changed };
    TKind Kind = TKind::Changed;
    TNodeType NodeType = ntSite;
    QString NodeId;
    QString Path;     // in the second version (the first for a removed node)
    QString OldPath;  // moved: in the first version
    QString Member;   // the stored member ("name", "caption", …; "ports" for their number, "plan"
                      // for a floor's picture); empty for added, removed and moved nodes
    QString Field;    // its German caption
    int Port = 0;     // 1-based number of the port the field belongs to; 0: the node's own
    QString Old, New; // as the user reads them
};

// The differences from A to B: nodes removed (in A's order), then in B's order nodes added,
// moved, and every field, port field, number of ports and plan picture that differs. A port only
// one side has shows its filled fields. A picture appears as its entry name, size and hash.
std::vector<TSiteChange> DiffSites(const TSite& a, const TSite& b);
// One German line, e.g. "geändert: Patchpanel „Hauptsitz / … / PP-A“, Port 3, Bezeichnung:
// „“ → „Uplink“".
QString ChangeLine(const TSiteChange& c);
// The same for programs: change, kind, id, path, from, field, port, old, new.
TJson ChangeJson(const TSiteChange& c);
