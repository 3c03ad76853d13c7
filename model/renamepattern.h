// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/connection.h"

#include <QString>

#include <vector>

// Renaming many nodes or port texts at once by a pattern such as "PP-{nr:02}" or
// "E.{etage}.{nr:03}": planned and checked first, written only as a whole. Used by the
// "Umbenennen…" window and its tests.
//
// Placeholders: {nr} the running number, {nr:03} with at least three digits (leading zeros);
// {raum} the room's number, else its name; {schrank} the rack's name; {etage} the floor's
// "Kürzel / Ebene", else its name; {gebaeude} the building's name; {standort} the site's short
// name, else its name. "{{" and "}}" write a brace.

// Pattern filled for Context (the node renamed, or the device of the ports renamed) and number
// Nr; false with a German message in Error when the pattern is broken or names a field Context
// has no ancestor for.
bool ExpandPattern(const QString& pattern, const TDocNode* context, int nr, QString& out,
                   QString& error);

// Which text of a port is renamed.
enum class TPortText { ptCaption, ptTarget };
using enum TPortText;

struct TRenameItem {
    TDocNode* Node = nullptr;      // a node renamed; null for a port
    TPatchPanel* Device = nullptr; // a port's device
    TPort* Port = nullptr;
    QString Old;
    QString New;
};

// A Remote text rewritten because it names a renamed device.
struct TRemoteRewrite {
    TPatchPanel* Device = nullptr;
    TPort* Port = nullptr;
    QString Old;
    QString New;
};

struct TRenamePlan {
    std::vector<TRenameItem> Items;
    std::vector<TRemoteRewrite> Rewrites; // only for devices, and only when asked for
    TPortText Field = ptCaption;
    QString Error; // German; non-empty: nothing may be written
    bool Ok() const { return Error.isEmpty(); }
};

// The children Nodes (of one parent) renamed in their order with the numbers Start, Start +
// Step, …; refused when two new names are equal or equal a sibling's name that stays (A–Z
// without case). With RewriteRemotes, the Remote texts of the site that name a renamed device by
// its old name are rewritten to the new one.
TRenamePlan PlanRenameNodes(const std::vector<TDocNode*>& nodes, const QString& pattern, int start,
                            int step, bool rewriteRemotes);
// The ports Numbers of D (in that order): their caption or their target.
TRenamePlan PlanRenamePorts(TPatchPanel* d, const std::vector<int>& numbers, TPortText field,
                            const QString& pattern, int start, int step);
// Writes the plan; nothing when it has an error.
void ApplyRename(const TRenamePlan& plan);
