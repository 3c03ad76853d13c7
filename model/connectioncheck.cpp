// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/connectioncheck.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

QString FindingKindCaption(TFindingKind k)
{
    switch (k) {
    case fkUnresolved: return u"Nicht auflösbar"_s;
    case fkContradiction: return u"Widerspruch"_s;
    case fkNamedTwice: return u"Doppelt genannt"_s;
    case fkOneSided: return u"Nur einseitig"_s;
    }
    return {};
}

QString TConnectionFinding::Line() const
{
    return PortPlaceText(Panel, Port) + u": "_s + Text;
}

// Scans the whole list on each call; nothing is cached, so the counts follow Findings if it
// changes.
int TConnectionCheck::Count(TFindingKind k) const
{
    return static_cast<int>(
        std::count_if(Findings.begin(), Findings.end(),
                      [k](const TConnectionFinding& f) { return f.Kind == k; }));
}

QString TConnectionCheck::Summary() const
{
    const int c = Count(fkContradiction);
    return u"%1, %2 nicht auflösbar, %3 doppelt genannt, %4 nur einseitig"_s.arg(
        c == 1 ? u"1 Widerspruch"_s : u"%1 Widersprüche"_s.arg(c),
        QString::number(Count(fkUnresolved)), QString::number(Count(fkNamedTwice)),
        QString::number(Count(fkOneSided)));
}

namespace {

// A port whose Remote text says something, with where that text leads.
struct TNamed {
    // Panel and Port are the side that wrote the text; End is the side it leads to, with a null
    // Port when it doesn't resolve.
    TPatchPanel* Panel;
    TPort* Port;
    TRemoteEnd End;
};

// Anything but blanks and control characters, without trimming a copy.
bool HasText(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 32)
            return true;
    return false;
}

QString Quoted(const QString& s)
{
    return u'"' + TrimControl(s) + u'"';
}

} // namespace

TConnectionCheck CheckConnections(TDocNode* scope)
{
    TConnectionCheck check;
    if (!scope)
        return check;
    const TConnectionIndex index(scope);
    std::vector<TPortRef> ports;
    CollectPorts(scope, ports, QString(), false);

    // Every text resolved once. Plain counts per named port, not lists: a site has one namer
    // per port almost everywhere, and 100,000 small lists cost more than the check itself.
    std::vector<TNamed> named;
    // The number of ports is the upper limit, since each adds one entry at most.
    named.reserve(ports.size());
    for (const TPortRef& r : ports)
        if (HasText(r.Port->Remote))
            named.push_back({r.Panel, r.Port, index.Resolve(r.Port->Remote)});
    // Maps a port to its entry in named; a port that is missing here has no text. The values point
    // into the vector, so named must not grow once this is filled.
    QHash<const TPort*, const TNamed*> own;
    QHash<const TPort*, int> namedCount;
    own.reserve(static_cast<qsizetype>(named.size()));
    namedCount.reserve(static_cast<qsizetype>(named.size()));
    for (const TNamed& n : named) {
        own.insert(n.Port, &n);
        if (n.End.Port)
            ++namedCount[n.End.Port];
    }
    // Second pass over the counts: if three ports name P, its count is 3 and all three are listed
    // here, while a port named once gets no entry.
    QHash<const TPort*, std::vector<const TNamed*>> namedBy; // only ports named more than once
    for (const TNamed& n : named)
        if (n.End.Port && namedCount.value(n.End.Port) > 1)
            namedBy[n.End.Port].push_back(&n);

    // The lists stand in the order of TFindingKind: 0 unresolved, 1 contradiction, 2 named twice,
    // 3 one-sided. Joining them at the end sorts the findings by kind and keeps the port order
    // within each.
    std::vector<TConnectionFinding> byKind[4];
    // Goes over all ports, not just those with a text, because a port without one can still be
    // named twice. One port can give two findings: one for its own text and one for being named.
    for (const TPortRef& r : ports) {
        const auto it = own.constFind(r.Port);
        if (it != own.cend()) {
            const TNamed& n = **it;
            const TRemoteEnd& e = n.End;
            if (!e.Port) {
                // The other panel is set when only the port was not found, and null when no single
                // device was.
                byKind[0].push_back({fkUnresolved, n.Panel, n.Port, e.Panel, nullptr,
                                     u"Gegenstelle %1: %2"_s.arg(Quoted(e.Text), e.Reason)});
            } else if (e.Port == n.Port) {
                // Has to come before the look at the other side: a port naming itself would find
                // its own text leading back and pass as a matching pair.
                byKind[1].push_back(
                    {fkContradiction, n.Panel, n.Port, e.Panel, e.Port,
                     u"Gegenstelle %1 nennt den Port selbst"_s.arg(Quoted(e.Text))});
            } else {
                // No text on the other side is one-sided, a text leading back here gives no
                // finding, and anything else is a contradiction. If A names B/5 and B/5 names C/1,
                // A gets the contradiction, and B/5 is judged by what C/1 says when its own turn
                // comes.
                const auto back = own.constFind(e.Port);
                if (back == own.cend()) {
                    byKind[3].push_back({fkOneSided, n.Panel, n.Port, e.Panel, e.Port,
                                         u"nennt %1; dort ist keine Gegenstelle eingetragen"_s.arg(
                                             PortPlaceText(e.Panel, e.Port))});
                } else if ((*back)->End.Port != n.Port) {
                    const TRemoteEnd& b = (*back)->End;
                    QString text = u"nennt %1, dort steht aber %2"_s.arg(
                        PortPlaceText(e.Panel, e.Port), Quoted(b.Text));
                    // The other side's text may itself lead nowhere. This port then still gets a
                    // contradiction, with the reason in place of a port, and the other port gets
                    // its own unresolved finding.
                    text += b.Port ? u" (%1)"_s.arg(PortPlaceText(b.Panel, b.Port))
                                   : u" (%1)"_s.arg(b.Reason);
                    byKind[1].push_back({fkContradiction, n.Panel, n.Port, e.Panel, e.Port, text});
                }
            }
        }
        // Saves a lookup per port when no port is named more than once.
        if (namedBy.isEmpty())
            continue;
        const auto by = namedBy.constFind(r.Port);
        if (by != namedBy.cend()) {
            QStringList who;
            for (const TNamed* n : *by)
                who << PortPlaceText(n->Panel, n->Port);
            // There is no single other port to point to, so both stay null and the text lists the
            // ports that name this one.
            byKind[2].push_back({fkNamedTwice, r.Panel, r.Port, nullptr, nullptr,
                                 u"von %1 Ports als Gegenstelle genannt: %2"_s.arg(
                                     QString::number(by->size()), who.join(u"; "_s))});
        }
    }
    for (auto& list : byKind)
        check.Findings.insert(check.Findings.end(), list.begin(), list.end());
    return check;
}
