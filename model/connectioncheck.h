// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/connection.h"

#include <QString>

#include <vector>

// What the check of a site's connections finds, errors first.
enum class TFindingKind {
    fkUnresolved,    // a Remote text that leads nowhere (with the rule's reason)
    fkContradiction, // A names B/5, but B/5 names another port
    fkNamedTwice,    // a port named as the other end by two or more ports
    fkOneSided,      // information: A names B/5, B/5 names nothing
};
using enum TFindingKind;

// "Nicht auflösbar", "Widerspruch", "Doppelt genannt", "Nur einseitig".
QString FindingKindCaption(TFindingKind k);

struct TConnectionFinding {
    TFindingKind Kind = fkUnresolved;
    TPatchPanel* Panel = nullptr; // the port the finding is about, to jump to
    TPort* Port = nullptr;
    TPatchPanel* OtherPanel = nullptr; // the port it names (contradiction, one-sided)
    TPort* OtherPort = nullptr;
    QString Text; // what is wrong, without the port

    // "PP-A1-01 · Port 5 (R1, HE 42): " followed by Text.
    QString Line() const;
};

struct TConnectionCheck {
    std::vector<TConnectionFinding> Findings; // by kind, then in the order of the ports
    int Count(TFindingKind k) const;
    // Contradictions or unresolved texts: what makes rangiro-cli check exit with 1.
    bool HasErrors() const { return Count(fkUnresolved) > 0 || Count(fkContradiction) > 0; }
    // "1 Widerspruch, 2 nicht auflösbar, 0 doppelt genannt, 3 nur einseitig"
    QString Summary() const;
};

// Checks the Remote texts of every port in Scope (a site, or any subtree whose devices the texts
// name) against each other: each text resolved once, by the connection rule.
TConnectionCheck CheckConnections(TDocNode* scope);
