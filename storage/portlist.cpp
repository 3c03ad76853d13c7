// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/portlist.h"

#include "model/connection.h"
#include "model/rack.h"

#include <QHash>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

// Flattens the tree of sites, racks and devices into text: one row per port for the port list, and
// one row per device or sum for the use table. ForEachPortListRow is the core: it refills one
// array of cells per port and hands it to a sink, and PortListRows collects these rows. The
// position in the header list is the value of TPortColumn (Caption is 9, "Bezeichnung"), so
// headers and cells agree only while both keep the same order. PortUseRows works apart from this,
// on the figures of Utilisation.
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

// Hands out the address of the field, so a caller can both read the old value and store a new one
// through it. Computed and key columns such as Units or Connection give nullptr, which must be
// checked first.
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
    // A device of one unit at position 5 gives "HE 5"; the range up to the top unit is added only
    // from a height of 2 on.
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

void ForEachPortListRow(TDocNode* node, const std::function<void(const TPortListCells&)>& sink)
{
    std::vector<TPortRef> ports;
    CollectPorts(node, ports, QString(), false);
    // One index per site: a list of the whole project spans several.
    struct TScope {
        std::unique_ptr<TConnectionIndex> Index;
        QHash<QString, QString> PlanNames; // floor id → the name shown
    };
    // A std::map keeps its elements in place, so the pointer scope stays valid while entries for
    // further sites are added.
    std::map<TDocNode*, TScope> scopes;
    TScope* scope = nullptr;
    const TPatchPanel* device = nullptr;
    TPortListCells cells;
    const auto set = [&cells](TPortColumn c, const QString& text) {
        cells[static_cast<size_t>(c)] = text;
    };
    for (const TPortRef& r : ports) {
        const TPatchPanel* d = r.Panel;
        const TPort* p = r.Port;
        // The ports of a device come one after the other: its cells are made once.
        if (d != device) {
            device = d;
            TDocNode* where = ConnectionScope(r.Panel);
            scope = &scopes[where];
            // A scope met for the first time comes from the map without an index; it is built once
            // and then shared by the devices of that scope.
            if (!scope->Index)
                scope->Index = std::make_unique<TConnectionIndex>(where);
            set(TPortColumn::Site, AncestorName(r.Panel, ntSite));
            set(TPortColumn::Building, AncestorName(r.Panel, ntBuilding));
            set(TPortColumn::Floor, AncestorName(r.Panel, ntFloor));
            set(TPortColumn::Room, AncestorName(r.Panel, ntRoom));
            set(TPortColumn::Rack, AncestorName(r.Panel, ntRack));
            set(TPortColumn::Units, PortListUnits(d));
            set(TPortColumn::Device, d->Name);
            set(TPortColumn::Kind, KindCaption(d->Kind));
        }
        // Starts empty for each port, since the cells still hold the previous port's text and an
        // unplaced port must overwrite it.
        QString plan;
        if (p->IsPlaced()) {
            auto it = scope->PlanNames.constFind(p->PlanFloor);
            if (it == scope->PlanNames.constEnd()) {
                // A floor that is not found is remembered as "?" too, so the lookup runs once per
                // floor id and scope.
                const TFloor* f = PlacementFloor(r.Panel, p);
                it = scope->PlanNames.insert(p->PlanFloor, f ? f->Name : u"?"_s);
            }
            plan = *it;
        }
        set(TPortColumn::Number, QString::number(p->Number));
        set(TPortColumn::Caption, p->Caption);
        set(TPortColumn::Target, p->Target);
        set(TPortColumn::Remote, p->Remote);
        set(TPortColumn::Cable, p->CableType);
        set(TPortColumn::Color, p->Color);
        set(TPortColumn::Vlan, p->VLAN);
        set(TPortColumn::Notes, p->Notes);
        set(TPortColumn::Connection, ConnectionText(scope->Index->ConnectionOf(d, p)));
        set(TPortColumn::Plan, plan);
        set(TPortColumn::Key, PortListKey(d, p));
        sink(cells);
    }
}

std::vector<QStringList> PortListRows(TDocNode* node)
{
    std::vector<QStringList> rows;
    ForEachPortListRow(node, [&rows](const TPortListCells& cells) {
        // Copies the cells, as the array is refilled for the next port.
        rows.emplace_back(cells.begin(), cells.end());
    });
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
        // A project gets no sum of its own: the blocks of its children are joined in their order.
        for (const auto& c : node->Children()) {
            std::vector<TPortUseRow> site = PortUseRows(c.get());
            rows.insert(rows.end(), site.begin(), site.end());
        }
        return rows;
    }
    const QString sep = u" / "_s;
    const TUtilisation u = Utilisation(node);
    // An entry without a rack still lists its devices but gets no rack sum.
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
    // Still empty for a rack, a device or another kind not named above, so no sum row follows.
    if (!sum.isEmpty())
        rows.push_back({NodePath(node, sep), sum, u.Total, true});
    return rows;
}
