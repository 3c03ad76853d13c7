// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/errors.h"
#include "model/rack.h"
#include "storage/jsonio.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// Pins down the rules for moving site data between JSON and nodes: how single members are
// converted, what text is accepted or produced, and which limits are applied when a node is filled
// from a tree. Parse turns literal text into a tree and records a failure without stopping the
// test; Read passes such a tree through FromJSON into a fresh node. The JsonRules tests call the
// conversion helpers directly, while the NodeJson tests check whole nodes built on them.
TJson Parse(const char* text)
{
    TJson j;
    EXPECT_TRUE(ParseJson(QByteArray(text), j)) << text;
    return j;
}

// An exception from FromJSON passes straight through to the caller, which RackAndWidthRules relies
// on.
template <class T> std::unique_ptr<T> Read(const char* text)
{
    auto n = std::make_unique<T>();
    FromJSON(*n, Parse(text));
    return n;
}

} // namespace

TEST(JsonRules, String)
{
    // Numbers and booleans become their JSON text, so 12 gives "12". Null and a missing member
    // give the default "def", but an object or array gives an empty string instead.
    const TJson o = Parse(R"({"s":"Grün","n":12,"f":1.5,"t":true,"z":null,"o":{},"a":[1]})");
    const struct {
        const char* name;
        QString want;
    } cases[] = {
        {"s", u"Grün"_s}, {"n", u"12"_s},   {"f", u"1.5"_s},  {"t", u"true"_s},
        {"z", u"def"_s},  {"o", QString()}, {"a", QString()}, {"missing", u"def"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonString(o, c.name, u"def"_s), c.want) << c.name;
    EXPECT_EQ(JsonString(Parse("[1]"), "s", u"def"_s), u"def"_s) << "not an object";
}

TEST(JsonRules, Int)
{
    const TJson o = Parse(
        R"({"n":24,"neg":-3,"s":"12","bad":"zwölf","z":null,"t":true,"max":2147483647,"min":-2147483648})");
    // Text that is not a number, null and true all fall back to 7 without an error; true is not
    // read as 1. The smallest int is spelled as a subtraction because the literal 2147483648 is
    // already too big for int before the minus applies.
    const struct {
        const char* name;
        int want;
    } cases[] = {
        {"n", 24},
        {"neg", -3},
        {"s", 12},
        {"bad", 7},
        {"z", 7},
        {"t", 7},
        {"missing", 7},
        {"max", 2147483647},
        {"min", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonInt(o, c.name, 7), c.want) << c.name;
}

TEST(JsonRules, IntRejectsFractionsExponentsAndOverflow)
{
    // Unlike unusable text, a number token that is no plain int throws. The form of the token
    // counts, not its value: 24.0 and 1e2 are whole numbers and are still refused. 2147483648 is
    // one above the largest int.
    for (const char* text :
         {R"({"he":24.5})", R"({"he":24.0})", R"({"he":1e2})", R"({"he":2147483648})",
          R"({"he":-2147483649})", R"({"he":18446744073709551615})"}) {
        SCOPED_TRACE(text);
        try {
            JsonInt(Parse(text), "he", 1);
            ADD_FAILURE() << "no conversion error";
        } catch (const TConversionError& e) {
            // The message has to name the member in quotes, so that a user can find the bad value.
            EXPECT_TRUE(e.Message().contains(u"\"he\""_s)) << e.Message().toStdString();
        }
    }
}

TEST(JsonRules, Float)
{
    // Text is accepted with a decimal point only, so "0,5" gives the default. "nan" and "inf" give
    // it too, which keeps non-finite values out of the model. The default 9.0 differs from every
    // value that converts, so a fallback can't be mistaken for a result.
    const TJson o = Parse(
        R"({"x":0.25,"i":1,"s":"0.5","comma":"0,5","bad":"x","z":null,"nan":"nan","inf":"inf","e":"1e-3"})");
    const struct {
        const char* name;
        double want;
    } cases[] = {
        {"x", 0.25}, {"i", 1.0},   {"s", 0.5},   {"comma", 9.0}, {"bad", 9.0},
        {"z", 9.0},  {"nan", 9.0}, {"inf", 9.0}, {"e", 0.001},   {"missing", 9.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(JsonFloat(o, c.name, 9.0), c.want) << c.name;
}

TEST(JsonRules, BoolAndContainers)
{
    const TJson o = Parse(R"({"t":true,"f":false,"n":1,"s":"true","o":{},"a":[]})");
    bool v = false;
    JsonBool(o, "t", v);
    EXPECT_TRUE(v);
    // JsonBool writes into its argument and has no default. The value is true at this point, so a
    // call that reset it to false would show.
    JsonBool(o, "n", v);
    JsonBool(o, "s", v);
    JsonBool(o, "missing", v);
    EXPECT_TRUE(v) << "only true and false change the value";
    JsonBool(o, "f", v);
    EXPECT_FALSE(v);
    EXPECT_NE(JsonObject(o, "o"), nullptr);
    EXPECT_EQ(JsonObject(o, "a"), nullptr);
    EXPECT_NE(JsonArray(o, "a"), nullptr);
    EXPECT_EQ(JsonArray(o, "o"), nullptr);
}

TEST(JsonRules, EntryExtension)
{
    // The extension runs from the last dot of the last path segment and is lowered: ".tar.JPG"
    // gives ".jpg". A dot in a folder name, as in "plans.d/plan", does not count.
    EXPECT_EQ(EntryExtension(u"plans/{A}.PNG"_s), u".png"_s);
    EXPECT_EQ(EntryExtension(u"plans/{A}.tar.JPG"_s), u".jpg"_s);
    EXPECT_EQ(EntryExtension(u"plans.d/plan"_s), QString());
    EXPECT_EQ(EntryExtension(QString()), QString());
}

TEST(JsonRules, ParseAndFormat)
{
    TJson j;
    EXPECT_FALSE(ParseJson("{", j));
    EXPECT_FALSE(ParseJson("", j));
    EXPECT_TRUE(ParseJson("\xEF\xBB\xBF{\"a\":1}", j)) << "byte order mark";
    static const char kNul[] = "{\"a\":1}\0garbage";
    // The explicit length carries the text past the embedded NUL; built from the pointer alone,
    // the array would end there and parse as valid. The 1 taken off is the literal's own
    // terminator.
    EXPECT_FALSE(ParseJson(QByteArray(kNul, sizeof kNul - 1), j)) << "nothing hides behind a NUL";
    j = TJson::object();
    j["name"] = "Büro \"Süd\"";
    j["list"] = TJson::array({1});
    // Members keep the order in which they were added, so "name" stays ahead of "list". Umlauts
    // are written as plain UTF-8, and no line break follows the last brace.
    EXPECT_EQ(FormatJson(j),
              QByteArray("{\n  \"name\": \"Büro \\\"Süd\\\"\",\n  \"list\": [\n    1\n  ]\n}"));
}

TEST(NodeJson, ExactTextOfADevice)
{
    TPatchPanel p;
    p.Id = u"{P}"_s;
    p.Name = u"PP"_s;
    p.PosHE = 3;
    p.SetPortCount(1);
    p.Port(0)->Caption = u"1"_s;
    p.Port(0)->PlanFloor = u"{F}"_s;
    p.Port(0)->PlanX = 0.123456f;
    p.Port(0)->PlanY = 1.0f;
    // The comparison is byte for byte, so a new, renamed or moved member breaks it. The x value
    // 0.123456 is rounded to five decimals, and 1.0 keeps its decimal point. No "deviceType"
    // appears because the panel has no TypeId.
    const QByteArray want = R"({
  "type": "panel",
  "id": "{P}",
  "name": "PP",
  "notes": "",
  "pos": 3,
  "he": 1,
  "width": "19\"",
  "kind": 0,
  "ports": [
    {
      "nr": 1,
      "caption": "1",
      "target": "",
      "remote": "",
      "cable": "",
      "color": "",
      "vlan": "",
      "notes": "",
      "plan": {
        "floor": "{F}",
        "x": 0.12346,
        "y": 1.0
      }
    }
  ]
})";
    EXPECT_EQ(FormatJson(ToJSON(p)), want);
}

TEST(NodeJson, MemberOrderOfEveryKind)
{
    // Joins the names in iteration order, so a single string comparison covers both presence and
    // order.
    auto keys = [](const TJson& o) {
        std::string s;
        for (auto it = o.begin(); it != o.end(); ++it)
            s += it.key() + ",";
        return s;
    };
    TSite s;
    // The child is needed to see "children" at all: the nodes below that have none are written
    // without that member.
    s.AddChild(std::make_unique<TBuilding>());
    EXPECT_EQ(keys(ToJSON(s)), "type,id,name,notes,short,address,contact,children,");
    TFloor f;
    EXPECT_EQ(keys(ToJSON(f)), "type,id,name,notes,level,");
    f.SetPlan("x", u".PNG"_s);
    EXPECT_EQ(keys(ToJSON(f)), "type,id,name,notes,level,plan,");
    // The entry name is made from the floor's id and the lowered extension, not from any original
    // file name.
    EXPECT_EQ(ToJSON(f)["plan"], ("plans/" + f.Id.toStdString() + ".png"));
    EXPECT_EQ(keys(ToJSON(TBuilding())), "type,id,name,notes,address,");
    EXPECT_EQ(keys(ToJSON(TRoom())), "type,id,name,notes,roomno,");
    EXPECT_EQ(keys(ToJSON(TRack())), "type,id,name,notes,width,he,manufacturer,location,");
    TPatchPanel p;
    p.TypeId = u"{T}"_s;
    EXPECT_EQ(keys(ToJSON(p)), "type,id,name,notes,pos,he,width,kind,deviceType,ports,");
    EXPECT_EQ(keys(ToJSON(TPort())), "nr,caption,target,remote,cable,color,vlan,notes,");
}

TEST(NodeJson, DeviceLimits)
{
    // Position starts at 1 and height is held within 1 to 10, so 11 becomes 10. A kind out of
    // range, 7 or -1, becomes 5, while a missing kind is 0. Numbers given as text convert as
    // usual.
    const struct {
        const char* text;
        int pos, he, kind, ports;
    } cases[] = {
        {R"({"pos":-3,"he":0,"kind":7})", 1, 1, 5, 0},
        {R"({"pos":5,"he":11,"kind":-1,"ports":"x"})", 5, 10, 5, 0},
        {R"({"pos":"8","he":"2","kind":"2","ports":[]})", 8, 2, 2, 0},
        {R"({})", 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = Read<TPatchPanel>(c.text);
        EXPECT_EQ(p->PosHE, c.pos);
        EXPECT_EQ(p->HeightHE, c.he);
        EXPECT_EQ(static_cast<int>(p->Kind), c.kind);
        EXPECT_EQ(p->PortCount(), c.ports);
    }
}

TEST(NodeJson, PortsRenumberedAndCapped)
{
    auto p = Read<TPatchPanel>(
        R"({"ports":[{"nr":5,"caption":"a"},7,{"nr":3,"caption":"b"},{"nr":9,"caption":"c"}]})");
    // The bare 7 is no object and is skipped. The stored "nr" values 5, 3 and 9 are ignored: ports
    // are numbered 1, 2, 3 in array order.
    ASSERT_EQ(p->PortCount(), 3);
    EXPECT_EQ(p->Port(0)->Caption, u"a"_s);
    EXPECT_EQ(p->Port(2)->Caption, u"c"_s);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p->Port(i)->Number, i + 1);

    TJson many = TJson::object();
    many["ports"] = TJson::array();
    for (int i = 0; i < 100; ++i)
        many["ports"].push_back({{"caption", std::to_string(i)}});
    TPatchPanel q;
    FromJSON(q, many);
    // Of 100 entries the first 96 are kept and the rest dropped, so the last caption is "95".
    ASSERT_EQ(q.PortCount(), 96);
    EXPECT_EQ(q.Port(95)->Caption, u"95"_s);
}

TEST(NodeJson, PortPlacement)
{
    // Coordinates are clamped to 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0. A "plan" that is
    // missing or no object leaves the port unplaced.
    const struct {
        const char* text;
        QString floor;
        float x, y;
    } cases[] = {
        {R"({"plan":{"floor":"{F}","x":1.5,"y":-0.2}})", u"{F}"_s, 1.f, 0.f},
        {R"({"plan":{"floor":"{F}","x":"0.5","y":0.25}})", u"{F}"_s, 0.5f, 0.25f},
        {R"({"plan":{"floor":"{F}"}})", u"{F}"_s, 0.f, 0.f},
        {R"({"plan":"{F}"})", QString(), 0.f, 0.f},
        {R"({})", QString(), 0.f, 0.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TPort p;
        // The old placement is set first to show that reading clears it rather than leaving it
        // when the text has no plan.
        p.PlanFloor = u"{OLD}"_s;
        p.PlanX = 0.9f;
        FromJSON(p, Parse(c.text));
        EXPECT_EQ(p.PlanFloor, c.floor);
        EXPECT_FLOAT_EQ(p.PlanX, c.x);
        EXPECT_FLOAT_EQ(p.PlanY, c.y);
    }
}

TEST(NodeJson, PlanCoordinatesRoundHalfToEven)
{
    const struct {
        float in;
        double out;
    } cases[] = {{0.123456f, 0.12346}, {0.0f, 0.0},  {1.0f, 1.0},
                 {0.5f, 0.5},          {1e-7f, 0.0}, {0.999999f, 1.0}};
    for (const auto& c : cases) {
        TPort p;
        // A default port is written without "plan", so a floor is needed for there to be an x to
        // read back.
        p.PlanFloor = u"{F}"_s;
        p.PlanX = c.in;
        EXPECT_DOUBLE_EQ(ToJSON(p)["plan"]["x"].get<double>(), c.out) << c.in;
    }
}

TEST(NodeJson, RackAndWidthRules)
{
    const struct {
        const char* text;
        int he;
        TRackWidth width;
    } cases[] = {
        {R"({"he":0})", 1, rw19},
        {R"({"he":99})", 60, rw19},
        {R"({})", 42, rw19},
        {R"({"he":"24","width":"10\""})", 24, rw10},
        {R"({"width":"10"})", 42, rw19},
        {R"({"width":10})", 42, rw19},
        {R"({"width":"10\u0022 "})", 42, rw19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = Read<TRack>(c.text);
        EXPECT_EQ(r->HeightHE, c.he);
        EXPECT_EQ(r->Width, c.width);
    }
    EXPECT_THROW(Read<TRack>(R"({"he":24.5})"), TConversionError);
}

TEST(NodeJson, ChildrenOfTheRightKindOnly)
{
    auto b = Read<TBuilding>(R"({"children":[
        {"type":"room","name":"wrong level"},
        {"type":"Floor","name":"EG","children":[{"type":"ROOM","name":"R1"}]},
        {"type":"etage","name":"unknown word"},
        "not an object",
        {"name":"no type"},
        {"type":"floor","name":"OG"}]})");
    // Of six entries two remain. A building takes floors only, and the type word is compared
    // without regard to case, so "Floor" and the nested "ROOM" count.
    ASSERT_EQ(b->ChildCount(), 2);
    EXPECT_EQ(b->Child(0)->Name, u"EG"_s);
    EXPECT_EQ(b->Child(0)->ChildCount(), 1);
    EXPECT_EQ(b->Child(1)->Name, u"OG"_s);
    EXPECT_EQ(b->Child(0)->Parent(), b.get());

    auto p = Read<TPatchPanel>(R"({"children":[{"type":"panel"}]})");
    EXPECT_EQ(p->ChildCount(), 0) << "devices have no children";
}

TEST(NodeJson, ReadingReplacesExistingChildren)
{
    TRoom r;
    r.AddChild(std::make_unique<TRack>());
    // The text has no "children" member, and the rack is removed all the same.
    FromJSON(r, Parse(R"({"name":"R"})"));
    EXPECT_EQ(r.ChildCount(), 0);
}

TEST(NodeJson, Ids)
{
    const TJson noId = Parse(R"({"name":"x"})");
    TRoom a, b;
    FromJSON(a, noId);
    FromJSON(b, noId);
    // 38 characters is the length of a UUID with hyphens and braces. A missing or null id leaves
    // the node with one of its own, different for each node, whereas an empty text is taken as
    // given.
    EXPECT_EQ(a.Id.size(), 38);
    EXPECT_NE(a.Id, b.Id);
    auto e = Read<TRoom>(R"({"id":""})");
    EXPECT_TRUE(e->Id.isEmpty()) << "an empty id stays empty";
    auto n = Read<TRoom>(R"({"id":null})");
    EXPECT_EQ(n->Id.size(), 38);
    auto k = Read<TRoom>(R"({"id":"{abc}"})");
    EXPECT_EQ(k->Id, u"{abc}"_s);
}

TEST(NodeJson, FloorPlanEntry)
{
    auto f = Read<TFloor>(R"({"level":"1","plan":"plans/{F}.JPG"})");
    EXPECT_EQ(f->PlanFile, u"plans/{F}.JPG"_s);
    EXPECT_EQ(f->PlanExt, u".jpg"_s);
    // Reading sets the entry name, case kept, and the lowered extension, but no picture data, so
    // the floor does not yet count as having a plan.
    EXPECT_FALSE(f->HasPlan());
    EXPECT_EQ(f->Level, u"1"_s);
    EXPECT_FALSE(ToJSON(TFloor()).contains("plan"));
}
