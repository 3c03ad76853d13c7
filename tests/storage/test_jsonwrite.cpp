// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON text written straight from the nodes against the value tree of the same nodes: the
// same bytes as the tree's dump, compact and indented, and an undo snapshot taken from the text
// gives the site back as reading its tree would.
#include "model/devicetype.h"
#include "storage/jsonio.h"
#include "storage/jsonwrite.h"
#include "storage/typelibraryfile.h"
#include "storage/undohistory.h"
#include "storage/workspace.h"

#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Checks two routes from nodes to JSON against each other over one table of sites: Text runs the
// direct writer, Dump prints the value tree, and the bytes must agree. Builders such as
// SiteWithText and SiteWithDevice make the sites, with Units supplying raw UTF-16 units so that
// unpaired surrogates get through. Cases holds factories, and each test makes its own site from
// them because some tests change it. The type library is shared by all tests and has to be emptied
// between them.
QString Units(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s += QChar(u);
    return s;
}

// Covers U+0000 to U+001F, which JSON requires to be escaped, and U+007F, which it does not. The
// NUL is an ordinary character here because QString stores its length.
QString AllControls()
{
    QString s;
    for (char16_t c = 0; c < 0x20; ++c)
        s += QChar(c);
    return s + QChar(0x7F);
}

// A site whose every text field holds Text, with a device of three ports, one of them placed.
std::unique_ptr<TSite> SiteWithText(const QString& text)
{
    // AddChild takes ownership and returns a plain pointer to the child, so each level is filled
    // through that pointer while the site keeps the whole tree alive.
    auto s = std::make_unique<TSite>();
    s->Name = s->Notes = s->ShortName = s->Address = s->Contact = text;
    auto* b = s->AddChild(std::make_unique<TBuilding>());
    b->Name = b->Notes = b->Address = text;
    auto* f = b->AddChild(std::make_unique<TFloor>());
    f->Name = f->Notes = f->Level = text;
    f->SetPlan("png", u".png"_s);
    auto* room = f->AddChild(std::make_unique<TRoom>());
    room->Name = room->Notes = room->RoomNo = text;
    auto* rack = room->AddChild(std::make_unique<TRack>());
    rack->Name = rack->Notes = rack->Manufacturer = rack->Location = text;
    auto* p = rack->AddChild(std::make_unique<TPatchPanel>());
    p->Name = p->Notes = p->TypeId = text;
    p->SetPortCount(3);
    for (const auto& port : p->Ports())
        port->Caption = port->Target = port->Remote = port->CableType = port->Color = port->VLAN =
            port->Notes = text;
    // Uses the floor's actual id, so this placement points to a floor in the same site. Ports 0
    // and 2 stay unplaced, which puts ports with and without "plan" side by side.
    p->Port(1)->PlanFloor = f->Id;
    p->Port(1)->PlanX = 0.25f;
    p->Port(1)->PlanY = 0.75f;
    return s;
}

// One device under a site, changed by Set.
std::unique_ptr<TSite> SiteWithDevice(const std::function<void(TRack&, TPatchPanel&)>& set)
{
    auto s = SiteWithText(u"x"_s);
    // Follows the first child from building to floor, room and rack. The casts are unchecked and
    // depend on the shape SiteWithText builds, so a change there must be matched here.
    auto* rack = static_cast<TRack*>(s->Child(0)->Child(0)->Child(0)->Child(0));
    set(*rack, *static_cast<TPatchPanel*>(rack->Child(0)));
    return s;
}

// Places port 0 as well; port 1 keeps its 0.25 and 0.75 from SiteWithText. Small values matter
// because the library prints numbers below 0.0001 with an exponent, 0.00004 as 4e-05, and the
// direct writer must do the same.
std::unique_ptr<TSite> Placed(float x, float y)
{
    return SiteWithDevice([&](TRack&, TPatchPanel& p) {
        p.Port(0)->PlanFloor = u"f"_s;
        p.Port(0)->PlanX = x;
        p.Port(0)->PlanY = y;
    });
}

struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TSite>()> Make;
};

