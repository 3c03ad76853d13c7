// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/sitemerge.h"

#include "model/rack.h"
#include "storage/flatsite.h"
#include "model/errors.h"
#include "storage/jsonio.h"
#include "storage/jsonread.h"
#include "storage/jsonwrite.h"

#include <QSet>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Merges three flattened versions of a site by node id and builds a new site from the outcome. The
// constructor runs the merge once just to collect the conflicts; Result runs the same steps again
// with the user's choices, and the keys match because the flattened copies do not change in
// between. Run first settles which nodes stay, then merges their content, finds each a parent that
// still exists, orders the children, and finally writes the tree as JSON text and reads it back.
// Later steps rely on the earlier ones, so their order matters.
const QString kDeleted = u"(gelöscht)"_s;
const QString kChanged = u"(geändert)"_s;

using TNodeFlat = TFlatNode;
using TFlat = TFlatSite;

// A missing value and null are the same here, but "" differs from both.
bool Same(const TJson* a, const TJson* b)
{
    if (!a || !b)
        return (!a || a->is_null()) && (!b || b->is_null());
    return *a == *b;
}

const TJson* Member(const TJson* o, const std::string& key)
{
    if (!o || !o->is_object())
        return nullptr;
    const auto it = o->find(key);
    return it == o->end() ? nullptr : &*it;
}

// Whether the node differs from its base version: new, moved, or any field, port or picture.
bool Changed(const TNodeFlat& n, const TNodeFlat* base)
{
    // The order of the children is not compared, so reordering alone does not make a node changed.
    return !base || n.Parent != base->Parent || n.Fields != base->Fields ||
           n.Ports != base->Ports || n.PlanKey != base->PlanKey;
}

// The nodes of Side that are changed or hold a changed node below them.
QSet<QString> DirtySubtrees(const TFlat& side, const TFlat& base)
{
    QSet<QString> dirty;
    for (const QString& id : side.Order) {
        if (!Changed(*side.Find(id), base.Find(id)))
            continue;
        QString at = id;
        // Walks up from the changed node to the root. It can stop at a node already marked,
        // because that node's ancestors were marked with it. A changed port in a panel thus marks
        // the panel, its rack, its room and so on upwards.
        for (const TNodeFlat* n = side.Find(at); n && !dirty.contains(at); n = side.Find(at)) {
            dirty.insert(at);
            at = n->Parent;
        }
    }
    return dirty;
}

} // namespace

TSiteMerge::TSiteMerge(const TSite& base, const TSite& mine, const TSite& theirs)
    : FBase(std::make_unique<TFlatSite>(TFlatSite::From(base))),
      FMine(std::make_unique<TFlatSite>(TFlatSite::From(mine))),
      FTheirs(std::make_unique<TFlatSite>(TFlatSite::From(theirs))), FFileName(mine.FileName),
      FLoadedName(mine.LoadedName)
{
    // Without choices each decision falls to Mine. The conflicts found are still complete, because
    // no choice brings up a conflict that another choice would hide.
    Run({}, &FConflicts);
}

TSiteMerge::~TSiteMerge() = default;

// Changes nothing in the object, so it can be called repeatedly with different choices.
std::unique_ptr<TSite> TSiteMerge::Result(const QHash<QString, TMergeSide>& choices) const
{
    return Run(choices, nullptr);
}

// For Mine this gives the same merge as passing no choices at all, since that is the default.
QHash<QString, TMergeSide> TSiteMerge::AllFor(TMergeSide side) const
{
    QHash<QString, TMergeSide> all;
    for (const TMergeConflict& c : FConflicts)
        all.insert(c.Key, side);
    return all;
}

