// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/sitediff.h"

#include "storage/flatsite.h"
#include "storage/jsonio.h"

#include <QCryptographicHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Compares two versions of a site node by node and puts the differences into words or JSON.
// DiffSites flattens both trees and matches nodes by id, so a renamed or moved node stays the same
// node instead of becoming a removal plus an addition. The records it returns already hold the
// display text, so ChangeLine and ChangeJson can format one without access to either site.
QString KindWord(TNodeType t)
{
    switch (t) {
    case ntProject: return u"Projekt"_s;
    case ntSite: return u"Standort"_s;
    case ntBuilding: return u"Gebäude"_s;
    case ntFloor: return u"Etage"_s;
    case ntRoom: return u"Raum"_s;
    case ntRack: return u"Schrank"_s;
    case ntPanel: return u"Patchpanel"_s;
    }
    return {};
}

QString PictureText(const TFlatNode& n)
{
    if (!n.Floor || !n.Floor->HasPlan())
        return u"(kein Bild)"_s;
    // Sixteen hex digits are the first 8 bytes of the hash, enough to tell two pictures apart in a
    // line of text.
    const QByteArray hash =
        QCryptographicHash::hash(n.Floor->PlanData, QCryptographicHash::Sha256).toHex().left(16);
    return u"%1, %2 Bytes, SHA-256 %3"_s.arg(n.Floor->PlanEntryName())
        .arg(n.Floor->PlanData.size())
        .arg(QString::fromLatin1(hash));
}

// The result points into the object, so it is valid only as long as the flattened site that holds
// it. Null stands for a missing key as well as for a missing object.
const TJson* Member(const TJson* o, const std::string& key)
{
    if (!o || !o->is_object())
        return nullptr;
    const auto it = o->find(key);
    return it == o->end() ? nullptr : &*it;
}

// Only a missing value, null and "" count as empty; false and 0 are filled values.
bool Empty(const TJson* v)
{
    return !v || v->is_null() || (v->is_string() && v->get<std::string>().empty());
}

} // namespace

std::vector<TSiteChange> DiffSites(const TSite& siteA, const TSite& siteB)
{
    const TFlatSite a = TFlatSite::From(siteA);
    const TFlatSite b = TFlatSite::From(siteB);
    std::vector<TSiteChange> out;
    // The id must exist in the site passed as In, since the result of Find is used unchecked:
    // removed nodes pass A, the others B.
    const auto node = [&](TSiteChange::TKind kind, const TFlatSite& in, const QString& id) {
        TSiteChange c;
        c.Kind = kind;
        c.NodeType = in.Find(id)->Type;
        c.NodeId = id;
        c.Path = in.PathOf(id);
        return c;
    };
    // The fields of one object that differ; a side without the object (a port only the other
    // side has) shows only its filled fields.
    const auto members = [&](const QString& id, const TJson* x, const TJson* y, int port) {
        // Keys in the order first met: those of X, then the ones only Y has.
        std::vector<std::string> keys;
        for (const TJson* side : {x, y})
            if (side && side->is_object())
                for (auto it = side->begin(); it != side->end(); ++it)
                    if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
                        keys.push_back(it.key());
        for (const std::string& key : keys) {
            const TJson* vx = Member(x, key);
            const TJson* vy = Member(y, key);
            // With both values present they must be equal; with one missing, the field is skipped
            // only if the other is empty too. So a missing caption against "" is no change, while
            // a missing one against "Uplink" is.
            if (vx && vy ? *vx == *vy : Empty(vx) && Empty(vy))
                continue;
            TSiteChange c = node(TSiteChange::TKind::Changed, b, id);
            c.Member = QString::fromStdString(key);
            c.Field = port ? PortFieldCaption(key) : FieldCaption(key);
            c.Port = port;
            c.Old = ShownValue(vx, a, b);
            c.New = ShownValue(vy, b, a);
            out.push_back(std::move(c));
        }
    };

    for (const QString& id : a.Order)
        if (!b.Has(id))
            out.push_back(node(TSiteChange::TKind::Removed, a, id));
    for (const QString& id : b.Order) {
        const TFlatNode& nb = *b.Find(id);
        const TFlatNode* na = a.Find(id);
        if (!na) {
            out.push_back(node(TSiteChange::TKind::Added, b, id));
            continue;
        }
        // Only the parent's id is compared: nodes below a moved node are not reported as moved,
        // nor is a new order among siblings. The field checks below still run, so one node can
        // give a move and several changes.
        if (na->Parent != nb.Parent) {
            TSiteChange c = node(TSiteChange::TKind::Moved, b, id);
            c.OldPath = a.PathOf(id);
            out.push_back(std::move(c));
        }
        members(id, &na->Fields, &nb.Fields, 0);
        if (na->PlanKey != nb.PlanKey) {
            TSiteChange c = node(TSiteChange::TKind::Changed, b, id);
            c.Member = u"plan"_s;
            c.Field = u"Grundriss"_s;
            c.Old = PictureText(*na);
            c.New = PictureText(nb);
            out.push_back(std::move(c));
        }
        if (na->Ports.size() != nb.Ports.size()) {
            TSiteChange c = node(TSiteChange::TKind::Changed, b, id);
            c.Member = u"ports"_s;
            c.Field = u"Anzahl Ports"_s;
            c.Old = QString::number(na->Ports.size());
            c.New = QString::number(nb.Ports.size());
            out.push_back(std::move(c));
        }
        // With 24 ports in A and 26 in B, indexes 24 and 25 have no object in A, so ports 25 and
        // 26 list what B filled in. The number passed on starts at 1 because 0 means the node's
        // own fields.
        const size_t ports = std::max(na->Ports.size(), nb.Ports.size());
        for (size_t i = 0; i < ports; ++i)
            members(id, i < na->Ports.size() ? &na->Ports[i] : nullptr,
                    i < nb.Ports.size() ? &nb.Ports[i] : nullptr, static_cast<int>(i + 1));
    }
    return out;
}