const std::vector<TCase>& Cases()
{
    // The table is built once, but the sites are not: a fixture file is loaded only when a test
    // calls Make.
    static const std::vector<TCase> kCases = {
        {"plain", [] { return SiteWithText(u"Etage 1"_s); }},
        {"empty strings", [] { return SiteWithText(QString()); }},
        {"umlauts and signs", [] { return SiteWithText(u"Gebäude Süd – Straße 5 € … «»"_s); }},
        {"emoji and other planes", [] { return SiteWithText(u"Kabel 🔌 𝄞 😀x"_s); }},
        {"control characters", [] { return SiteWithText(AllControls()); }},
        {"quotes, backslashes, slashes", [] { return SiteWithText(uR"("a\"b\\c/d\/e\")"_s); }},
        {"escape letters as text", [] { return SiteWithText(u"\\n\\t\\u0000 \n\t\r\b\f"_s); }},
        {"lone high surrogate",
         [] {
             // A high surrogate without its low half has no UTF-8 form, so both routes must put
             // the same replacement in its place.
             return SiteWithText(Units({u'a', 0xD83D, u'b'}));
         }},
        {"lone low surrogate",
         [] {
             return SiteWithText(Units({0xDE00, u'z'}));
         }},
        {"high surrogate at the end",
         [] {
             return SiteWithText(Units({u'a', 0xD83D}));
         }},
        {"pair reversed",
         [] {
             return SiteWithText(Units({0xDE00, 0xD83D}));
         }},
        {"two highs then a low",
         [] {
             // The first high surrogate stands alone and the second pairs with the low one to
             // U+1F600. Taking the first two units as a pair would lose that character.
             return SiteWithText(Units({0xD83D, 0xD83D, 0xDE00}));
         }},
        {"last characters of each UTF-8 length",
         [] {
             // 0x7F takes one byte, 0x80 and 0x7FF two, 0x800 and 0xFFFF three, and the pair
             // 0xDBFF 0xDFFF is U+10FFFF, the last code point, with four.
             return SiteWithText(Units({0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0xDBFF, 0xDFFF}));
         }},
        {"long text", [] { return SiteWithText(QString(5000, u'ä') + u"\""_s); }},
        {"biggest numbers",
         [] {
             // Set on the fields directly, past the limits the readers apply, since the writer has
             // to print whatever a node holds.
             return SiteWithDevice([](TRack& r, TPatchPanel& p) {
                 r.HeightHE = INT_MAX;
                 p.PosHE = INT_MAX;
                 p.HeightHE = INT_MAX;
                 p.Port(0)->Number = INT_MAX;
             });
         }},
        {"negative numbers",
         [] {
             // INT_MIN has no positive counterpart in int, so a writer that negated the value
             // before printing its digits would overflow.
             return SiteWithDevice([](TRack& r, TPatchPanel& p) {
                 r.HeightHE = INT_MIN;
                 p.PosHE = -1;
                 p.HeightHE = 0;
                 p.Port(0)->Number = INT_MIN;
             });
         }},
        {"every kind and width",
         [] {
             return SiteWithDevice([](TRack& r, TPatchPanel& p) {
                 r.Width = rw10;
                 p.Width = rw10;
                 p.Kind = pkOther;
                 // An empty TypeId leaves out "deviceType", which the other device cases write.
                 p.TypeId.clear();
             });
         }},
        {"device without ports",
         [] { return SiteWithDevice([](TRack&, TPatchPanel& p) { p.SetPortCount(0); }); }},
        {"plan corners", [] { return Placed(0.0f, 1.0f); }},
        {"plan tenths", [] { return Placed(0.1f, 0.7f); }},
        {"plan thirds", [] { return Placed(1.0f / 3, 2.0f / 3); }},
        {"plan smallest steps", [] { return Placed(0.00001f, 0.99999f); }},
        {"plan below a ten-thousandth", [] { return Placed(0.00004f, 0.000012f); }},
        {"plan halves to even", [] { return Placed(0.000005f, 0.000015f); }},
        {"plan outside the picture", [] { return Placed(-0.5f, 12345.678f); }},
        {"nodes without children", [] { return std::make_unique<TSite>(); }},
        {"basic.lvsite", [] { return TWorkspace::LoadSiteFile(Fixture(u"basic.lvsite"_s)); }},
        {"lanivo-v1.json", [] { return TWorkspace::ImportV1File(Fixture(u"lanivo-v1.json"_s)); }},
    };
    return kCases;
}

QByteArray Text(const TDocNode& n, int indent)
{
    TJsonText out(indent);
    n.WriteJson(out);
    return out.Take();
}

QByteArray Dump(const TJson& j, int indent)
{
    const std::string s = j.dump(indent, ' ', false, TJson::error_handler_t::replace);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

class JsonWrite : public ::testing::Test {
protected:
    // Also runs after a failed ASSERT has left a test early, so no types reach the next one.
    void TearDown() override { TypeLibrary().Clear(); }
};

TEST_F(JsonWrite, TextIsTheDumpOfTheTree)
{
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TSite> site = c.Make();
        ASSERT_TRUE(site);
        const TJson tree = ToJSON(*site);
        // Indent 0 is not the compact form: it still breaks lines but adds no spaces.
        for (const int indent : {-1, 0, 2, 4}) {
            SCOPED_TRACE(indent);
            EXPECT_EQ(Text(*site, indent), Dump(tree, indent));
        }
        const QByteArray compact = Text(*site, -1);
        // Parsing the text again shows that it is valid JSON with the same values, not merely
        // equal to the dump.
        EXPECT_EQ(TJson::parse(compact.constBegin(), compact.constEnd()), tree);
        EXPECT_EQ(Text(*site, 2), FormatJson(tree));
    }
}

