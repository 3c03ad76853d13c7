// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/connection.h"

#include <QString>

#include <vector>

// Patching many ports of one device to another device of the same site in one go: the pairs are
// planned and checked first (nothing is written while anything is wrong), then written as the
// "Gegenstelle" texts of both sides. Used by the "Ports verbinden…" window and its tests.
struct TBulkPatchRequest {
    TPatchPanel* From = nullptr;
    std::vector<int> Ports; // port numbers of From, in the order they are patched
    TPatchPanel* To = nullptr;
    int StartPort = 1;       // the port of To the first port of From goes to
    int Step = 1;            // 1, or 2 for every other port of To
    bool Replace = false;    // occupied pairs are written (else skipped)
    bool UseCaption = false; // "<Gerät> <Bezeichnung>" where the caption names the port alone
};

// A port whose Remote text a replace clears, because it names one of the pair's ports.
struct TClearedText {
    TPatchPanel* Panel = nullptr;
    TPort* Port = nullptr;
    QString Old;
};

struct TBulkPair {
    TPort* FromPort = nullptr;
    TPort* ToPort = nullptr; // null when To has no port ToNumber
    int FromNumber = 0;
    int ToNumber = 0;
    QString FromText; // for FromPort->Remote: names ToPort
    QString ToText;   // for ToPort->Remote: names FromPort
    QString OldFrom;  // the Remote texts there now
    QString OldTo;
    // Either side, or a third port, already names something else.
    bool Occupied = false;
    // Both sides already name each other: nothing to write.
    bool Connected = false;
    // Whether the pair is written (not connected, and free or replaced).
    bool Write = false;
    std::vector<TClearedText> Cleared; // third ports' texts a replace clears
};

struct TBulkPatch {
    TPatchPanel* From = nullptr;
    TPatchPanel* To = nullptr;
    std::vector<TBulkPair> Pairs;
    QString Error; // German; non-empty: nothing may be written
    bool Ok() const { return Error.isEmpty(); }
    int WriteCount() const;
    int OccupiedCount() const;
};

// Why Candidate cannot be the other side of a patch from From (German), empty when it can: no
// device with ports, the same device, another site, or a name that is empty or not unique in
// the site (the texts would not lead back).
QString PatchPartnerProblem(const TPatchPanel* from, const TPatchPanel* candidate,
                            const TConnectionIndex& index);
// Port numbers From … To, both included (empty when To < From).
std::vector<int> PortRange(int from, int to);
// The text that names port P of device D by the connection rule: "<Gerät>/<Nr>", or with
// UseCaption "<Gerät> <Bezeichnung>" when that leads to P; the other form when the first does not
// lead back; empty when neither does.
QString PortNameText(const TConnectionIndex& index, const TPatchPanel* d, const TPort* p,
                     bool useCaption);

// Plans the request without writing: every pair resolved and checked.
TBulkPatch PlanBulkPatch(const TBulkPatchRequest& r);
// Writes the pairs to write; nothing at all when the plan has an error. The number written.
int ApplyBulkPatch(const TBulkPatch& plan);

// "Verbindung lösen": the Remote texts of the ports Numbers of D, and of every port of the site
// whose Remote text names one of them. The ports whose text was cleared.
std::vector<TPortRef> PlanDisconnect(TPatchPanel* d, const std::vector<int>& numbers);
int Disconnect(TPatchPanel* d, const std::vector<int>& numbers);