QString ChangeLine(const TSiteChange& c)
{
    // Arguments given to one arg call are replaced in a single pass, so a "%1" inside a node's
    // name is left as it is.
    const QString what = u"%1 „%2“"_s.arg(KindWord(c.NodeType), c.Path);
    switch (c.Kind) {
    case TSiteChange::TKind::Added: return u"hinzugefügt: "_s + what;
    case TSiteChange::TKind::Removed: return u"entfernt: "_s + what;
    case TSiteChange::TKind::Moved:
        return u"verschoben: %1 „%2“ → „%3“"_s.arg(KindWord(c.NodeType), c.OldPath, c.Path);
    case TSiteChange::TKind::Changed: break;
    }
    const QString port = c.Port ? u", Port %1"_s.arg(c.Port) : QString();
    // Pictures and port counts are descriptions, not stored texts, and go without quotation marks:
    // "Anzahl Ports: 24 → 26".
    if (c.Member == u"plan"_s || c.Member == u"ports"_s)
        return u"geändert: %1%2, %3: %4 → %5"_s.arg(what, port, c.Field, c.Old, c.New);
    return u"geändert: %1%2, %3: „%4“ → „%5“"_s.arg(what, port, c.Field, c.Old, c.New);
}

TJson ChangeJson(const TSiteChange& c)
{
    // Indexed by the value of TKind, so the order must follow that enum.
    static const char* const kinds[] = {"added", "removed", "moved", "changed"};
    TJson o = TJson::object();
    o["change"] = kinds[static_cast<int>(c.Kind)];
    o["kind"] = NodeTypeName(c.NodeType).toStdString();
    o["id"] = c.NodeId.toStdString();
    o["path"] = c.Path.toStdString();
    if (c.Kind == TSiteChange::TKind::Moved)
        o["from"] = c.OldPath.toStdString();
    if (c.Kind == TSiteChange::TKind::Changed) {
        // The stored member name, not the German caption, so that programs do not depend on the
        // wording.
        o["field"] = c.Member.toStdString();
        if (c.Port)
            o["port"] = c.Port;
        o["old"] = c.Old.toStdString();
        o["new"] = c.New.toStdString();
    }
    return o;
}
