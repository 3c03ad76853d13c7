// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/node.h"
#include "model/rack.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Creates a T under parent and names it. The parent owns the node; the returned pointer is only
// borrowed and dangles once the node is deleted.
template <class T> T* Add(TDocNode* parent, const QString& name)
{
    auto* n = parent->AddChild(std::make_unique<T>());
    n->Name = name;
    return n;
}

// Project > Site > Building > Floor > Room > Rack > Device, one of each.
struct Tree {
    // Members are initialised in the order of declaration, and each node needs the one above it,
    // so this order must stay. root owns all the others, and they go with it.
    TProject root;
    TSite* site = Add<TSite>(&root, u"Zentrale"_s);
    TBuilding* building = Add<TBuilding>(site, u"Haus A"_s);
    TFloor* floor = Add<TFloor>(building, u"EG"_s);
    TRoom* room = Add<TRoom>(floor, u"Technik"_s);
    TRack* rack = Add<TRack>(room, u"Schrank 1"_s);
    TPatchPanel* panel = Add<TPatchPanel>(rack, u"Patchfeld A"_s);
};

// Collects the ids of n and everything below it. Equal ids collapse in the set, so its size also
// shows whether they are distinct.
QSet<QString> AllIds(TDocNode* n)
{
    QSet<QString> ids;
    ForEachNode(n, [&](TDocNode* x) { ids.insert(x->Id); });
    return ids;
}

} // namespace

// Each kind has one word and at most one kind of child; a panel ends the chain with nullopt.
TEST(Node, KindsTypeWordsAndChildClasses)
{
    const struct {
        TNodeType type;
        const char* word;
        std::optional<TNodeType> child;
    } cases[] = {
        {ntProject, "project", ntSite},    {ntSite, "site", ntBuilding},
        {ntBuilding, "building", ntFloor}, {ntFloor, "floor", ntRoom},
        {ntRoom, "room", ntRack},          {ntRack, "rack", ntPanel},
        {ntPanel, "panel", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        TDocNodePtr n = CreateNode(c.type);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->NodeType(), c.type);
        EXPECT_EQ(n->ChildClass(), c.child);
        EXPECT_EQ(NodeTypeName(c.type), QString::fromLatin1(c.word));
        // Starts as ntPanel so that, for the other kinds, the lookup has to write its result to
        // pass. The upper-case word shows that case is ignored.
        TNodeType t = ntPanel;
        ASSERT_TRUE(NodeTypeFromName(QString::fromLatin1(c.word).toUpper(), t));
        EXPECT_EQ(t, c.type);
    }
    TNodeType t = ntSite;
    EXPECT_FALSE(NodeTypeFromName(u"Flur"_s, t));
    EXPECT_FALSE(NodeTypeFromName(QString(), t));
    // A failed lookup leaves the caller's variable as it was.
    EXPECT_EQ(t, ntSite);
    // A value outside the enumeration gives null, so callers converting a number have to check the
    // result.
    EXPECT_EQ(CreateNode(static_cast<TNodeType>(7)), nullptr);
}

TEST(Node, NewIdIsABracedUpperCaseGuid)
{
    static const QRegularExpression re(
        u"^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"_s);
    const QString a = NewId(), b = NewId();
    EXPECT_TRUE(re.match(a).hasMatch()) << a.toStdString();
    EXPECT_EQ(a.size(), 38);
    EXPECT_NE(a, b);
    // A node gets its id on construction, before it has a parent.
    EXPECT_TRUE(re.match(TSite().Id).hasMatch());
}

TEST(Node, AddDeleteExtract)
{
    TBuilding b;
    auto* f1 = Add<TFloor>(&b, u"1"_s);
    auto* f2 = Add<TFloor>(&b, u"2"_s);
    EXPECT_EQ(f1->Parent(), &b);
    EXPECT_EQ(b.IndexOf(f2), 1);

    // Lives on the stack, so DeleteChild must compare before it frees anything: destroying this
    // floor would be undefined behaviour.
    TFloor stranger;
    b.DeleteChild(&stranger); // not a child: nothing happens
    EXPECT_EQ(b.ChildCount(), 2);
    EXPECT_EQ(b.ExtractChild(&stranger), nullptr);

    // Extracting hands ownership to the caller: f1 stays valid through taken, but has no parent
    // any more. DeleteChild below destroys f2 instead.
    TDocNodePtr taken = b.ExtractChild(f1);
    ASSERT_EQ(taken.get(), f1);
    EXPECT_EQ(f1->Parent(), nullptr);
    EXPECT_EQ(b.ChildCount(), 1);
    b.DeleteChild(f2);
    EXPECT_EQ(b.ChildCount(), 0);
}

