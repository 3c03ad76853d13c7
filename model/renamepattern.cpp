// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/renamepattern.h"

#include <QHash>
#include <QSet>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// The preferred text comes back trimmed, the fallback unchanged.
QString FirstNonEmpty(const QString& a, const QString& b)
{
    return TrimControl(a).isEmpty() ? b : TrimControl(a);
}

// The value of field Name for Context; false when Context has no such ancestor.
bool FieldValue(const QString& name, const TDocNode* context, QString& value, QString& error)
{
    // Maps each placeholder to the kind of ancestor that supplies it and to the German word for
    // the error message. Names are compared exactly, so {Raum} is unknown.
    const struct {
        const char16_t* Name;
        TNodeType Kind;
        const char16_t* What;
    } fields[] = {
        {u"raum", ntRoom, u"Raum"},         {u"schrank", ntRack, u"Schrank"},
        {u"etage", ntFloor, u"Etage"},      {u"gebaeude", ntBuilding, u"Gebäude"},
        {u"standort", ntSite, u"Standort"},
    };
    for (const auto& f : fields) {
        if (name != QStringView(f.Name))
            continue;
        // A null context ends in the same error as a missing ancestor.
        const TDocNode* n = context ? context->Ancestor(f.Kind) : nullptr;
        if (!n) {
            error = u"Zu {%1} gibt es hier keinen %2."_s.arg(name, QString::fromUtf16(f.What));
            return false;
        }
        // The casts rely on Ancestor having returned a node of exactly this kind. Racks and
        // buildings have no preferred short text here and use their name.
        switch (f.Kind) {
        case ntRoom: value = FirstNonEmpty(static_cast<const TRoom*>(n)->RoomNo, n->Name); break;
        case ntFloor: value = FirstNonEmpty(static_cast<const TFloor*>(n)->Level, n->Name); break;
        case ntSite: value = FirstNonEmpty(static_cast<const TSite*>(n)->ShortName, n->Name); break;
        default: value = n->Name;
        }
        return true;
    }
    error = u"Unbekannter Platzhalter {%1}."_s.arg(name);
    return false;
}

// Spec is the part after "nr:", and empty for a plain {nr}, which writes the number without
// padding.
bool NumberValue(const QString& spec, int nr, QString& value, QString& error)
{
    if (spec.isEmpty()) {
        value = QString::number(nr);
        return true;
    }
    bool ok = false;
    const int width = spec.toInt(&ok);
    // The digit test rejects what toInt would accept, such as "+3" or a leading blank. Leading
    // zeros are fine: "03" is width 3.
    if (!ok || width < 1 || width > 9 || !spec[0].isDigit()) {
        error = u"Ungültige Stellenzahl in {nr:%1} (erwartet: 1 bis 9, z. B. {nr:03})."_s.arg(spec);
        return false;
    }
    // Pads the digits first and adds the sign afterwards, so -5 with width 3 becomes "-005" and
    // not "0-5". The width is a minimum: 1234 stays "1234".
    value = QString::number(std::abs(nr)).rightJustified(width, u'0');
    if (nr < 0)
        value.prepend(u'-');
    return true;
}

} // namespace

// Scans once from left to right; "PP-{nr:02}" with number 7 gives "PP-07". On failure Out may hold
// the part already expanded, so callers must go by the return value.
bool ExpandPattern(const QString& pattern, const TDocNode* context, int nr, QString& out,
                   QString& error)
{
    out.clear();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // The brace that closes a placeholder is skipped further down, so one met here is either
        // half of "}}" or an error.
        if (c == u'}') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'}') {
                out += u'}';
                ++i;
                continue;
            }
            error = u"Eine schließende Klammer \"}\" ohne öffnende."_s;
            return false;
        }
        if (c != u'{') {
            out += c;
            continue;
        }
        // Must be tested before looking for a placeholder, otherwise "{{" would be taken as the
        // start of one.
        if (i + 1 < pattern.size() && pattern[i + 1] == u'{') {
            out += u'{';
            ++i;
            continue;
        }
        const qsizetype end = pattern.indexOf(u'}', i + 1);
        if (end < 0) {
            error = u"Eine Klammer \"{\" ohne schließende."_s;
            return false;
        }
        // Blanks inside the braces are ignored, so "{ nr }" works like "{nr}".
        const QString inner = pattern.mid(i + 1, end - i - 1).trimmed();
        QString value;
        if (inner == u"nr"_s || inner.startsWith(u"nr:"_s)) {
            // Cutting three characters leaves "03" from "nr:03" and nothing from "nr:" or "nr",
            // which both mean no padding.
            if (!NumberValue(inner.mid(3), nr, value, error))
                return false;
        } else if (!FieldValue(inner, context, value, error)) {
            return false;
        }
        // The value is appended without being scanned again, so braces in a room or rack name stay
        // plain text.
        out += value;
        // Now on the closing brace; the loop's own increment moves past it.
        i = end;
    }
    if (TrimControl(out).isEmpty()) {
        error = u"Das Muster ergibt einen leeren Namen."_s;
        return false;
    }
    return true;
}

