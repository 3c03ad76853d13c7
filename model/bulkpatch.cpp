// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/bulkpatch.h"

#include <QSet>

using namespace Qt::StringLiterals;

// Plans and carries out connecting or disconnecting many ports at once, where a connection is a
// text in each port's Remote that names the other port. PlanBulkPatch pairs ports by number,
// checks them and works out the texts without touching the model; ApplyBulkPatch then writes the
// plan. PlanDisconnect and Disconnect are split the same way. A plan holds port pointers and texts
// from the time of planning, so it has to be applied before devices or connections change.
int TBulkPatch::WriteCount() const
{
    int n = 0;
    for (const TBulkPair& p : Pairs)
        n += p.Write ? 1 : 0;
    return n;
}

int TBulkPatch::OccupiedCount() const
{
    int n = 0;
    for (const TBulkPair& p : Pairs)
        n += p.Occupied ? 1 : 0;
    return n;
}

// Both ends are included: 3 to 5 gives 3, 4, 5. If from is greater than to, the list is empty.
std::vector<int> PortRange(int from, int to)
{
    std::vector<int> list;
    for (int i = from; i <= to; ++i)
        list.push_back(i);
    return list;
}

// Gives the first reason that applies, or an empty string if the candidate can be chosen. The name
// checks concern the candidate only; PlanBulkPatch checks the name of the other device itself.
QString PatchPartnerProblem(const TPatchPanel* from, const TPatchPanel* candidate,
                            const TConnectionIndex& index)
{
    if (!candidate->HasPorts())
        return u"Gerät ohne Ports"_s;
    if (candidate == from)
        return u"das gezeigte Gerät selbst"_s;
    if (ConnectionScope(const_cast<TPatchPanel*>(candidate)) !=
        ConnectionScope(const_cast<TPatchPanel*>(from)))
        return u"anderer Standort"_s;
    if (TrimControl(candidate->Name).isEmpty())
        return u"Gerät ohne Namen"_s;
    if (index.DevicesNamed(candidate->Name) > 1)
        return u"Name im Standort nicht eindeutig"_s;
    return {};
}

namespace {

bool UniqueCaption(const TPatchPanel* d, const QString& caption)
{
    int n = 0;
    for (const auto& p : d->Ports())
        if (SameTextAZ(TrimControl(p->Caption), caption))
            ++n;
    // The port that owns the caption is counted too, so one match means no other port shares it.
    return n == 1;
}

} // namespace

// Builds the possible texts in order of preference and returns the first that the index resolves
// back to this very port. Port 3 of "PP-01" with the caption "A3" gives "PP-01/3" or "PP-01 A3",
// with useCaption deciding which is tried first. An empty result means no text leads there.
QString PortNameText(const TConnectionIndex& index, const TPatchPanel* d, const TPort* p,
                     bool useCaption)
{
    const QString name = TrimControl(d->Name);
    const QString caption = TrimControl(p->Caption);
    const QString byNumber = name + u'/' + QString::number(p->Number);
    QStringList forms;
    if (!caption.isEmpty() && UniqueCaption(d, caption)) {
        const QString byCaption = name + u' ' + caption;
        forms = useCaption ? QStringList{byCaption, byNumber} : QStringList{byNumber, byCaption};
    } else {
        forms = {byNumber};
    }
    for (const QString& f : forms)
        if (index.Resolve(f).Port == p)
            return f;
    return {};
}