// The search starts at the node itself, so a site is its own ntSite ancestor. It goes upwards only
// and gives null when the top is reached.
TEST(Node, Ancestor)
{
    Tree t;
    EXPECT_EQ(t.panel->Ancestor(ntSite), t.site);
    EXPECT_EQ(t.site->Ancestor(ntSite), t.site);
    EXPECT_EQ(t.rack->Ancestor(ntRack), t.rack);
    EXPECT_EQ(t.panel->Rack(), t.rack);
    EXPECT_EQ(t.root.Ancestor(ntSite), nullptr);
    TPatchPanel detached;
    EXPECT_EQ(detached.Ancestor(ntSite), nullptr);
    EXPECT_EQ(detached.Rack(), nullptr);
}

// The search covers the start node and what lies below it, and accepts null as a start.
TEST(Node, FindById)
{
    Tree t;
    EXPECT_EQ(FindById(&t.root, t.panel->Id), t.panel);
    EXPECT_EQ(FindById(t.room, t.room->Id), t.room);
    EXPECT_EQ(FindById(t.room, t.site->Id), nullptr); // above the start
    EXPECT_EQ(FindById(&t.root, NewId()), nullptr);
    EXPECT_EQ(FindById(nullptr, t.site->Id), nullptr);
    EXPECT_EQ(FindById(&t.root, t.site->Id.toLower()), nullptr); // exact comparison
}

// The project is left out of the path, so the project itself gives an empty text. A node without a
// parent gives just its name.
TEST(Node, NodePath)
{
    Tree t;
    EXPECT_EQ(NodePath(t.room, u" / "_s), u"Zentrale / Haus A / EG / Technik"_s);
    EXPECT_EQ(NodePath(&t.root, u"/"_s), QString());
    EXPECT_EQ(NodePath(nullptr, u"/"_s), QString());
    TRoom lone;
    lone.Name = u"Lager"_s;
    EXPECT_EQ(NodePath(&lone, u"/"_s), u"Lager"_s);
}

// The mark goes to the enclosing site, found by walking up from the changed node.
TEST(Node, MarkModified)
{
    Tree t;
    MarkModified(t.panel);
    EXPECT_TRUE(t.site->Modified);
    MarkModified(nullptr);
    TRoom lone;
    MarkModified(&lone); // outside a site: nothing to mark, no crash
}

TEST(Node, DisplayTexts)
{
    TSite s;
    s.Name = u"Zentrale"_s;
    EXPECT_EQ(s.DisplayText(), u"Zentrale"_s);
    s.ShortName = u"HQ"_s;
    s.Modified = true;
    EXPECT_EQ(s.DisplayText(), u"Zentrale [HQ] *"_s);

    TRoom r;
    r.Name = u"Technik"_s;
    EXPECT_EQ(r.DisplayText(), u"Technik"_s);
    r.RoomNo = u"0.12"_s;
    EXPECT_EQ(r.DisplayText(), u"Technik (0.12)"_s);

    TRack k;
    // If the text were built by chained arg() calls, a "%1" in the name would be taken for the
    // next placeholder and swallow the width.
    k.Name = u"R%1"_s; // placeholders in names must not be expanded
    k.Width = rw10;
    k.HeightHE = 12;
    EXPECT_EQ(k.DisplayText(), u"R%1 (10\", 12 HE)"_s);

    TBuilding b;
    b.Name = u"Haus"_s;
    EXPECT_EQ(b.DisplayText(), u"Haus"_s);
}

