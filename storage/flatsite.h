// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/node.h"
#include "storage/json.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

// A floor's plan picture as the merge and the comparison see it; the bytes are shared with the
// floor, never copied.
struct TPlanKey {
    QString Ext;
    QByteArray Data;
    bool isEmpty() const { return Data.isEmpty(); }
    bool operator==(const TPlanKey&) const = default;
};

// One node of a site apart from the tree, in its stored form: what the merge and the comparison
// of two sites look at.
struct TFlatNode {
    TNodeType Type = ntSite;
    QString Parent;                 // id; empty for the site
    TJson Fields = TJson::object(); // members but type, id, children, ports (floors: the plan)
    std::vector<TJson> Ports;       // by number - 1, without "nr"
    TPlanKey PlanKey;               // floors: the picture; empty: none
    const TFloor* Floor = nullptr;  // the picture's bytes, in the site it was made from
    std::vector<QString> Children;  // ids in order
};

// Every node of a site by id. A repeated or empty id (only a hand-made file has one) gets the
// suffix "#" and the node's position in the tree.
struct TFlatSite {
    QString Root;
    QHash<QString, TFlatNode> Nodes;
    std::vector<QString> Order; // pre-order

    // S must outlive the result while its plans are used.
    static TFlatSite From(const TSite& s);

    const TFlatNode* Find(const QString& id) const
    {
        const auto it = Nodes.constFind(id);
        return it == Nodes.constEnd() ? nullptr : &*it;
    }
    bool Has(const QString& id) const { return Nodes.contains(id); }
    QString NameOf(const QString& id) const;
    // The names from the site down to the node, " / " between them.
    QString PathOf(const QString& id) const;
};

// German captions of the members of nodes and ports, as the editor and the port table name them.
QString FieldCaption(const std::string& key);
QString PortFieldCaption(const std::string& key);
// A stored value as the user reads it: a text as it is, a plan placement as its floor's name
// (looked up in A, else B) with its position, anything else as JSON; "" when absent.
QString ShownValue(const TJson* v, const TFlatSite& a, const TFlatSite& b);
