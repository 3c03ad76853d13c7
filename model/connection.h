// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/rack.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// Why a written Remote text leads nowhere.
QString ReasonNoDevice();  // "Gerät nicht gefunden"
QString ReasonNoPort();    // "Port nicht gefunden"
QString ReasonAmbiguous(); // "mehrdeutig"

// The other end of a port as the Remote texts of its site record it.
struct TRemoteEnd {
    TPatchPanel* Panel = nullptr; // the device named; also set when only its port is missing
    TPort* Port = nullptr;        // the port at the other end; null when unresolved
    QString Text;                 // the Remote text that was resolved
    QString Reason;               // German, when a text was written but leads nowhere
    bool Backwards = false;       // found through the other port's Remote text

    bool Resolved() const { return Port != nullptr; }
    // Nothing recorded on either side.
    bool None() const { return !Port && Reason.isEmpty(); }
};

// The devices a site's Remote texts may name, looked up by name. Build it once per site and ask
// it for every port of that site (the port table, the trace, rangiro-cli trace). Holds plain
// pointers into the tree: rebuild it after the tree changes.
class TConnectionIndex {
public:
    // Scope: the site (or any subtree) whose devices the texts name.
    explicit TConnectionIndex(TDocNode* scope);

    // The device whose Name is the longest prefix of the text (A–Z without case) followed by the
    // end, a blank, "/", ":" or "-". The rest, without a leading word "Port", names the port by
    // Caption, else as a plain number from 1 to the port count; rest words that name no port
    // mean the text names no device. Shorter names are never tried.
    TRemoteEnd Resolve(const QString& remote) const;
    // Port P of device D: its own Remote text when it has one, otherwise the one port of the
    // scope whose Remote text names P.
    TRemoteEnd ConnectionOf(const TPatchPanel* d, const TPort* p) const;
    // The ports whose Remote text resolves to P.
    const std::vector<TPortRef>& Referrers(const TPort* p) const;
    // How many devices of the scope carry this name (blanks at the ends and case of A–Z
    // ignored); a text can name a device only when it is one.
    int DevicesNamed(const QString& name) const;

private:
    void BuildReferrers() const;

    TDocNode* FScope;
    QHash<QString, std::vector<TPatchPanel*>> FByName; // key: UpperAZ of the trimmed name
    mutable bool FReferrersBuilt = false;
    mutable QHash<const TPort*, std::vector<TPortRef>> FReferrers;
};

// The site N belongs to, or the top of N's tree when it lies outside a site.
TDocNode* ConnectionScope(TDocNode* n);

// One-off lookups; build a TConnectionIndex when resolving many ports of one site.
TRemoteEnd ResolveRemote(TPatchPanel* d, const QString& remote);
TRemoteEnd ConnectionOf(TPatchPanel* d, const TPort* p);

// "SW-Core-01 · Port 3 (R1, HE 40)", "? Port nicht gefunden", or empty when nothing is recorded.
QString ConnectionText(const TRemoteEnd& e);
// "PP-A1-01 · Port 3 (Rack A1, HE 42)": a port with the rack and units of its device.
QString PortPlaceText(const TPatchPanel* d, const TPort* p);

// One station of a trace, for a window to show as a row and to jump to.
struct TTraceStep {
    QString Title;                // "Dose", "Patchpanel", "Gegenstelle", …
    QString Text;                 // what is there
    TPatchPanel* Panel = nullptr; // the step's device and port, when it has one
    TPort* Port = nullptr;
    TFloor* Floor = nullptr; // the outlet step: the floor it is placed on
};

// Where a port leads: outlet → patch panel port → remote device port, or where it stops and why.
struct TPortTrace {
    TPatchPanel* Panel = nullptr; // the patch panel port the outlet hangs on (or the start port)
    TPort* Port = nullptr;
    bool Placed = false;         // the port names a floor
    TFloor* PlanFloor = nullptr; // that floor, when it exists in the site
    TRemoteEnd Remote;           // the other end of Panel/Port
    std::vector<TTraceStep> Steps;
    QString StopReason; // empty when the trace reaches the other end

    // One line per step ("Dose: …"), then the stop reason.
    QStringList Lines() const;
    QString Text() const { return Lines().join(u'\n'); }
};

// Traces port P of device D. A switch port whose other end is a patch panel port is traced from
// that panel port, so the outlet comes first either way.
TPortTrace TracePort(TPatchPanel* d, TPort* p, const TConnectionIndex& index);
TPortTrace TracePort(TPatchPanel* d, TPort* p);

// The floor with the Id a placement names, searched in the port's site; null when gone.
TFloor* PlacementFloor(TPatchPanel* d, const TPort* p);
