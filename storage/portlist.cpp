// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/portlist.h"

#include "model/connection.h"
#include "model/rack.h"

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

const QStringList& PortListHeaders()
{
    static const QStringList headers = {
        u"Standort"_s,   u"Gebäude"_s,     u"Etage"_s,       u"Raum"_s,
        u"Schrank"_s,    u"HE"_s,          u"Gerät"_s,       u"Geräteart"_s,
        u"Nr."_s,        u"Bezeichnung"_s, u"Ziel / Dose"_s, u"Gegenstelle (Switch/Port)"_s,
        u"Kabel"_s,      u"Farbe"_s,       u"VLAN"_s,        u"Bemerkung"_s,
        u"Verbindung"_s, u"Grundriss"_s,   u"Schlüssel"_s,
    };
    return headers;
}

QString PortColumnHeader(TPortColumn c)
{
    return PortListHeaders()[static_cast<int>(c)];
}

QString* PortColumnField(TPort* p, TPortColumn c)
{
    switch (c) {
    case TPortColumn::Caption: return &p->Caption;
    case TPortColumn::Target: return &p->Target;
    case TPortColumn::Remote: return &p->Remote;
    case TPortColumn::Cable: return &p->CableType;
    case TPortColumn::Color: return &p->Color;
    case TPortColumn::Vlan: return &p->VLAN;
    case TPortColumn::Notes: return &p->Notes;
    default: return nullptr;
    }
}

QString PortListUnits(const TPatchPanel* d)
{
    QString units = u"HE "_s + QString::number(d->PosHE);
    if (d->HeightHE >= 2)
        units += u'–' + QString::number(d->TopHE());
    return units;
}

QString PortListKey(const TPatchPanel* d, const TPort* p)
{
    return d->Id + u'#' + QString::number(p->Number);
}

QString PortListSiteName(TDocNode* node)
{
    const TDocNode* site = node ? node->Ancestor(ntSite) : nullptr;
    return site ? site->Name : QString();
}

namespace {

QString AncestorName(TDocNode* n, TNodeType t)
{
    const TDocNode* a = n->Ancestor(t);
    return a ? a->Name : QString();
}

} // namespace

std::vector<QStringList> PortListRows(TDocNode* node)
{
    std::vector<TPortRef> ports;
    CollectPorts(node, ports, QString(), false);
    std::vector<QStringList> rows;
    rows.reserve(ports.size());
    // One index per site: a list of the whole project spans several.
    std::map<TDocNode*, std::unique_ptr<TConnectionIndex>> indexes;
    for (const TPortRef& r : ports) {
        TDocNode* scope = ConnectionScope(r.Panel);
        std::unique_ptr<TConnectionIndex>& index = indexes[scope];
        if (!index)
            index = std::make_unique<TConnectionIndex>(scope);
        const TPatchPanel* d = r.Panel;
        const TPort* p = r.Port;
        QString plan;
        if (p->IsPlaced()) {
            const TFloor* f = PlacementFloor(r.Panel, p);
            plan = f ? f->Name : u"?"_s;
        }
        rows.push_back({
            AncestorName(r.Panel, ntSite),
            AncestorName(r.Panel, ntBuilding),
            AncestorName(r.Panel, ntFloor),
            AncestorName(r.Panel, ntRoom),
            AncestorName(r.Panel, ntRack),
            PortListUnits(d),
            d->Name,
            KindCaption(d->Kind),
            QString::number(p->Number),
            p->Caption,
            p->Target,
            p->Remote,
            p->CableType,
            p->Color,
            p->VLAN,
            p->Notes,
            ConnectionText(index->ConnectionOf(d, p)),
            plan,
            PortListKey(d, p),
        });
    }
    return rows;
}

const QStringList& PortUseHeaders()
{
    static const QStringList headers = {u"Pfad"_s,  u"Gerät"_s,        u"Ports"_s,   u"Belegt"_s,
                                        u"Frei"_s, u"Im Grundriss"_s, u"Belegung"_s};
    return headers;
}

std::vector<TPortUseRow> PortUseRows(TDocNode* node)
{
    std::vector<TPortUseRow> rows;
    if (!node)
        return rows;
    if (node->NodeType() == ntProject) {
        for (const auto& c : node->Children()) {
            std::vector<TPortUseRow> site = PortUseRows(c.get());
            rows.insert(rows.end(), site.begin(), site.end());
        }
        return rows;
    }
    const QString sep = u" / "_s;
    const TUtilisation u = Utilisation(node);
    for (const TRackUse& r : u.Racks) {
        for (const TDeviceUse& d : r.Devices)
            rows.push_back({NodePath(d.Device->Parent(), sep), d.Device->Name, d.Use, false});
        if (r.Rack)
            rows.push_back({NodePath(r.Rack, sep), u"Summe Schrank"_s, r.Use, true});
    }
    // A rack's or a device's own sum would only repeat the rack's.
    QString sum;
    switch (node->NodeType()) {
    case ntSite:
        sum = u"Summe Standort"_s;
        break;
    case ntBuilding:
        sum = u"Summe Gebäude"_s;
        break;
    case ntFloor:
        sum = u"Summe Etage"_s;
        break;
    case ntRoom:
        sum = u"Summe Raum"_s;
        break;
    default:
        break;
    }
    if (!sum.isEmpty())
        rows.push_back({NodePath(node, sep), sum, u.Total, true});
    return rows;
}
