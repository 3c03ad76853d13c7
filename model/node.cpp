// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/node.h"

#include "model/fieldtree.h"
#include "model/rack.h"

#include <QHash>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------------------------
// Text helpers

static char16_t UpperCharAZ(char16_t c)
{
    // Only a to z are shifted: 'b' (98) becomes 98 - 97 + 65 = 66, 'B', while 'ä' stays as it is,
    // whatever the locale.
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

int CompareTextAZ(const QString& a, const QString& b)
{
    // Letters are compared in upper case, which decides where the characters between 'Z' and 'a'
    // sort: '_' (95) comes after 'B' (66), so "ab" precedes "a_".
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = UpperCharAZ(a[i].unicode());
        const char16_t cb = UpperCharAZ(b[i].unicode());
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When one text is the start of the other, the shorter sorts first: "Rack" before "Rack 1".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameTextAZ(const QString& a, const QString& b)
{
    return a.size() == b.size() && CompareTextAZ(a, b) == 0;
}

QString LowerAZ(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(char16_t(c.unicode() - u'A' + u'a'));
    return r;
}

QString UpperAZ(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        c = QChar(UpperCharAZ(c.unicode()));
    return r;
}

QString TrimControl(const QString& s)
{
    // For " \tA 1\n" b stops at 2 and e at 5, giving "A 1"; inner blanks stay. A text of blanks
    // alone ends with b == e and gives an empty string.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// ---------------------------------------------------------------------------------------------
// Node kinds

static const char* const kTypeWords[] = {"project", "site", "building", "floor",
                                         "room",    "rack", "panel"};

std::optional<TNodeType> ChildClassOf(TNodeType t)
{
    // FromJSON accepts only children of the kind returned here, so this chain also fixes which
    // nesting can be loaded.
    switch (t) {
    case ntProject: return ntSite;
    case ntSite: return ntBuilding;
    case ntBuilding: return ntFloor;
    case ntFloor: return ntRoom;
    case ntRoom: return ntRack;
    case ntRack: return ntPanel;
    case ntPanel: break;
    }
    return std::nullopt;
}

QString NodeTypeName(TNodeType t)
{
    // The enumeration value is the index into kTypeWords, so both must keep the same order and the
    // count of 7 must follow any new kind.
    const int i = static_cast<int>(t);
    return (i >= 0 && i < 7) ? QString::fromLatin1(kTypeWords[i]) : QString();
}

bool NodeTypeFromName(const QString& s, TNodeType& t)
{
    // Case is ignored, so "Rack" is read as "rack". T is left untouched when no word matches.
    for (int i = 0; i < 7; ++i) {
        if (SameTextAZ(s, QString::fromLatin1(kTypeWords[i]))) {
            t = static_cast<TNodeType>(i);
            return true;
        }
    }
    return false;
}

TDocNodePtr CreateNode(TNodeType t)
{
    // A new kind needs a case here too: Clone and FromJSON use the result without testing it for
    // null.
    switch (t) {
    case ntProject: return std::make_unique<TProject>();
    case ntSite: return std::make_unique<TSite>();
    case ntBuilding: return std::make_unique<TBuilding>();
    case ntFloor: return std::make_unique<TFloor>();
    case ntRoom: return std::make_unique<TRoom>();
    case ntRack: return std::make_unique<TRack>();
    case ntPanel: return std::make_unique<TPatchPanel>();
    }
    return nullptr;
}

QString NewId()
{
    // toString gives lower-case hex digits. Ids are compared with case, in FindById for one, so
    // the upper-case form matters.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// ---------------------------------------------------------------------------------------------
// TDocNode

TDocNode::TDocNode() : Id(NewId()) {}

TDocNode::~TDocNode() = default;

int TDocNode::IndexOf(const TDocNode* n) const
{
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i].get() == n)
            return static_cast<int>(i);
    return -1;
}

TDocNode* TDocNode::AddChild(TDocNodePtr n)
{
    return InsertChild(ChildCount(), std::move(n));
}

TDocNode* TDocNode::InsertChild(int index, TDocNodePtr n)
{
    // The raw pointer is taken before the move below empties n.
    TDocNode* raw = n.get();
    if (!raw)
        return nullptr;
    raw->FParent = this;
    // The upper limit is the child count itself, not the last index, so a larger index appends.
    index = std::clamp(index, 0, ChildCount());
    FChildren.insert(FChildren.begin() + index, std::move(n));
    return raw;
}

void TDocNode::DeleteChild(TDocNode* n)
{
    // The node is already unlinked from the list when it is destroyed at the end of this scope, so
    // its destructor never finds it among its parent's children.
    TDocNodePtr gone = ExtractChild(n);
}

TDocNodePtr TDocNode::ExtractChild(TDocNode* n)
{
    const int i = IndexOf(n);
    if (i < 0)
        return nullptr;
    // Ownership is moved out before the erase, which would otherwise destroy the subtree.
    TDocNodePtr owned = std::move(FChildren[static_cast<size_t>(i)]);
    FChildren.erase(FChildren.begin() + i);
    // Clearing the parent makes the node a root of its own, so Ancestor and NodePath stop at it.
    owned->FParent = nullptr;
    return owned;
}

void TDocNode::ExchangeChildren(int i, int j)
{
    if (i < 0 || j < 0 || i >= ChildCount() || j >= ChildCount())
        return;
    std::swap(FChildren[static_cast<size_t>(i)], FChildren[static_cast<size_t>(j)]);
}

void TDocNode::SortChildren(const std::function<bool(const TDocNode*, const TDocNode*)>& less)
{
    // Stable, so children that less treats as equal keep their order. Less must be a strict
    // ordering, false for equal nodes.
    std::stable_sort(
        FChildren.begin(), FChildren.end(),
        [&](const TDocNodePtr& a, const TDocNodePtr& b) { return less(a.get(), b.get()); });
}

void TDocNode::ClearChildren()
{
    // Move out first so that a destructor looking at the tree never sees half-destroyed entries.
    std::vector<TDocNodePtr> gone;
    gone.swap(FChildren);
}

TDocNode* TDocNode::Ancestor(TNodeType t)
{
    // The search starts at the node itself: a site asked for its ntSite ancestor returns itself.
    for (TDocNode* n = this; n; n = n->FParent)
        if (n->NodeType() == t)
            return n;
    return nullptr;
}

const TDocNode* TDocNode::Ancestor(TNodeType t) const
{
    return const_cast<TDocNode*>(this)->Ancestor(t);
}

void TDocNode::WriteFields(TJsonOut&) const {}

void TDocNode::ReadFields(const TJsonIn&) {}

QString TDocNode::DisplayText() const
{
    return Name;
}

void TDocNode::WriteJson(TJsonOut& out, TJsonKey key) const
{
    out.BeginObject(key);
    // WriteFields adds to this same object, so a kind must not reuse these member names or
    // "children".
    out.String("type", NodeTypeName(NodeType()));
    out.String("id", Id);
    out.String("name", Name);
    out.String("notes", Notes);
    WriteFields(out);
    if (!FChildren.empty()) {
        out.BeginArray("children");
        // No key is passed, since the children are array elements.
        for (const auto& c : FChildren)
            c->WriteJson(out);
        out.EndArray();
    }
    out.EndObject();
}

void TDocNode::FromJSON(const TJsonIn& o)
{
    // A node object without an id gets a fresh one; an empty id stays empty.
    Id = o.Has("id") ? o.String("id") : NewId();
    Name = o.String("name");
    Notes = o.String("notes");
    ReadFields(o);

    ClearChildren();
    const std::optional<TNodeType> childType = ChildClass();
    if (!childType)
        return;
    o.Objects("children", [&](const TJsonIn& e) {
        TNodeType t;
        // A child of the wrong kind is skipped with its whole subtree, for example a rack directly
        // under a site. The new node is attached before it is read, so its Parent is set during
        // ReadFields.
        if (NodeTypeFromName(e.String("type"), t) && t == *childType)
            AddChild(CreateNode(t))->FromJSON(e);
    });
}

// Walks two trees in parallel, child i with child i.
static void CopyPlans(const TDocNode* src, TDocNode* dst)
{
    // The JSON form holds only the plan's entry name, so the image bytes have to be carried over
    // separately. The decoded cache is not copied.
    if (src->NodeType() == ntFloor && dst->NodeType() == ntFloor) {
        auto* s = static_cast<const TFloor*>(src);
        if (s->HasPlan())
            static_cast<TFloor*>(dst)->SetPlan(s->PlanData, s->PlanExt);
    }
    const int n = std::min(src->ChildCount(), dst->ChildCount());
    for (int i = 0; i < n; ++i)
        CopyPlans(src->Child(i), dst->Child(i));
}

TDocNodePtr TDocNode::Clone() const
{
    TDocNodePtr r = CreateNode(NodeType());
    // Copying goes through the JSON form, so a field missing from WriteFields or ReadFields is
    // missing from the copy as well.
    TFieldTree form;
    WriteJson(form);
    form.Read([&](const TJsonIn& o) { r->FromJSON(o); });
    CopyPlans(this, r.get());

    // Maps old ids to new ones. It is filled completely in the first pass, so the second can
    // translate references to any node of the copy.
    QHash<QString, QString> newIds;
    ForEachNode(r.get(), [&](TDocNode* n) {
        const QString id = NewId();
        newIds.insert(n->Id, id);
        n->Id = id;
    });
    ForEachNode(r.get(), [&](TDocNode* n) {
        if (n->NodeType() != ntPanel)
            return;
        for (const auto& p : static_cast<TPatchPanel*>(n)->Ports()) {
            if (p->PlanFloor.isEmpty())
                continue;
            auto it = newIds.constFind(p->PlanFloor);
            // Cloning a floor points its ports at the new floor. Cloning just a rack leaves the
            // floor outside the copy, so the placement is cleared instead.
            if (it != newIds.constEnd())
                p->PlanFloor = *it;
            else
                p->ClearPlacement();
        }
    });
    return r;
}

// ---------------------------------------------------------------------------------------------
// Node kinds

void TSite::WriteFields(TJsonOut& o) const
{
    // FileName, LoadedName and Modified are not part of the JSON form, so a cloned site starts
    // with their defaults.
    o.String("short", ShortName);
    o.String("address", Address);
    o.String("contact", Contact);
}

void TSite::ReadFields(const TJsonIn& o)
{
    ShortName = o.String("short");
    Address = o.String("address");
    Contact = o.String("contact");
}

QString TSite::DisplayText() const
{
    // A modified site "Nord" with the short name "N" shows as "Nord [N] *".
    QString s = Name;
    if (!ShortName.isEmpty())
        s += u" ["_s + ShortName + u']';
    if (Modified)
        s += u" *"_s;
    return s;
}

void TBuilding::WriteFields(TJsonOut& o) const
{
    o.String("address", Address);
}

void TBuilding::ReadFields(const TJsonIn& o)
{
    Address = o.String("address");
}

TFloor::~TFloor() = default;

void TFloor::SetPlan(const QByteArray& data, const QString& ext)
{
    // The cached image was decoded from the old data and must go with it.
    FPlanCache.reset();
    PlanData = data;
    PlanExt = LowerAZ(ext);
    if (PlanExt.isEmpty())
        PlanExt = u".png"_s;
}

void TFloor::ClearPlan()
{
    FPlanCache.reset();
    PlanData.clear();
    PlanExt.clear();
}

QString TFloor::PlanEntryName() const
{
    return u"plans/"_s + SafeFileName(Id) + PlanExt;
}

void TFloor::WriteFields(TJsonOut& o) const
{
    o.String("level", Level);
    // The entry is named only when there is image data to go with it.
    if (HasPlan())
        o.String("plan", PlanEntryName());
}

void TFloor::ReadFields(const TJsonIn& o)
{
    Level = o.String("level");
    // Only the entry name is known at this point; PlanData is not filled here, so HasPlan does not
    // change.
    PlanFile = o.String("plan");
    PlanExt = EntryExtension(PlanFile);
}

void TRoom::WriteFields(TJsonOut& o) const
{
    o.String("roomno", RoomNo);
}

void TRoom::ReadFields(const TJsonIn& o)
{
    RoomNo = o.String("roomno");
}

QString TRoom::DisplayText() const
{
    return RoomNo.isEmpty() ? Name : Name + u" ("_s + RoomNo + u')';
}

// ---------------------------------------------------------------------------------------------
// Unit-level functions

QString EntryExtension(const QString& entryName)
{
    const qsizetype dot = entryName.lastIndexOf(u'.');
    // A full stop before the last slash belongs to a folder: "a.b/plan" has no extension,
    // "a.b/plan.PNG" gives ".png".
    if (dot < 0 || dot < entryName.lastIndexOf(u'/'))
        return QString();
    return LowerAZ(entryName.mid(dot));
}

QString NodePath(const TDocNode* n, const QString& sep)
{
    QStringList names;
    // Names are prepended because the walk goes upwards; the project is left out, so a path begins
    // at the site.
    for (; n && n->NodeType() != ntProject; n = n->Parent())
        names.prepend(n->Name);
    return names.join(sep);
}

TDocNode* FindById(TDocNode* start, const QString& id)
{
    if (!start)
        return nullptr;
    // The first match in pre-order wins. An empty id finds a node whose own id is empty.
    if (start->Id == id)
        return start;
    for (const auto& c : start->Children())
        if (TDocNode* f = FindById(c.get(), id))
            return f;
    return nullptr;
}

void MarkModified(TDocNode* n)
{
    if (!n)
        return;
    // Does nothing for a node with no site at or above it, such as the project.
    if (auto* site = static_cast<TSite*>(n->Ancestor(ntSite)))
        site->Modified = true;
}

QString SafeFileName(const QString& s)
{
    static const QString kBad = u"\"*/:<>?\\|"_s;
    QString r = TrimControl(s);
    for (QChar& c : r)
        if (c.unicode() < 32 || kBad.contains(c))
            c = u'_';
    // Windows drops blanks and full stops at the end of a file name. "A/B: 1." becomes "A_B_ 1",
    // and ".." is used up entirely and falls back to "Standort". Different inputs can meet in one
    // name: "A/B" and "A:B" both give "A_B".
    while (!r.isEmpty() && (r.back() == u' ' || r.back() == u'.'))
        r.chop(1);
    return r.isEmpty() ? u"Standort"_s : r;
}

void ForEachNode(TDocNode* n, const std::function<void(TDocNode*)>& f)
{
    if (!n)
        return;
    // F runs before the child list is read, so it may change the node's own children, but it must
    // not add or remove siblings of the node, whose list is being iterated one level up.
    f(n);
    for (const auto& c : n->Children())
        ForEachNode(c.get(), f);
}
