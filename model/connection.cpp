// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/connection.h"

using namespace Qt::StringLiterals;

// The three reason texts end up in TRemoteEnd::Reason. An end with neither port nor reason counts
// as nothing recorded, so a reason must stay non-empty for a failed text to be told apart from a
// blank one.
QString ReasonNoDevice()
{
    return u"Gerät nicht gefunden"_s;
}

QString ReasonNoPort()
{
    return u"Port nicht gefunden"_s;
}

QString ReasonAmbiguous()
{
    return u"mehrdeutig"_s;
}

namespace {

// Beyond these four characters, TrimSeparators and DropPortWord test for codes up to 32
// themselves. Resolve tests only these four when it looks for the end of a device name, so adding
// one here also adds places where a name may end.
bool IsSeparator(QChar c)
{
    return c == u' ' || c == u'/' || c == u':' || c == u'-';
}

// Separators and control characters off both ends.
QString TrimSeparators(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b].unicode() <= 32 || IsSeparator(s[b])))
        ++b;
    while (e > b && (s[e - 1].unicode() <= 32 || IsSeparator(s[e - 1])))
        --e;
    return s.mid(b, e - b);
}

// "Port 3", "port3", "Port-3" → "3"; "Portal" stays.
QString DropPortWord(const QString& s)
{
    // The bare word "Port" gives an empty string, which FindPort takes as no port.
    if (s.size() < 4 || !SameTextAZ(s.left(4), u"Port"_s))
        return s;
    // A letter right after the word means it is part of a longer one, so the text is kept whole.
    if (s.size() > 4 && !IsSeparator(s[4]) && !s[4].isDigit() && s[4].unicode() > 32)
        return s;
    return TrimSeparators(s.mid(4));
}

bool AllAsciiDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// A plain number ("3", "03"); -1 otherwise. An interface name such as "Gi1/0/3" is none: its
// last number says nothing about which port of the device it is.
int PlainNumber(QStringView digits)
{
    if (!AllAsciiDigits(digits))
        return -1;
    // Zeros go before the length check, so "0000003" still gives 3. The last digit always stays:
    // "0" gives 0, which PortByNumber then rejects.
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.mid(1);
    if (digits.size() > 6) // no device has that many ports
        return -1;
    return digits.toInt();
}

bool HasBlank(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() <= 32)
            return true;
    return false;
}

// The first port in list order wins when captions repeat. S must not be empty, or a port without a
// caption would match; FindPort checks that before each call.
TPort* PortByCaption(const TPatchPanel* d, const QString& s)
{
    for (const auto& p : d->Ports())
        if (SameTextAZ(TrimControl(p->Caption), s))
            return p.get();
    return nullptr;
}

TPort* PortByNumber(const TPatchPanel* d, int n)
{
    // Also turns away the -1 that PlainNumber returns for text that is no plain number. After that
    // the port is searched by its Number, not by its position in the list.
    if (n < 1 || n > d->PortCount())
        return nullptr;
    for (const auto& p : d->Ports())
        if (p->Number == n)
            return p.get();
    return nullptr;
}