TEST_F(JsonWrite, SnapshotGivesBackWhatTheTreeGives)
{
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TSite> site = c.Make();
        ASSERT_TRUE(site);
        // What reading the site's own tree makes of it: the readers' limits applied.
        TSite expected;
        // The site itself can't serve as the expected result: in "biggest numbers" the rack height
        // INT_MAX reads back as 60 and the device height as 10. This has to happen before the site
        // is emptied below.
        FromJSON(expected, ToJSON(*site));
        // The JSON names a plan picture but does not hold its bytes, so they are copied to the
        // floor with the same id.
        ForEachNode(site.get(), [&](TDocNode* n) {
            if (n->NodeType() == ntFloor && static_cast<TFloor*>(n)->HasPlan())
                static_cast<TFloor*>(FindById(&expected, n->Id))
                    ->SetPlan(static_cast<TFloor*>(n)->PlanData, static_cast<TFloor*>(n)->PlanExt);
        });
        const TSnapshotPtr snap = TakeSnapshot(*site);

        site->Name = u"geändert"_s;
        // Destroys the original nodes, so the restored tree can only come from the snapshot.
        site->ClearChildren();
        RestoreSnapshot(*site, *snap);
        EXPECT_EQ(ToJSON(*site), ToJSON(expected));
    }
}

// The saved document is what indenting its value tree gives, types and their pictures included.
TEST_F(JsonWrite, SiteDocumentIsTheDumpOfItsTree)
{
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TSite> site = c.Make();
        ASSERT_TRUE(site);
        // Puts an umlaut, a quote, a control character, a lone surrogate and a backslash into one
        // text, so plain, escaped and replaced characters meet in the type fields.
        const QString odd = Units({u'ä', u'"', 0x01, 0xD83D, u'\\'});
        for (const bool image : {false, true}) {
            auto t = std::make_unique<TDeviceType>();
            t->Name = t->Manufacturer = t->Notes = odd;
            t->ImageWithEars = image;
            if (image)
                t->SetImage("jpeg", u".jpg"_s);
            ForEachNode(site.get(), [&](TDocNode* n) {
                // Shares the panels between the two types by id length: an id of 38 characters is
                // even and gets the type with the picture. Only TypeId changes, so the second
                // round splits them the same way. It must run before the type is moved into the
                // library.
                if (n->NodeType() == ntPanel && (n->Id.size() % 2 == 0) == image)
                    static_cast<TPatchPanel*>(n)->TypeId = t->Id;
            });
            TypeLibrary().Add(std::move(t));
        }
        const QByteArray text = TWorkspace::SiteDocument(site.get());

        TJson doc = TJson::object();
        doc["format"] = "Lanivo-Site";
        doc["version"] = 2;
        // The saved value is taken from the text under test, since it can't be known beforehand;
        // its place and formatting are still compared.
        doc["saved"] = TJson::parse(text.constBegin(), text.constEnd())["saved"];
        doc["site"] = ToJSON(*site);
        doc["types"] = TJson::array();
        WriteTypes(nullptr, CollectUsedTypes(site.get()), doc["types"]);
        EXPECT_EQ(text, FormatJson(doc));
        TypeLibrary().Clear();
    }
}

TEST_F(JsonWrite, NestedTreeValuesAsTheDumpWritesThem)
{
    TJson v = TJson::parse(R"({"a":[],"b":{},"c":[1,-2,18446744073709551615,-9223372036854775808],
        "d":[0.5,1e-05,1.0,-0.0,123456789012345680000.0],"e":[true,false,null],
        "f":{"g":[{"h":"ä\u0001\"\\/"}],"":""}})");
    // The parser refuses invalid UTF-8, so these bytes are assigned directly: two that can't occur
    // in UTF-8, and a two-byte character cut off at the end.
    v["i"] = std::string("bad \xff\xfe utf-8 \xc3");
    // JSON has no infinity; the library's dump writes null, and the direct writer must follow.
    v["j"] = std::numeric_limits<double>::infinity();
    for (const int indent : {-1, 2}) {
        SCOPED_TRACE(indent);
        TJsonText out(indent);
        out.BeginObject({});
        // The tree is written one level down and followed by another member, so its indentation
        // and the comma after it are checked too.
        out.Value("v", v);
        out.Int("n", 1);
        out.EndObject();
        TJson wrapped = TJson::object();
        wrapped["v"] = v;
        wrapped["n"] = 1;
        EXPECT_EQ(out.Take(), Dump(wrapped, indent));
    }
}

} // namespace