// Checks that the nodes are siblings, expands all new names, tests them for duplicates and last
// looks for Remote texts to adapt. The tree is only read; ApplyRename does the writing.
TRenamePlan PlanRenameNodes(const std::vector<TDocNode*>& nodes, const QString& pattern, int start,
                            int step, bool rewriteRemotes)
{
    TRenamePlan plan;
    if (nodes.empty()) {
        plan.Error = u"Nichts zum Umbenennen gewählt."_s;
        return plan;
    }
    const TDocNode* parent = nodes.front()->Parent();
    // The old names of these nodes become free, so they are kept out of the taken names. That
    // allows a shift such as PP-1 to PP-2 and PP-2 to PP-3 in one go.
    QSet<const TDocNode*> renamed;
    for (TDocNode* n : nodes) {
        if (n->Parent() != parent) {
            plan.Error = u"Es können nur Elemente mit demselben Oberelement umbenannt werden."_s;
            return plan;
        }
        renamed.insert(n);
    }
    QHash<QString, QString> taken; // UpperAZ of a name → who has it
    if (parent)
        for (const auto& c : parent->Children())
            if (!renamed.contains(c.get()))
                taken.insert(UpperAZ(TrimControl(c->Name)), c->Name);
    int nr = start;
    for (TDocNode* n : nodes) {
        TRenameItem item;
        item.Node = n;
        item.Old = n->Name;
        QString error;
        if (!ExpandPattern(pattern, n, nr, item.New, error)) {
            plan.Error = error;
            plan.Items.clear();
            return plan;
        }
        // Compared trimmed and in upper case, like the sibling names above, so "pp-1" collides
        // with "PP-1 ".
        const QString key = UpperAZ(TrimControl(item.New));
        // Keeps the first collision as the message but goes on, so Items still lists every new
        // name although the plan is refused. A pattern error, in contrast, empties Items.
        if (taken.contains(key) && plan.Error.isEmpty()) {
            plan.Error = u"Der Name \"%1\" käme zweimal vor; Namen müssen unter Geschwistern "
                         u"eindeutig bleiben."_s.arg(item.New);
        }
        taken.insert(key, item.New);
        plan.Items.push_back(item);
        nr += step;
    }
    if (!plan.Ok() || !rewriteRemotes)
        return plan;

    // Remote texts naming a renamed device: the name at their start is replaced.
    QHash<const TPatchPanel*, const TRenameItem*> devices;
    // Holds pointers into plan.Items, so nothing may be added to Items from here on. Nodes whose
    // name stays the same need no rewriting.
    for (const TRenameItem& item : plan.Items)
        if (item.Node->NodeType() == ntPanel && item.Old != item.New)
            devices.insert(static_cast<const TPatchPanel*>(item.Node), &item);
    if (devices.isEmpty())
        return plan;
    TDocNode* scope = ConnectionScope(nodes.front());
    // Works with the old names, which are still in the tree because the plan has not been applied;
    // Remote texts are resolved by these.
    const TConnectionIndex index(scope);
    ForEachNode(scope, [&](TDocNode* n) {
        if (n->NodeType() != ntPanel)
            return;
        auto* d = static_cast<TPatchPanel*>(n);
        for (const auto& p : d->Ports()) {
            const QString t = TrimControl(p->Remote);
            if (t.isEmpty())
                continue;
            const TRemoteEnd e = index.Resolve(t);
            const auto it = devices.constFind(e.Panel);
            if (it == devices.cend())
                continue;
            const QString oldName = TrimControl((*it)->Old);
            // A text that leads to the device but does not begin with its old name is left alone,
            // since there is nothing at its start to replace.
            if (!SameTextAZ(t.left(oldName.size()), oldName))
                continue;
            // Only the name is exchanged and the rest kept: with PP-1 renamed to PP-01, "PP-1/7"
            // becomes "PP-01/7". Old keeps the text untrimmed, as it stands in the port.
            plan.Rewrites.push_back(
                {d, p.get(), p->Remote, TrimControl((*it)->New) + t.mid(oldName.size())});
        }
    });
    return plan;
}

// The device must not be null. New texts are not tested for duplicates, as ports, unlike sibling
// nodes, may share a caption or target.
TRenamePlan PlanRenamePorts(TPatchPanel* d, const std::vector<int>& numbers, TPortText field,
                            const QString& pattern, int start, int step)
{
    TRenamePlan plan;
    plan.Field = field;
    if (numbers.empty()) {
        plan.Error = u"Keine Ports gewählt."_s;
        return plan;
    }
    int nr = start;
    for (int number : numbers) {
        // Numbers are 1-based and Port does not check its index, so the range is tested here. One
        // bad number refuses the whole plan.
        if (number < 1 || number > d->PortCount()) {
            plan.Error =
                u"Port %1 gibt es an \"%2\" nicht."_s.arg(QString::number(number), d->Name);
            plan.Items.clear();
            return plan;
        }
        TRenameItem item;
        item.Device = d;
        item.Port = d->Port(number - 1);
        item.Old = field == ptCaption ? item.Port->Caption : item.Port->Target;
        QString error;
        // The device is the context, so {schrank} or {raum} refer to where it stands, and all its
        // ports get the same values.
        if (!ExpandPattern(pattern, d, nr, item.New, error)) {
            plan.Error = error;
            plan.Items.clear();
            return plan;
        }
        plan.Items.push_back(item);
        nr += step;
    }
    return plan;
}

// Writes through the plain pointers kept in the plan, so the nodes and ports must still exist,
// with no port removed since planning.
void ApplyRename(const TRenamePlan& plan)
{
    if (!plan.Ok())
        return;
    for (const TRenameItem& item : plan.Items) {
        // A set Node marks a node rename; otherwise Port is set and Field selects the text.
        if (item.Node)
            item.Node->Name = item.New;
        else if (plan.Field == ptCaption)
            item.Port->Caption = item.New;
        else
            item.Port->Target = item.New;
    }
    for (const TRemoteRewrite& r : plan.Rewrites)
        r.Port->Remote = r.New;
}
