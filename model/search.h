// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/rack.h"

#include <QString>

#include <vector>

// The most hits a search hands back; the search window says when there are more.
constexpr int kSearchLimit = 500;

// The form in which search texts are compared: the platform's Unicode upper-casing, so
// lower-case umlauts match upper-case ones (as the outlet list compares).
QString SearchKey(const QString& s);

// One node or port whose texts contain the search text.
struct TSearchHit {
    TDocNode* Node = nullptr; // the node; for a port, its device
    int PortIndex = -1;       // index into the device's Ports(); -1 for a node
    QString Path; // "Hauptsitz / EG / Serverraum / Rack A1 / PP-A1-01 · Port 3  Büro 1.01"

    TPort* Port() const;
};

struct TSearchResult {
    std::vector<TSearchHit> Hits; // ordered by path
    bool More = false;            // further hits were left off at the limit
};

// The searchable texts of a tree, upper-cased once and kept in path order, so that a search per
// keystroke only scans. Nodes are searched by name, notes and designation (short name, level,
// room number), ports by caption, target, remote, VLAN and notes. Holds plain pointers into the
// tree: rebuild it after the tree or its texts change.
class TSearchIndex {
public:
    explicit TSearchIndex(TDocNode* root);

    // The nodes and ports whose texts contain Text (blanks and control characters at both ends
    // ignored), at most Limit of them (no limit when negative).
    TSearchResult Find(const QString& text, int limit = kSearchLimit) const;
    int EntryCount() const { return static_cast<int>(FEntries.size()); }

private:
    struct TEntry {
        TDocNode* Node;
        int PortIndex;
        qsizetype Start; // where the entry's texts begin in FText
    };
    void AddNode(TDocNode* n);
    void AddTexts(std::initializer_list<const QString*> texts);

    std::vector<TEntry> FEntries;
    QString FText; // every entry's upper-cased texts, each followed by a separator
};

// The path a hit shows: the node path below the project, joined by " / "; for a port the device
// path followed by " · Port N" and the port's caption and target.
QString SearchPath(TDocNode* node, int portIndex);

// A one-off search; build a TSearchIndex to search the same tree repeatedly.
TSearchResult SearchTree(TDocNode* root, const QString& text, int limit = kSearchLimit);

// Compares names A–Z without case, runs of digits by their value ("Port 2" before "Port 10").
int CompareNatural(const QString& a, const QString& b);
