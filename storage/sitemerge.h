// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/node.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

struct TFlatSite;

// Which side a conflict of a merge is decided for.
enum class TMergeSide { Mine, Theirs };

// One point where both sides changed the same thing differently.
struct TMergeConflict {
    enum class TKind {
        Field,       // the same field (of the node or of one of its ports) changed to two values
        DeletedHere, // the node was deleted here and changed there
        DeletedThere // the node was changed here and deleted there
    };
    TKind Kind = TKind::Field;
    QString Key; // stable within one merge: node id, port number and field
    QString NodeId;
    QString Path;  // the node's path, " / " between the names
    QString Field; // German caption of the field ("Name", "Port 3: Ziel / Dose"); empty for a
                   // deletion
    QString Mine;  // the values as the user reads them; "(gelöscht)" for a deletion
    QString Theirs;
};

// The three-way merge of a site: Base is the content this instance last loaded or saved, Mine
// the content in memory, Theirs the file as someone else saved it since. Works on the document
// tree by node id and by field: a field changed on one side only takes that side; nodes added
// on either side are kept; a node deleted on one side and unchanged on the other is deleted; a
// node moved on one side moves; ports are merged per port number and field, a port's plan
// placement as one field; the floor plan picture as one field. Conflicts are the same field
// changed differently on both sides, and a node deleted on one side but changed (itself or
// anything below it) on the other. Nothing either side changed is lost unless a conflict is
// decided against it.
class TSiteMerge {
public:
    TSiteMerge(const TSite& base, const TSite& mine, const TSite& theirs);
    ~TSiteMerge();
    TSiteMerge(const TSiteMerge&) = delete;
    TSiteMerge& operator=(const TSiteMerge&) = delete;

    // The conflicts: deletions first, then fields, each in the order of the tree.
    const std::vector<TMergeConflict>& Conflicts() const { return FConflicts; }
    // The merged site, each conflict decided as Choices says by its Key (Mine when absent). It
    // keeps Mine's file name and is marked modified.
    std::unique_ptr<TSite> Result(const QHash<QString, TMergeSide>& choices = {}) const;
    // Every conflict decided for one side.
    QHash<QString, TMergeSide> AllFor(TMergeSide side) const;

private:
    // The merged site; with Conflicts, only lists them there and builds nothing.
    std::unique_ptr<TSite> Run(const QHash<QString, TMergeSide>& choices,
                               std::vector<TMergeConflict>* conflicts) const;

    std::unique_ptr<TFlatSite> FBase, FMine, FTheirs;
    QString FFileName, FLoadedName;
    std::vector<TMergeConflict> FConflicts;
};