// The extension is stored in lower case, and an empty one becomes ".png".
TEST(Node, FloorPlan)
{
    TFloor f;
    EXPECT_FALSE(f.HasPlan());
    f.SetPlan("abc", QString());
    EXPECT_TRUE(f.HasPlan());
    EXPECT_EQ(f.PlanExt, u".png"_s);
    f.SetPlan("abc", u".JPG"_s);
    EXPECT_EQ(f.PlanExt, u".jpg"_s);
    f.SetPlanCache(std::make_unique<TImageCacheBase>());
    f.SetPlan("def", u".png"_s);
    EXPECT_EQ(f.PlanCache(), nullptr) << "new bytes drop the decoded image";
    f.PlanFile = u"plans/x.png"_s;
    f.SetPlanCache(std::make_unique<TImageCacheBase>());
    f.ClearPlan();
    EXPECT_FALSE(f.HasPlan());
    EXPECT_TRUE(f.PlanExt.isEmpty());
    EXPECT_EQ(f.PlanCache(), nullptr);
    // ClearPlan drops bytes, extension and decoded image, but leaves the name of the plan file.
    EXPECT_EQ(f.PlanFile, u"plans/x.png"_s);
}

// Each forbidden or control character becomes one "_". Blanks are trimmed at both ends, dots only
// at the end, since Windows does not keep a trailing dot or blank. Mixed runs such as ". . " go
// completely, and a name with nothing left becomes "Standort". Leading dots stay: "../etc" loses
// only its slash.
TEST(Node, SafeFileName)
{
    const struct {
        QString in, out;
    } cases[] = {
        {u"Zentrale"_s, u"Zentrale"_s},
        {u"A/B"_s, u"A_B"_s},
        {u"a:b*c?d\"e<f>g|h\\i"_s, u"a_b_c_d_e_f_g_h_i"_s},
        {u"Tab\there"_s, u"Tab_here"_s},
        {u"  Mitte  "_s, u"Mitte"_s},
        {u"Ende."_s, u"Ende"_s},
        {u"Ende. . "_s, u"Ende"_s},
        {QString(), u"Standort"_s},
        {u"   "_s, u"Standort"_s},
        {u". . ."_s, u"Standort"_s},
        {u"Büro Süd – Zweigstelle"_s, u"Büro Süd – Zweigstelle"_s},
        {u"../etc"_s, u".._etc"_s},
        {u"{0A1B}"_s, u"{0A1B}"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileName(c.in), c.out) << c.in.toStdString();
}

// Only A-Z and a-z are folded, so "ü" and "Ü" remain different letters. In return the result does
// not depend on the locale.
TEST(Node, CompareTextIgnoresOnlyAsciiCase)
{
    EXPECT_TRUE(SameTextAZ(u"zentrale"_s, u"ZENTRALE"_s));
    EXPECT_FALSE(SameTextAZ(u"grün"_s, u"GRÜN"_s));
    EXPECT_LT(CompareTextAZ(u"alpha"_s, u"Beta"_s), 0);
    EXPECT_GT(CompareTextAZ(u"beta"_s, u"Alpha"_s), 0);
    // With case ignored, "Ab" is the beginning of "abc", and the shorter text comes first.
    EXPECT_LT(CompareTextAZ(u"Ab"_s, u"abc"_s), 0);
    EXPECT_EQ(UpperAZ(u"Müller & Söhne"_s), u"MüLLER & SöHNE"_s);
    EXPECT_EQ(LowerAZ(u"MÜLLER"_s), u"mÜller"_s);
}

TEST(Node, DestroyingASiteDestroysTheSubtree)
{
    // Static because a local class cannot use automatic variables of the enclosing function.
    static int alive = 0;
    struct Counted : TRoom {
        Counted() { ++alive; }
        ~Counted() override { --alive; }
    };
    {
        TProject root;
        auto* site = Add<TSite>(&root, u"S"_s);
        auto* b = Add<TBuilding>(site, u"B"_s);
        auto* f = Add<TFloor>(b, u"F"_s);
        f->AddChild(std::make_unique<Counted>());
        f->AddChild(std::make_unique<Counted>());
        EXPECT_EQ(alive, 2);
        // The counted rooms sit three levels below the site, so reaching 0 needs every level to
        // destroy its children, and a virtual destructor for the derived type.
        root.DeleteChild(site);
        EXPECT_EQ(alive, 0);
    }
}

// Cloning gives every node a new id, so a port's PlanFloor has to be translated: to the copied
// floor if that floor is part of the copy, otherwise to nothing.
TEST(Clone, BuildingKeepsPlansAndRetargetsPlacements)
{
    Tree t;
    t.floor->SetPlan("PNGDATA", u".png"_s);
    t.site->FileName = u"/x/Zentrale.lvsite"_s;
    // An outside floor in another building of the same site.
    auto* other = Add<TBuilding>(t.site, u"Haus B"_s);
    auto* otherFloor = Add<TFloor>(other, u"OG"_s);
    t.panel->Port(0)->PlanFloor = t.floor->Id;
    t.panel->Port(0)->PlanX = 0.25f;
    t.panel->Port(0)->PlanY = 0.75f;
    // This floor is outside the building being cloned. The copied port therefore loses its
    // placement, and PlanX returns from 0.5 to 0.
    t.panel->Port(1)->PlanFloor = otherFloor->Id;
    t.panel->Port(1)->PlanX = 0.5f;
    t.panel->Port(0)->Caption = u"D-001"_s;

    TDocNodePtr copy = t.building->Clone();
    ASSERT_EQ(copy->NodeType(), ntBuilding);
    EXPECT_EQ(copy->Parent(), nullptr);
    EXPECT_EQ(copy->Name, u"Haus A"_s);

    auto* floorCopy = static_cast<TFloor*>(copy->Child(0));
    ASSERT_TRUE(floorCopy->HasPlan());
    EXPECT_EQ(floorCopy->PlanData, QByteArray("PNGDATA"));
    EXPECT_EQ(floorCopy->PlanExt, u".png"_s);

    // Down from the building: floor, room, rack, panel. The casts rely on the clone keeping kinds
    // and child order.
    auto* panelCopy = static_cast<TPatchPanel*>(copy->Child(0)->Child(0)->Child(0)->Child(0));
    EXPECT_EQ(panelCopy->Port(0)->Caption, u"D-001"_s);
    EXPECT_EQ(panelCopy->Port(0)->PlanFloor, floorCopy->Id);
    EXPECT_FLOAT_EQ(panelCopy->Port(0)->PlanX, 0.25f);
    EXPECT_FLOAT_EQ(panelCopy->Port(0)->PlanY, 0.75f);
    EXPECT_FALSE(panelCopy->Port(1)->IsPlaced()) << "floor outside the copy";
    EXPECT_EQ(panelCopy->Port(1)->PlanX, 0.f);

    const QSet<QString> src = AllIds(t.building), dst = AllIds(copy.get());
    // Building, floor, room, rack and panel, each with an id of its own.
    EXPECT_EQ(dst.size(), 5);
    EXPECT_FALSE(src.intersects(dst));
}

// The floor lies above the rack and so is not part of the copy. The placements are dropped even
// though the floor still exists in the source.
TEST(Clone, RackLeavesAllPortsUnplaced)
{
    Tree t;
    for (const auto& p : t.panel->Ports()) {
        p->PlanFloor = t.floor->Id;
        p->PlanX = 0.5f;
    }
    TDocNodePtr copy = t.rack->Clone();
    auto* panelCopy = static_cast<TPatchPanel*>(copy->Child(0));
    // Also makes sure that the loop below has ports to look at.
    ASSERT_EQ(panelCopy->PortCount(), 24);
    for (const auto& p : panelCopy->Ports())
        EXPECT_FALSE(p->IsPlaced());
    EXPECT_TRUE(t.panel->Port(0)->IsPlaced()) << "the source is untouched";
}

// Content such as ShortName is copied, but the link to the file is not: with the same FileName,
// two sites would point at one file.
TEST(Clone, SiteHasNoFileState)
{
    Tree t;
    t.site->FileName = u"/data/Zentrale.lvsite"_s;
    t.site->LoadedName = u"Zentrale"_s;
    t.site->Modified = true;
    t.site->ShortName = u"HQ"_s;
    TDocNodePtr copy = t.site->Clone();
    auto* s = static_cast<TSite*>(copy.get());
    EXPECT_TRUE(s->FileName.isEmpty());
    EXPECT_TRUE(s->LoadedName.isEmpty());
    EXPECT_FALSE(s->Modified);
    EXPECT_EQ(s->ShortName, u"HQ"_s);
    EXPECT_NE(s->Id, t.site->Id);
}