// The port of D that Rest (the text after the device name, separators trimmed) designates: a
// caption, else a plain number within the port count.
TPort* FindPort(const TPatchPanel* d, const QString& rest)
{
    if (rest.isEmpty())
        return nullptr;
    // A caption that itself reads "Port 1" is taken as written before the word is dropped.
    if (TPort* p = PortByCaption(d, rest))
        return p;
    // Captions are tried again without the word, and only then the number. If port 5 has the
    // caption "12", the text "Port 12" therefore means port 5, not port 12.
    const QString named = DropPortWord(rest);
    if (named.isEmpty())
        return nullptr;
    if (named != rest)
        if (TPort* p = PortByCaption(d, named))
            return p;
    return PortByNumber(d, PlainNumber(named));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TConnectionIndex

TConnectionIndex::TConnectionIndex(TDocNode* scope) : FScope(scope)
{
    if (!scope)
        return;
    // Devices that share a name are all kept under one key, since Resolve needs to see the
    // duplicates to report them as ambiguous. Devices without a name are left out and can't be
    // named by a text.
    ForEachNode(scope, [this](TDocNode* n) {
        if (n->NodeType() != ntPanel)
            return;
        const QString key = UpperAZ(TrimControl(n->Name));
        if (!key.isEmpty())
            FByName[key].push_back(static_cast<TPatchPanel*>(n));
    });
}

TRemoteEnd TConnectionIndex::Resolve(const QString& remote) const
{
    TRemoteEnd e;
    e.Text = remote;
    const QString t = TrimControl(remote);
    // Blank text returns without a reason, so it reads as nothing recorded and not as an error.
    if (t.isEmpty())
        return e;
    const std::vector<TPatchPanel*>* devices = nullptr;
    qsizetype cut = 0;
    // Tries the whole text first, then ever shorter prefixes that end just before a separator. For
    // "SW-Core-01/3" with a device "SW-Core-01", the full 12 characters fail, then the "/" at
    // index 10 gives the name, cut is 10 and the rest becomes "3". Stopping at the first hit is
    // what makes the longest name win.
    for (qsizetype i = t.size(); i > 0 && !devices; --i) {
        if (i < t.size() && !IsSeparator(t[i]))
            continue;
        const auto it = FByName.constFind(UpperAZ(t.left(i)));
        if (it != FByName.cend()) {
            devices = &*it;
            cut = i;
        }
    }
    if (!devices) {
        e.Reason = ReasonNoDevice();
        return e;
    }
    const QString rest = TrimSeparators(t.mid(cut));
    // Several words that designate no port are no port designation: the name before them was
    // only the start of another device's name ("SW-Core-02 Gi1/0/5" does not mean device "SW").
    const auto namesNoDevice = [&] {
        // The word "Port" is dropped before looking for blanks, so "Port 99" counts as one word
        // and is reported as a missing port, not a missing device.
        if (!HasBlank(DropPortWord(rest)))
            return false;
        for (const TPatchPanel* d : *devices)
            if (FindPort(d, rest))
                return false;
        return true;
    };
    // With several devices of that name no end is chosen, even if only one of them has the port.
    // Panel and Port both stay null.
    if (devices->size() > 1) {
        e.Reason = namesNoDevice() ? ReasonNoDevice() : ReasonAmbiguous();
        return e;
    }
    e.Port = FindPort(devices->front(), rest);
    if (e.Port) {
        e.Panel = devices->front();
    } else if (namesNoDevice()) {
        e.Reason = ReasonNoDevice();
    } else {
        // The device is certain here and only the port is missing, so Panel is set while Port
        // stays null. Callers must test Port, not Panel, to see whether the text resolved.
        e.Panel = devices->front();
        e.Reason = ReasonNoPort();
    }
    return e;
}

// Resolves each non-empty Remote text in the scope once and files its port under the port it
// names. Texts that don't resolve leave no entry. The result is kept for the life of the index, so
// texts edited later are not seen.
void TConnectionIndex::BuildReferrers() const
{
    FReferrersBuilt = true;
    if (!FScope)
        return;
    ForEachNode(FScope, [this](TDocNode* n) {
        if (n->NodeType() != ntPanel)
            return;
        auto* d = static_cast<TPatchPanel*>(n);
        for (const auto& p : d->Ports()) {
            if (p->Remote.isEmpty())
                continue;
            const TRemoteEnd e = Resolve(p->Remote);
            if (e.Port)
                FReferrers[e.Port].push_back({d, p.get()});
        }
    });
}

const std::vector<TPortRef>& TConnectionIndex::Referrers(const TPort* p) const
{
    // Shared empty list, so that a port nobody names can also be answered with a reference.
    static const std::vector<TPortRef> none;
    if (!FReferrersBuilt)
        BuildReferrers();
    const auto it = FReferrers.constFind(p);
    return it == FReferrers.cend() ? none : *it;
}

int TConnectionIndex::DevicesNamed(const QString& name) const
{
    const auto it = FByName.constFind(UpperAZ(TrimControl(name)));
    return it == FByName.cend() ? 0 : static_cast<int>(it->size());
}

TRemoteEnd TConnectionIndex::ConnectionOf(const TPatchPanel*, const TPort* p) const
{
    // A port's own text decides alone: when it leads nowhere, its reason is returned and the
    // referrers are not consulted.
    if (!TrimControl(p->Remote).isEmpty())
        return Resolve(p->Remote);
    TRemoteEnd e;
    e.Backwards = true;
    const std::vector<TPortRef>& refs = Referrers(p);
    // Exactly one referrer counts as the other end. With none, the end stays without a reason;
    // with two or more it is ambiguous and Text stays empty, which AddRemote uses to leave out the
    // quoted text.
    if (refs.size() == 1) {
        e.Panel = refs.front().Panel;
        e.Port = refs.front().Port;
        e.Text = e.Port->Remote;
    } else if (refs.size() > 1) {
        e.Reason = ReasonAmbiguous();
    }
    return e;
}

// ---------------------------------------------------------------------------------------------
// One-off lookups and texts

TDocNode* ConnectionScope(TDocNode* n)
{
    if (!n)
        return nullptr;
    if (TDocNode* site = n->Ancestor(ntSite))
        return site;
    while (n->Parent())
        n = n->Parent();
    return n;
}

// The index lives only for this call. The result may outlive it because it holds its own strings
// and pointers into the tree, not into the index.
TRemoteEnd ResolveRemote(TPatchPanel* d, const QString& remote)
{
    return TConnectionIndex(ConnectionScope(d)).Resolve(remote);
}

TRemoteEnd ConnectionOf(TPatchPanel* d, const TPort* p)
{
    return TConnectionIndex(ConnectionScope(d)).ConnectionOf(d, p);
}

QString PortPlaceText(const TPatchPanel* d, const TPort* p)
{
    // Both values go into one arg call, so a "%2" inside a device name is not taken for a
    // placeholder.
    QString s = u"%1 · Port %2"_s.arg(d->Name, QString::number(p->Number));
    const TDocNode* rack = d->Ancestor(ntRack);
    s += rack ? u" (%1, %2)"_s.arg(rack->Name, d->HERangeText()) : u" (%1)"_s.arg(d->HERangeText());
    return s;
}

QString ConnectionText(const TRemoteEnd& e)
{
    if (e.Port)
        return PortPlaceText(e.Panel, e.Port);
    if (!e.Reason.isEmpty())
        return u"? "_s + e.Reason;
    return {};
}

TFloor* PlacementFloor(TPatchPanel* d, const TPort* p)
{
    if (!p->IsPlaced())
        return nullptr;
    // The Id may belong to a node of another type, hence the type check before the cast. Null is
    // returned both for an unplaced port and for a floor that is gone; OutletStep tells them apart
    // by Placed.
    TDocNode* n = FindById(ConnectionScope(d), p->PlanFloor);
    return n && n->NodeType() == ntFloor ? static_cast<TFloor*>(n) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Trace

namespace {

// "Bezeichnung E.10-1, Kabel Cat6A" after a dash; empty parts left out.
QString Details(const QList<std::pair<QString, QString>>& parts)
{
    QStringList list;
    for (const auto& [label, value] : parts)
        if (!TrimControl(value).isEmpty())
            list << label + u' ' + value;
    return list.isEmpty() ? QString() : u" – "_s + list.join(u", "_s);
}

// Reads Panel, Port, Placed and PlanFloor of the trace, so TracePort has to fill them before this
// call.
TTraceStep OutletStep(TPortTrace& t)
{
    TTraceStep s;
    s.Title = u"Dose"_s;
    s.Panel = t.Panel;
    s.Port = t.Port;
    s.Floor = t.PlanFloor;
    s.Text = TrimControl(t.Port->Target).isEmpty() ? u"(kein Ziel eingetragen)"_s : t.Port->Target;
    if (t.PlanFloor) {
        const TDocNode* building = t.PlanFloor->Ancestor(ntBuilding);
        s.Text += u" – auf dem Grundriss von %1"_s.arg(t.PlanFloor->Name);
        if (building)
            s.Text += u" (%1)"_s.arg(building->Name);
    } else if (t.Placed) {
        s.Text += u" – auf einem Geschoss platziert, das es nicht mehr gibt"_s;
    } else {
        s.Text += u" – nicht auf einem Grundriss platziert"_s;
    }
    return s;
}

TTraceStep DeviceStep(const QString& title, TPatchPanel* d, TPort* p, bool withCable)
{
    TTraceStep s;
    s.Title = title;
    s.Panel = d;
    s.Port = p;
    s.Text = PortPlaceText(d, p);
    if (withCable)
        s.Text += Details(
            {{u"Bezeichnung"_s, p->Caption}, {u"Kabel"_s, p->CableType}, {u"Farbe"_s, p->Color}});
    else
        s.Text += Details({{u"VLAN"_s, p->VLAN}, {u"Bezeichnung"_s, p->Caption}});
    return s;
}

// Adds either a last step or a stop reason, never both, from the final t.Remote. It must run after
// TracePort has settled which side the trace starts from.
void AddRemote(TPortTrace& t)
{
    const TRemoteEnd& e = t.Remote;
    if (e.Port) {
        TTraceStep s = DeviceStep(u"Gegenstelle"_s, e.Panel, e.Port, false);
        if (e.Backwards)
            s.Text += u" (an der Gegenstelle eingetragen)"_s;
        t.Steps.push_back(s);
    } else if (!e.Reason.isEmpty()) {
        t.StopReason = TrimControl(e.Text).isEmpty()
                           ? u"Gegenstelle: %1"_s.arg(e.Reason)
                           : u"Gegenstelle \"%1\": %2"_s.arg(TrimControl(e.Text), e.Reason);
    } else {
        t.StopReason = u"Keine Gegenstelle eingetragen"_s;
    }
}

} // namespace

QStringList TPortTrace::Lines() const
{
    QStringList lines;
    for (const TTraceStep& s : Steps)
        lines << s.Title + u": "_s + s.Text;
    if (!StopReason.isEmpty())
        lines << u"Endet hier: "_s + StopReason;
    return lines;
}

TPortTrace TracePort(TPatchPanel* d, TPort* p, const TConnectionIndex& index)
{
    TPortTrace t;
    t.Panel = d;
    t.Port = p;
    t.Remote = index.ConnectionOf(d, p);
    if (!d->IsOutletPanel() && t.Remote.Port && t.Remote.Panel->IsOutletPanel()) {
        // Started at the switch: the patch panel port is where the outlet hangs.
        TRemoteEnd back;
        back.Panel = d;
        back.Port = p;
        // Seen from the panel port, the side that wrote the Remote text swaps.
        back.Backwards = !t.Remote.Backwards;
        // The text is taken from whichever port wrote it. If the switch port names the panel port,
        // the end was found forwards; seen from the panel it is backwards, and the text is still
        // the switch port's.
        back.Text = back.Backwards ? p->Remote : t.Remote.Port->Remote;
        // Panel and Port are read from the old Remote, so Remote may only be replaced after them.
        t.Panel = t.Remote.Panel;
        t.Port = t.Remote.Port;
        t.Remote = back;
    }
    if (t.Panel->IsOutletPanel()) {
        t.Placed = t.Port->IsPlaced();
        t.PlanFloor = PlacementFloor(t.Panel, t.Port);
        t.Steps.push_back(OutletStep(t));
        t.Steps.push_back(DeviceStep(u"Patchpanel"_s, t.Panel, t.Port, true));
    } else {
        t.Steps.push_back(DeviceStep(u"Port"_s, t.Panel, t.Port, false));
    }
    AddRemote(t);
    return t;
}

TPortTrace TracePort(TPatchPanel* d, TPort* p)
{
    return TracePort(d, p, TConnectionIndex(ConnectionScope(d)));
}
