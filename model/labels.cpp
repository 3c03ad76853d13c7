// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/labels.h"

#include "model/connection.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Turns ports into the texts of their labels in two steps: LabelPorts collects the ports below a
// node, and BuildLabelSet makes labels from that list or from another choice of ports. Outlet and
// panel labels need nothing but the port and its device. Cable labels also need the far end, which
// is looked up in a TConnectionIndex of the site, and two listed ends of one resolved cable yield
// a single label. The word functions at the end translate label kinds to and from text.
QString SourceText(const TPatchPanel* d, const TPort* p)
{
    return u"%1 · Port %2"_s.arg(d->Name, QString::number(p->Number));
}

// The far end of a cable: a patch panel port by the name on its label, any other device's port
// as "Device/Number", which a Remote text can name as well.
QString EndName(const TPatchPanel* d, const TPort* p)
{
    if (d->IsOutletPanel())
        return LabelName(d, p);
    return u"%1/%2"_s.arg(TrimControl(d->Name), QString::number(p->Number));
}

// With caption "A-01" and target "1.04/2", a panel port label gets both lines and an outlet label
// only "A-01". Without the caption the name is already "1.04/2", so the second line is dropped.
TLabel NameLabel(const TPatchPanel* d, const TPort* p, TLabelKind kind)
{
    TLabel l;
    l.Source = SourceText(d, p);
    const QString name = LabelName(d, p);
    l.Lines << name;
    // The panel side also shows where the port leads, when that is not already its name.
    const QString target = TrimControl(p->Target);
    if (kind == lkPort && !target.isEmpty() && target != name)
        l.Lines << target;
    return l;
}

TLabel CableLabel(const QString& a, const QString& b, const QString& source)
{
    TLabel l;
    l.Lines << a + QString::fromUtf16(kCableArrow) + b;
    l.QrText = a + u" <-> "_s + b;
    l.Repeat = true;
    l.Source = source;
    return l;
}

} // namespace

QString LabelName(const TPatchPanel* d, const TPort* p)
{
    // Trimming comes before the test, so a caption of blanks counts as empty and the target is
    // tried next.
    const QString caption = TrimControl(p->Caption);
    if (!caption.isEmpty())
        return caption;
    const QString target = TrimControl(p->Target);
    if (!target.isEmpty())
        return target;
    return u"%1/%2"_s.arg(TrimControl(d->Name), QString::number(p->Number));
}

std::vector<TPortRef> LabelPorts(TDocNode* node, TLabelKind kind, bool usedOnly)
{
    std::vector<TPortRef> all;
    // The last argument restricts the walk to patch panels; cables can start at any device with
    // ports, so it is false for them.
    CollectPorts(node, all, QString(), kind != lkCable);
    if (!usedOnly)
        return all;
    std::vector<TPortRef> used;
    for (const TPortRef& r : all)
        if (r.Port->IsUsed())
            used.push_back(r);
    return used;
}

TLabelSet BuildLabelSet(const std::vector<TPortRef>& ports, TLabelKind kind, TDocNode* scope)
{
    TLabelSet set;
    // Name labels need no connection lookup: scope is ignored here and Report stays empty.
    if (kind != lkCable) {
        for (const TPortRef& r : ports)
            set.Labels.push_back(NameLabel(r.Panel, r.Port, kind));
        return set;
    }
    // One index per site when no scope is given: a selection may span several sites.
    std::unique_ptr<TConnectionIndex> fixed;
    if (scope)
        fixed = std::make_unique<TConnectionIndex>(scope);
    // QHash needs copyable values, which rules out unique_ptr. The index lives on the heap, so the
    // reference returned below stays valid when the hash grows.
    QHash<TDocNode*, std::shared_ptr<TConnectionIndex>> perSite;
    const auto indexOf = [&](TPatchPanel* d) -> const TConnectionIndex& {
        if (fixed)
            return *fixed;
        TDocNode* site = ConnectionScope(d);
        // The lookup inserts a null pointer for a new site, so each site's index is built once, on
        // first use.
        auto& index = perSite[site];
        if (!index)
            index = std::make_shared<TConnectionIndex>(site);
        return *index;
    };
    // A cable is the unordered pair of its ends.
    QSet<std::pair<const TPort*, const TPort*>> done;
    for (const TPortRef& r : ports) {
        const TRemoteEnd e = indexOf(r.Panel).ConnectionOf(r.Panel, r.Port);
        if (e.None())
            continue;
        // An unresolved end has no port to form a pair with, so it bypasses the duplicate check:
        // each such listed port gets its own label and report line.
        if (!e.Resolved()) {
            const QString name = EndName(r.Panel, r.Port);
            set.Labels.push_back(CableLabel(name, u"?"_s, SourceText(r.Panel, r.Port)));
            set.Report << u"%1 (%2): Gegenstelle \"%3\" – %4"_s.arg(SourceText(r.Panel, r.Port),
                                                                    name, e.Text, e.Reason);
            continue;
        }
        const TPort* a = r.Port;
        const TPort* b = e.Port;
        // std::less orders pointers to unrelated objects consistently, which the built-in < does
        // not promise. Listing A then B or B then A thus gives the same pair.
        const TPort* lo = std::min(a, b, std::less<const TPort*>());
        const TPort* hi = std::max(a, b, std::less<const TPort*>());
        const std::pair<const TPort*, const TPort*> cable(lo, hi);
        if (done.contains(cable))
            continue;
        done.insert(cable);
        // The panel end first, so that a cable reads the same whichever end was listed.
        TPortRef first = r;
        TPortRef second{e.Panel, e.Port};
        // Between two outlet panels, or two other devices, nothing is swapped and the end listed
        // first leads.
        if (!r.Panel->IsOutletPanel() && e.Panel->IsOutletPanel())
            std::swap(first, second);
        set.Labels.push_back(CableLabel(EndName(first.Panel, first.Port),
                                        EndName(second.Panel, second.Port),
                                        SourceText(first.Panel, first.Port)));
    }
    return set;
}

QString LabelKindWord(TLabelKind k)
{
    switch (k) {
    case lkOutlet: return u"outlet"_s;
    case lkPort: return u"port"_s;
    case lkCable: return u"cable"_s;
    }
    return QString();
}

bool LabelKindFromWord(const QString& word, TLabelKind& out)
{
    // Comparing with LabelKindWord keeps both directions in step. " Cable " is accepted; on
    // failure out keeps its old value.
    for (TLabelKind k : {lkOutlet, lkPort, lkCable})
        if (LowerAZ(word.trimmed()) == LabelKindWord(k)) {
            out = k;
            return true;
        }
    return false;
}

QString LabelKindCaption(TLabelKind k)
{
    switch (k) {
    case lkOutlet: return u"Dosen"_s;
    case lkPort: return u"Patchpanel-Ports"_s;
    case lkCable: return u"Patchkabel"_s;
    }
    return QString();
}