TBulkPatch PlanBulkPatch(const TBulkPatchRequest& r)
{
    TBulkPatch plan;
    plan.From = r.From;
    plan.To = r.To;
    if (!r.From) {
        plan.Error = u"Kein Gerät gewählt."_s;
        return plan;
    }
    if (!r.To) {
        plan.Error = u"Bitte das Gerät der Gegenseite wählen."_s;
        return plan;
    }
    // Reflects the connections as they are now; every check and text below is worked out against
    // this state.
    const TConnectionIndex index(ConnectionScope(r.From));
    if (const QString why = PatchPartnerProblem(r.From, r.To, index); !why.isEmpty()) {
        plan.Error = u"\"%1\" kann nicht gewählt werden: %2."_s.arg(r.To->Name, why);
        return plan;
    }
    // The texts written at the other side name this device, so its name has to lead back to it
    // alone.
    if (TrimControl(r.From->Name).isEmpty() || index.DevicesNamed(r.From->Name) > 1) {
        plan.Error = u"Der Name des Geräts \"%1\" ist im Standort nicht eindeutig; die "
                     u"Gegenstellen würden nicht zu ihm zurückführen."_s.arg(r.From->Name);
        return plan;
    }
    if (r.Ports.empty()) {
        plan.Error = u"Keine Ports gewählt."_s;
        return plan;
    }
    if (r.Step != 1 && r.Step != 2) {
        plan.Error = u"Die Schrittweite muss 1 oder 2 sein."_s;
        return plan;
    }

    // Keeps the first message but lets planning go on, so the pairs stay in the plan. A bad or
    // repeated source port instead empties the list and ends the planning.
    const auto fail = [&plan](const QString& message) {
        if (plan.Error.isEmpty())
            plan.Error = message;
    };
    QSet<int> seen;
    for (size_t i = 0; i < r.Ports.size(); ++i) {
        TBulkPair pair;
        pair.FromNumber = r.Ports[i];
        // Start port 5 with step 2 pairs the chosen ports with 5, 7, 9 and so on, in the order of
        // the request.
        pair.ToNumber = r.StartPort + static_cast<int>(i) * r.Step;
        if (pair.FromNumber < 1 || pair.FromNumber > r.From->PortCount()) {
            plan.Error = u"Port %1 gibt es an \"%2\" nicht (%3 Ports)."_s.arg(
                QString::number(pair.FromNumber), r.From->Name,
                QString::number(r.From->PortCount()));
            plan.Pairs.clear();
            return plan;
        }
        if (seen.contains(pair.FromNumber)) {
            plan.Error = u"Port %1 ist doppelt gewählt."_s.arg(pair.FromNumber);
            plan.Pairs.clear();
            return plan;
        }
        seen.insert(pair.FromNumber);
        pair.FromPort = r.From->Port(pair.FromNumber - 1);
        pair.OldFrom = pair.FromPort->Remote;
        if (pair.ToNumber >= 1 && pair.ToNumber <= r.To->PortCount()) {
            pair.ToPort = r.To->Port(pair.ToNumber - 1);
            pair.OldTo = pair.ToPort->Remote;
        } else {
            fail(u"Port %1 gibt es an \"%2\" nicht (%3 Ports): der Bereich reicht über den "
                 u"letzten Port hinaus."_s.arg(QString::number(pair.ToNumber), r.To->Name,
                                               QString::number(r.To->PortCount())));
        }
        plan.Pairs.push_back(std::move(pair));
    }

    for (TBulkPair& pair : plan.Pairs) {
        // The number lies past the device's last port; the error is already recorded and there is
        // nothing to compare.
        if (!pair.ToPort)
            continue;
        const bool fromFree = TrimControl(pair.OldFrom).isEmpty();
        const bool toFree = TrimControl(pair.OldTo).isEmpty();
        // The text is judged by the port it resolves to, not by its spelling, so a name by caption
        // and one by number count alike.
        const bool fromOk = !fromFree && index.Resolve(pair.OldFrom).Port == pair.ToPort;
        const bool toOk = !toFree && index.Resolve(pair.OldTo).Port == pair.FromPort;
        // Third ports naming either side would name a port that now leads elsewhere.
        for (const auto& [port, partner] :
             {std::pair{pair.FromPort, pair.ToPort}, std::pair{pair.ToPort, pair.FromPort}})
            for (const TPortRef& ref : index.Referrers(port))
                if (ref.Port != partner)
                    pair.Cleared.push_back({ref.Panel, ref.Port, ref.Port->Remote});
        // Occupied means a side leads somewhere other than its partner, or a third port names one
        // of them. If one side names its partner and the other is empty, the pair is neither
        // occupied nor connected, and gets completed.
        pair.Occupied = (!fromFree && !fromOk) || (!toFree && !toOk) || !pair.Cleared.empty();
        pair.Connected = fromOk && toOk && pair.Cleared.empty();
        // A side that already names its partner keeps the text it has.
        pair.FromText =
            fromOk ? pair.OldFrom : PortNameText(index, r.To, pair.ToPort, r.UseCaption);
        pair.ToText = toOk ? pair.OldTo : PortNameText(index, r.From, pair.FromPort, r.UseCaption);
        if (pair.FromText.isEmpty())
            fail(u"Kein Text führt nach der Verbindungsregel eindeutig zu %1."_s.arg(
                PortPlaceText(r.To, pair.ToPort)));
        if (pair.ToText.isEmpty())
            fail(u"Kein Text führt nach der Verbindungsregel eindeutig zu %1."_s.arg(
                PortPlaceText(r.From, pair.FromPort)));
        // A finished connection is not written again, a free pair is, and an occupied one only if
        // the request allows replacing.
        pair.Write = !pair.Connected && (!pair.Occupied || r.Replace);
        // A pair that is left alone must not list ports to be cleared.
        if (!pair.Write)
            pair.Cleared.clear();
    }
    return plan;
}

int ApplyBulkPatch(const TBulkPatch& plan)
{
    // The plan is refused as a whole, so no part of it reaches the model.
    if (!plan.Ok())
        return 0;
    // Clear first: a third port of one pair may be a port another pair writes.
    for (const TBulkPair& pair : plan.Pairs)
        if (pair.Write)
            for (const TClearedText& c : pair.Cleared)
                c.Port->Remote.clear();
    int n = 0;
    for (const TBulkPair& pair : plan.Pairs) {
        if (!pair.Write)
            continue;
        pair.FromPort->Remote = pair.FromText;
        pair.ToPort->Remote = pair.ToText;
        ++n;
    }
    // Counts pairs, not the two ports written for each.
    return n;
}

// Lists the ports whose text has to go: the chosen ones that hold a text, and those that refer to
// a chosen port. Numbers outside the device are skipped, and a null device gives an empty list.
std::vector<TPortRef> PlanDisconnect(TPatchPanel* d, const std::vector<int>& numbers)
{
    std::vector<TPortRef> list;
    if (!d)
        return list;
    const TConnectionIndex index(ConnectionScope(d));
    QSet<const TPort*> seen;
    const auto add = [&](const TPortRef& r) {
        // If ports 1 and 2 of this device name each other and both are chosen, each turns up
        // twice, once by its own text and once as referrer.
        if (!seen.contains(r.Port)) {
            seen.insert(r.Port);
            list.push_back(r);
        }
    };
    for (int n : numbers) {
        if (n < 1 || n > d->PortCount())
            continue;
        TPort* p = d->Port(n - 1);
        if (!TrimControl(p->Remote).isEmpty())
            add({d, p});
        for (const TPortRef& r : index.Referrers(p))
            add(r);
    }
    return list;
}

int Disconnect(TPatchPanel* d, const std::vector<int>& numbers)
{
    // The list is complete before the first text is cleared, since referrers are found through
    // those texts.
    const std::vector<TPortRef> list = PlanDisconnect(d, numbers);
    for (const TPortRef& r : list)
        r.Port->Remote.clear();
    // Counts cleared ports: a connection entered at both ends counts as 2.
    return static_cast<int>(list.size());
}
