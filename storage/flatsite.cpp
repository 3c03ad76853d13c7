// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/flatsite.h"

#include "storage/jsonio.h"

#include <QStringList>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// A text member of O as it is; "" when absent or no text. Read from the value itself: the
// readers' JsonString converts the whole object first, which for a node is its whole subtree.
QString TextMember(const TJson& o, const char* key)
{
    // The iterator is checked before use, and get_ref lends the string held in the document, so
    // the only copy made is the QString.
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get_ref<const std::string&>());
}

// Takes the values out of O: the document is made for this walk alone.
void Walk(TJson& o, const QString& parent, TFlatSite& flat,
          const QHash<QString, const TFloor*>& floors)
{
    QString id = TextMember(o, "id");
    // Order.size() is the number of nodes already recorded, so the suffix is the zero-based
    // pre-order position: a second "r1" met after seven nodes becomes "r1#7", an empty id at the
    // root "#0". No node therefore ends up with an empty id, which PathOf relies on to stop.
    if (id.isEmpty() || flat.Has(id))
        id += u"#%1"_s.arg(flat.Order.size());
    TFlatNode n;
    // The type must be set before the members are copied, since "plan" is left out for floors
    // alone.
    NodeTypeFromName(TextMember(o, "type"), n.Type);
    n.Parent = parent;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const std::string& key = it.key();
        if (key == "type" || key == "id" || key == "children" || key == "ports" ||
            (n.Type == ntFloor && key == "plan"))
            continue;
        // Moving leaves a null in the document. "ports" and "children" were skipped above and are
        // still whole for the steps below.
        n.Fields[key] = std::move(it.value());
    }
    if (const auto ports = o.find("ports"); ports != o.end() && ports->is_array()) {
        n.Ports.reserve(ports->size());
        for (TJson& p : *ports) {
            // The index in Ports already carries the number. An element that is no object is kept
            // as it is, so the ports after it do not shift.
            if (p.is_object())
                p.erase("nr");
            n.Ports.push_back(std::move(p));
        }
    }
    if (n.Type == ntFloor)
        if (const TFloor* f = floors.value(id); f && f->HasPlan()) {
            n.Floor = f;
            n.PlanKey = {f->PlanExt, f->PlanData};
        }
    flat.Order.push_back(id);
    if (parent.isEmpty())
        flat.Root = id;
    else
        flat.Nodes[parent].Children.push_back(id);
    // The node must be in Nodes before its children are walked: each child appends itself to
    // Nodes[parent].Children, and inserting the parent afterwards would replace that entry and
    // lose the list. No reference into Nodes is held over the recursion, as an insert may rehash
    // it.
    flat.Nodes.insert(id, std::move(n));
    if (const auto children = o.find("children"); children != o.end() && children->is_array())
        for (TJson& c : *children)
            Walk(c, id, flat, floors);
}

} // namespace

TFlatSite TFlatSite::From(const TSite& s)
{
    TFlatSite flat;
    QHash<QString, const TFloor*> floors;
    // ForEachNode takes a non-const site; the lambda only reads from it. The map must be full
    // before Walk looks up the plans.
    ForEachNode(const_cast<TSite*>(&s), [&](TDocNode* n) {
        if (n->NodeType() == ntFloor)
            floors.insert(n->Id, static_cast<const TFloor*>(n));
    });
    TJson doc = ToJSON(s);
    Walk(doc, QString(), flat, floors);
    return flat;
}

QString FieldCaption(const std::string& key)
{
    static const std::map<std::string, QString> common = {
        {"name", u"Name"_s},
        {"notes", u"Bemerkung"_s},
        {"short", u"Kürzel"_s},
        {"address", u"Adresse"_s},
        {"contact", u"Ansprechpartner"_s},
        {"level", u"Kürzel / Ebene"_s},
        {"roomno", u"Raumnummer"_s},
        {"manufacturer", u"Hersteller / Typ"_s},
        {"location", u"Standort im Raum"_s},
        {"width", u"Breite"_s},
        {"pos", u"Position (unterste HE)"_s},
        {"kind", u"Art"_s},
        {"deviceType", u"Gerätetyp"_s},
    };
    if (key == "he")
        return u"Höhe (HE)"_s;
    // A key without a caption is shown under its stored name rather than dropped.
    const auto it = common.find(key);
    return it != common.end() ? it->second : QString::fromStdString(key);
}

QString PortFieldCaption(const std::string& key)
{
    static const std::map<std::string, QString> names = {
        {"caption", u"Bezeichnung"_s},
        {"target", u"Ziel / Dose"_s},
        {"remote", u"Gegenstelle (Switch/Port)"_s},
        {"cable", u"Kabel"_s},
        {"color", u"Farbe"_s},
        {"vlan", u"VLAN"_s},
        {"notes", u"Bemerkung"_s},
        {"plan", u"Grundriss"_s},
    };
    const auto it = names.find(key);
    return it != names.end() ? it->second : QString::fromStdString(key);
}

QString ShownValue(const TJson* v, const TFlatSite& a, const TFlatSite& b)
{
    if (!v || v->is_null())
        return QString();
    if (v->is_string())
        return QString::fromStdString(v->get<std::string>());
    if (v->is_object() && v->contains("floor")) {
        const QString floor = JsonString(*v, "floor");
        // A floor named in both sites appears under its name in A; one named in neither appears as
        // "?". With x 0.25 and y 0.5 on floor "EG" the text is "EG (0.250 / 0.500)", with a
        // decimal point in every locale.
        QString name = a.NameOf(floor);
        if (name.isEmpty())
            name = b.NameOf(floor);
        return u"%1 (%2 / %3)"_s.arg(name.isEmpty() ? u"?"_s : name,
                                     QString::number(JsonFloat(*v, "x", 0), 'f', 3),
                                     QString::number(JsonFloat(*v, "y", 0), 'f', 3));
    }
    return QString::fromStdString(v->dump());
}

QString TFlatSite::NameOf(const QString& id) const
{
    // An unknown id and a node without a text name both give "", so ShownValue tries the other
    // site in either case.
    const TFlatNode* n = Find(id);
    return n ? TextMember(n->Fields, "name") : QString();
}

QString TFlatSite::PathOf(const QString& id) const
{
    QStringList names;
    // Climbs from the node to the site, prepending each name. The site's Parent is empty, Find
    // returns null for it and the loop ends; an unknown id gives an empty path.
    for (const TFlatNode* n = Find(id); n; n = Find(n->Parent))
        names.prepend(TextMember(n->Fields, "name"));
    return names.join(u" / "_s);
}