// Both modes must take the same path up to the point where listing ends; a conflict met only when
// building would be decided for Mine without the user having seen it.
std::unique_ptr<TSite> TSiteMerge::Run(const QHash<QString, TMergeSide>& choices,
                                       std::vector<TMergeConflict>* conflicts) const
{
    const TFlat& base = *FBase;
    const TFlat& mine = *FMine;
    const TFlat& theirs = *FTheirs;

    const auto decide = [&](TMergeConflict c) {
        // Read before the conflict is moved into the list, which may leave its key empty.
        const TMergeSide side = choices.value(c.Key, TMergeSide::Mine);
        if (conflicts)
            conflicts->push_back(std::move(c));
        return side;
    };
    const auto pathOf = [&](const QString& id) {
        return mine.Has(id) ? mine.PathOf(id) : theirs.PathOf(id);
    };
    const auto display = [&](const TJson* v) { return ShownValue(v, mine, theirs); };

    // Three-way merge of the members of one object into Out.
    const auto mergeMembers = [&](const TJson* b, const TJson* m, const TJson* t, TJson& out,
                                  const QString& id, const QString& keyPrefix,
                                  const std::function<QString(const std::string&)>& caption) {
        out = TJson::object();
        // Most objects are unchanged on one side or alike on both: no field to look at.
        if (Same(m, t) || Same(t, b) || Same(m, b)) {
            // Theirs is taken only if Mine still equals the base and Theirs does not; in the other
            // cases Mine is right, being either the only changed side or equal to Theirs. If the
            // chosen object is missing, the result stays an empty object.
            const TJson* whole = Same(m, b) && !Same(m, t) ? t : m;
            if (whole)
                out = *whole;
            return;
        }
        // Keys found only in the base are left out: both sides removed them.
        std::vector<std::string> keys;
        for (const TJson* side : {m, t})
            if (side && side->is_object())
                for (auto it = side->begin(); it != side->end(); ++it)
                    if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
                        keys.push_back(it.key());
        for (const std::string& key : keys) {
            const TJson* pb = Member(b, key);
            const TJson* pm = Member(m, key);
            const TJson* pt = Member(t, key);
            // Base "A", Mine "A", Theirs "B" gives "B"; base "A", Mine "B", Theirs "A" gives "B";
            // base "A", Mine "B", Theirs "C" is a conflict.
            const TJson* take = pm;
            if (Same(pm, pt) || Same(pt, pb))
                take = pm;
            else if (Same(pm, pb))
                take = pt;
            else {
                TMergeConflict c;
                // For example "id|name" for a node's field and "id|3.caption" for a field of port
                // 3. The suffixes "-", "^", "#" and "plan" used further down mark deletion, place,
                // port count and picture.
                c.Key = id + u'|' + keyPrefix + QString::fromStdString(key);
                c.NodeId = id;
                c.Path = pathOf(id);
                c.Field = caption(key);
                c.Mine = display(pm);
                c.Theirs = display(pt);
                take = decide(std::move(c)) == TMergeSide::Mine ? pm : pt;
            }
            // A field removed by the winning side is null or missing here and must not appear in
            // the result.
            if (take && !take->is_null())
                out[key] = *take;
        }
    };

    // Which nodes stay, and from where a node kept against its deletion comes wholly.
    QHash<QString, bool> keep;
    // A node that is kept but not listed here exists in both Mine and Theirs; the field merge
    // below depends on that when it uses both without a check.
    QHash<QString, const TFlat*> whole;
    const QSet<QString> mineDirty = DirtySubtrees(mine, base);
    const QSet<QString> theirsDirty = DirtySubtrees(theirs, base);
    // Decides about a node that Here still has and Other deleted since the base.
    const auto deletion = [&](const QString& id, const TFlat& here, const TFlat& other,
                              const QSet<QString>& dirty, bool deletedHere) {
        // This test comes before the one for changes, so a rack kept against its deletion also
        // keeps its unchanged panels, and one question covers the whole branch. It needs the
        // parent to be decided before the child.
        const QString parent = here.Find(id)->Parent;
        // Deleted there with its parent: it follows the parent's decision.
        if (!parent.isEmpty() && !other.Has(parent) && base.Has(parent) && keep.contains(parent)) {
            keep.insert(id, keep.value(parent));
            whole.insert(id, &here);
            return;
        }
        // Nothing was changed in or below the node, so the deletion applies without a question.
        if (!dirty.contains(id)) {
            keep.insert(id, false);
            return;
        }
        TMergeConflict c;
        c.Kind =
            deletedHere ? TMergeConflict::TKind::DeletedHere : TMergeConflict::TKind::DeletedThere;
        c.Key = id + u"|-"_s;
        c.NodeId = id;
        c.Path = here.PathOf(id);
        c.Mine = deletedHere ? kDeleted : kChanged;
        c.Theirs = deletedHere ? kChanged : kDeleted;
        const TMergeSide side = decide(std::move(c));
        // Deleted here, the node stays if Theirs is chosen (true == true); deleted there, it stays
        // if Mine is chosen (false == false).
        keep.insert(id, (side == TMergeSide::Theirs) == deletedHere);
        whole.insert(id, &here);
    };
    // A node in both sides stays and is merged by field. One only in Mine is either new, when the
    // base lacks it, or was deleted in Theirs.
    for (const QString& id : mine.Order) {
        if (theirs.Has(id))
            keep.insert(id, true);
        else if (!base.Has(id)) {
            keep.insert(id, true);
            whole.insert(id, &mine);
        } else
            deletion(id, mine, theirs, mineDirty, false);
    }
    for (const QString& id : theirs.Order) {
        // Nodes that Mine has were settled in the first loop.
        if (mine.Has(id))
            continue;
        if (!base.Has(id)) {
            keep.insert(id, true);
            whole.insert(id, &theirs);
        } else
            deletion(id, theirs, mine, theirsDirty, true);
    }

    // The merged content of every node kept, in the order of the tree.
    std::vector<QString> order;
    // Nodes of Mine come first, then those only Theirs has; the set keeps a node found in both
    // from being listed twice.
    QSet<QString> ordered;
    for (const TFlat* side : {&mine, &theirs})
        for (const QString& id : side->Order)
            if (keep.value(id) && !ordered.contains(id)) {
                ordered.insert(id);
                order.push_back(id);
            }
    QHash<QString, TNodeFlat> merged;
    for (const QString& id : order) {
        if (const TFlat* from = whole.value(id)) {
            TNodeFlat n = *from->Find(id);
            // The children are built anew from the final parents, since some may have been deleted
            // or moved.
            n.Children.clear();
            merged.insert(id, std::move(n));
            continue;
        }
        // Null when both sides have a node of this id that the base lacks; values that differ are
        // then conflicts, as there is nothing to show which side changed them.
        const TNodeFlat* b = base.Find(id);
        const TNodeFlat& m = *mine.Find(id);
        const TNodeFlat& t = *theirs.Find(id);
        TNodeFlat n;
        n.Type = m.Type;
        const TNodeType type = n.Type;
        mergeMembers(b ? &b->Fields : nullptr, &m.Fields, &t.Fields, n.Fields, id, {},
                     FieldCaption);

        // Where it hangs: a move on one side moves it.
        const QString bp = b ? b->Parent : QString();
        // Base R1, Mine R1, Theirs R2 puts the node in R2; Mine R2 and Theirs R3 is a conflict.
        if (m.Parent == t.Parent || t.Parent == bp)
            n.Parent = m.Parent;
        else if (m.Parent == bp)
            n.Parent = t.Parent;
        else {
            TMergeConflict c;
            c.Key = id + u"|^"_s;
            c.NodeId = id;
            c.Path = pathOf(id);
            c.Field = u"Ort"_s;
            c.Mine = mine.PathOf(m.Parent);
            c.Theirs = theirs.PathOf(t.Parent);
            n.Parent = decide(std::move(c)) == TMergeSide::Mine ? m.Parent : t.Parent;
        }

        // The floor plan picture as one field.
        const TPlanKey bk = b ? b->PlanKey : TPlanKey();
        bool planMine = true;
        if (m.PlanKey == t.PlanKey || t.PlanKey == bk)
            planMine = true;
        else if (m.PlanKey == bk)
            planMine = false;
        else {
            TMergeConflict c;
            c.Key = id + u"|plan"_s;
            c.NodeId = id;
            c.Path = pathOf(id);
            c.Field = u"Grundriss"_s;
            c.Mine = m.PlanKey.isEmpty() ? u"(kein Bild)"_s : u"Bild"_s;
            c.Theirs = t.PlanKey.isEmpty() ? u"(kein Bild)"_s : u"Bild"_s;
            planMine = decide(std::move(c)) == TMergeSide::Mine;
        }
        n.PlanKey = planMine ? m.PlanKey : t.PlanKey;
        // Must come from the same side as the key: the picture's bytes are read through this floor
        // at the end.
        n.Floor = planMine ? m.Floor : t.Floor;

        // Ports: first how many, then each port by number and field.
        if (type == ntPanel) {
            const qsizetype bc = b ? static_cast<qsizetype>(b->Ports.size()) : 0;
            const qsizetype mc = static_cast<qsizetype>(m.Ports.size());
            const qsizetype tc = static_cast<qsizetype>(t.Ports.size());
            const auto portOf = [](const TNodeFlat* side, qsizetype i) -> const TJson* {
                return side && i < static_cast<qsizetype>(side->Ports.size())
                           ? &side->Ports[static_cast<size_t>(i)]
                           : nullptr;
            };
            // Base 24, Mine 24, Theirs 48 gives 48; base 24, Mine 12, Theirs 48 is a conflict.
            qsizetype count = mc;
            bool conflict = false;
            if (mc == tc || tc == bc)
                count = mc;
            else if (mc == bc)
                count = tc;
            else
                conflict = true;
            // Ports the chosen count drops that the other side changed are a conflict too.
            for (qsizetype i = count; !conflict && i < std::max(mc, tc); ++i) {
                // With base 24, Mine 24 and Theirs 12 the count would be 12; if Mine changed port
                // 15, that change would vanish silently, so the count is asked for instead.
                const TNodeFlat& longer = mc > tc ? m : t;
                if (!Same(portOf(&longer, i), portOf(b, i)))
                    conflict = true;
            }
            if (conflict) {
                TMergeConflict c;
                c.Key = id + u"|#"_s;
                c.NodeId = id;
                c.Path = pathOf(id);
                c.Field = u"Anzahl Ports"_s;
                c.Mine = QString::number(mc);
                c.Theirs = QString::number(tc);
                count = decide(std::move(c)) == TMergeSide::Mine ? mc : tc;
            }
            for (qsizetype i = 0; i < count; ++i) {
                const TJson* pb = portOf(b, i);
                // A side that does not have the port removed it only when its count won.
                const TJson* pm = i < mc ? portOf(&m, i) : pb;
                const TJson* pt = i < tc ? portOf(&t, i) : pb;
                TJson port;
                const QString prefix = u"Port %1: "_s.arg(i + 1);
                mergeMembers(
                    pb, pm, pt, port, id, u"%1."_s.arg(i + 1),
                    [&prefix](const std::string& key) { return prefix + PortFieldCaption(key); });
                n.Ports.push_back(std::move(port));
            }
        }
        merged.insert(id, std::move(n));
    }

    if (conflicts)
        return nullptr; // every decision has been met: listing them needs no tree

    // A node whose new place was deleted stays where the other side or the base has it.
    const QString root = mine.Root;
    // A parent has to be placed before its children are tested, so this needs the values of
    // TNodeType to rise from the outer to the inner levels. The stable sort keeps the tree order
    // within one type.
    std::vector<QString> byDepth = order;
    std::stable_sort(byDepth.begin(), byDepth.end(), [&](const QString& a, const QString& b) {
        return static_cast<int>(merged[a].Type) < static_cast<int>(merged[b].Type);
    });
    QSet<QString> placed{root};
    for (const QString& id : byDepth) {
        if (id == root)
            continue;
        TNodeFlat& n = merged[id];
        QString parent = n.Parent;
        // Tries the parents in Mine, Theirs and the base in turn until one is placed. If Theirs
        // moved a panel from R1 to R2 and the decision deletes R2, the panel goes back to R1,
        // where Mine has it.
        for (const TFlat* side : {&mine, &theirs, &base})
            if (!placed.contains(parent))
                if (const TNodeFlat* s = side->Find(id))
                    parent = s->Parent;
        // Left out of the placed set, the node gets into no list of children and so is not
        // written.
        if (!placed.contains(parent))
            continue; // its whole branch was deleted by a decision
        n.Parent = parent;
        placed.insert(id);
    }

    // The order of the children: a side that reordered them wins; what only the other side has
    // goes before its next neighbour there, or at the end.
    QHash<QString, std::vector<QString>> children;
    for (const QString& id : order)
        if (id != root && placed.contains(id))
            children[merged[id].Parent].push_back(id);
    // Each parent is handled on its own, so the arbitrary order of the hash does not matter.
    for (auto it = children.begin(); it != children.end(); ++it) {
        const QString& parent = it.key();
        std::vector<QString>& set = it.value();
        // The side's order of the children, limited to those that end up under this parent.
        const auto listOf = [&](const TFlat& side) {
            std::vector<QString> list;
            if (const TNodeFlat* p = side.Find(parent))
                for (const QString& c : p->Children)
                    if (std::find(set.begin(), set.end(), c) != set.end())
                        list.push_back(c);
            return list;
        };
        // Only children that both the base and Mine have under this parent, so that an added,
        // deleted or moved node does not pass for a reordering.
        const auto common = [&](const TFlat& side) {
            std::vector<QString> list;
            if (const TNodeFlat* p = side.Find(parent))
                for (const QString& c : p->Children) {
                    const TNodeFlat* inBase = base.Find(c);
                    const TNodeFlat* inMine = mine.Find(c);
                    if (inBase && inMine && inBase->Parent == parent && inMine->Parent == parent)
                        list.push_back(c);
                }
            return list;
        };
        // If Mine kept the base's order, the order of Theirs leads, which takes in a reordering
        // made there. If both reordered, Mine wins.
        const bool mineReordered = common(mine) != common(base);
        std::vector<QString> result = listOf(mineReordered ? mine : theirs);
        const std::vector<QString> other = listOf(mineReordered ? theirs : mine);
        for (size_t i = 0; i < other.size(); ++i) {
            if (std::find(result.begin(), result.end(), other[i]) != result.end())
                continue;
            auto at = result.end();
            // With the result A, C and the other list A, B, C, B is put before C. Neighbours
            // missing from the result are passed over for the next one; if none is found, B goes
            // to the end.
            for (size_t j = i + 1; j < other.size() && at == result.end(); ++j)
                at = std::find(result.begin(), result.end(), other[j]);
            result.insert(at, other[i]);
        }
        // Catches children that neither side has under this parent, such as a node put back where
        // only the base had it. Without this they would be lost.
        for (const QString& c : set)
            if (std::find(result.begin(), result.end(), c) == result.end())
                result.push_back(c);
        set = std::move(result);
    }

    // The merged tree as a document, read back by the program's own rules: written as text
    // and parsed as a file is, which costs a fraction of building a value tree and reading that.
    TJsonText out;
    // A std::function because the lambda calls itself for the children.
    const std::function<void(const QString&)> write = [&](const QString& id) {
        const TNodeFlat& n = merged[id];
        out.BeginObject({});
        out.String("type", NodeTypeName(n.Type));
        out.String("id", id);
        for (auto it = n.Fields.begin(); it != n.Fields.end(); ++it)
            out.Value(it.key(), it.value());
        if (n.Type == ntPanel) {
            out.BeginArray("ports");
            for (size_t i = 0; i < n.Ports.size(); ++i) {
                out.BeginObject({});
                // The number comes from the position, so a port without any fields must still be
                // written as an object to keep the later ones in place.
                out.Int("nr", static_cast<std::int64_t>(i + 1));
                for (auto it = n.Ports[i].begin(); it != n.Ports[i].end(); ++it)
                    out.Value(it.key(), it.value());
                out.EndObject();
            }
            out.EndArray();
        }
        const auto c = children.constFind(id);
        if (c != children.constEnd() && !c->empty()) {
            out.BeginArray("children");
            for (const QString& child : *c)
                write(child);
            out.EndArray();
        }
        out.EndObject();
    };
    write(root);
    TJsonDoc doc;
    if (doc.Parse(out.Take(), TJsonDoc::TShape::Everything) != TJsonDoc::TResult::Ok)
        throw TError(u"Standortdaten sind beschädigt."_s);
    auto site = std::make_unique<TSite>();
    FromJSON(*site, doc.Root());
    // The text holds no pictures, so they are put back on the floors by id, each from the side
    // chosen in the merge.
    ForEachNode(site.get(), [&](TDocNode* node) {
        if (node->NodeType() != ntFloor)
            return;
        const auto it = merged.constFind(node->Id);
        if (it != merged.constEnd() && it->Floor && !it->PlanKey.isEmpty())
            static_cast<TFloor*>(node)->SetPlan(it->Floor->PlanData, it->Floor->PlanExt);
    });
    site->FileName = FFileName;
    site->LoadedName = FLoadedName;
    site->Modified = true;
    return site;
}
