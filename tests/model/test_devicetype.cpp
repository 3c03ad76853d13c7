// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/devicetype.h"
#include "storage/jsonio.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// EXPECT is used because gtest's ASSERT macros need a void function. After a parse failure the
// test is marked failed but goes on with whatever j holds.
TJson Parse(const char* text)
{
    TJson j;
    EXPECT_TRUE(ParseJson(QByteArray(text), j)) << text;
    return j;
}

} // namespace

TEST(DeviceType, Defaults)
{
    TDeviceType t;
    // 36 GUID characters plus the two braces.
    EXPECT_EQ(t.Id.size(), 38);
    EXPECT_EQ(t.Kind, pkCopper);
    EXPECT_EQ(t.Width, rw19);
    EXPECT_EQ(t.HeightHE, 1);
    EXPECT_EQ(t.PortCount, 24);
    EXPECT_TRUE(t.ImageWithEars);
    EXPECT_FALSE(t.HasImage());
}

// Numbers are clamped, not rejected: he to 1-10 (0 gives 1, 11 gives 10), ports to 0-96, kind 9 to
// 5. Numeric strings convert, while the non-boolean "no" leaves imageWithEars true. A missing
// "ports" reads as 0, not as the 24 of a new object.
TEST(DeviceType, ReadRules)
{
    const struct {
        const char* text;
        bool newId;
        int he, ports, kind;
        bool ears;
    } cases[] = {
        {R"({"name":"x"})", true, 1, 0, 0, true},
        {R"({"id":"","ports":200,"he":0})", true, 1, 96, 0, true},
        {R"({"id":"{T}","ports":-1,"he":11,"kind":9,"imageWithEars":false})", false, 10, 0, 5,
         false},
        {R"({"id":"{T}","ports":"48","he":"2","kind":2,"imageWithEars":"no"})", false, 2, 48, 2,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TDeviceType t;
        const QString before = t.Id;
        FromJSON(t, Parse(c.text));
        // A missing and an empty id both end in a generated one; a given id is kept as it is.
        if (c.newId) {
            EXPECT_EQ(t.Id.size(), 38);
        } else {
            EXPECT_EQ(t.Id, u"{T}"_s);
        }
        EXPECT_EQ(t.HeightHE, c.he);
        EXPECT_EQ(t.PortCount, c.ports);
        EXPECT_EQ(static_cast<int>(t.Kind), c.kind);
        EXPECT_EQ(t.ImageWithEars, c.ears);
        (void)before;
    }
}

// Manufacturer and Notes are left out while empty. Width is written as text, kind as a number.
TEST(DeviceType, WrittenMembers)
{
    TDeviceType t;
    t.Id = u"{T}"_s;
    t.Name = u"Switch 48"_s;
    t.Kind = pkSwitch;
    t.Width = rw10;
    t.HeightHE = 2;
    t.PortCount = 48;
    t.ImageWithEars = false;
    // Compares exact bytes, so indentation, member order and the absence of a final line break all
    // count.
    EXPECT_EQ(FormatJson(ToJSON(t)), QByteArray(R"({
  "id": "{T}",
  "name": "Switch 48",
  "kind": 2,
  "width": "10\"",
  "he": 2,
  "ports": 48,
  "imageWithEars": false
})"));
    t.Manufacturer = u"Hersteller"_s;
    t.Notes = u"n"_s;
    const TJson o = ToJSON(t);
    std::string keys;
    for (auto it = o.begin(); it != o.end(); ++it)
        keys += it.key() + ",";
    // Once filled, the optional members take their place after name instead of being appended.
    EXPECT_EQ(keys, "id,name,manufacturer,notes,kind,width,he,ports,imageWithEars,");
}

// The blank plate still has the default PortCount of 24, yet its text shows no ports: the kind
// decides.
TEST(DeviceType, DisplayText)
{
    TDeviceType t;
    t.Name = u"Blende"_s;
    t.Kind = pkBlank;
    t.HeightHE = 2;
    EXPECT_EQ(t.DisplayText(), u"Blende  (19\", 2 HE)"_s);
    t.Name = u"PP24"_s;
    t.Kind = pkCopper;
    t.HeightHE = 1;
    t.PortCount = 24;
    EXPECT_EQ(t.DisplayText(), u"PP24  (19\", 1 HE, 24 Ports)"_s);
}

TEST(DeviceType, ImagesAndAssign)
{
    TDeviceType t;
    t.Id = u"{A:B}"_s;
    t.SetImage("img", u".PNG"_s);
    EXPECT_EQ(t.ImageExt, u".png"_s);
    // The colon is replaced because the id becomes part of a file name; braces may stay.
    EXPECT_EQ(t.ImageFileName(), u"types/{A_B}.png"_s);
    t.SetImage("img", QString());
    EXPECT_EQ(t.ImageExt, u".png"_s);
    t.SetImageCache(std::make_unique<TImageCacheBase>());
    t.SetImage("new", u".jpg"_s);
    // New bytes must drop the cached image, or the old picture would still be shown.
    EXPECT_EQ(t.ImageCache(), nullptr);

    TDeviceType copy;
    copy.Assign(t);
    EXPECT_EQ(copy.Id, t.Id);
    EXPECT_EQ(copy.ImageData, QByteArray("new"));
    EXPECT_EQ(copy.ImageExt, u".jpg"_s);

    TDeviceType plain;
    // Assigning from a type without an image clears the target's image too, instead of keeping the
    // old bytes.
    copy.Assign(plain);
    EXPECT_FALSE(copy.HasImage());
    EXPECT_TRUE(copy.ImageExt.isEmpty());
}

TEST(TypeLibrary, AddFindRemoveSort)
{
    TTypeLibrary lib;
    EXPECT_FALSE(lib.Modified);
    auto* b = lib.Add(std::make_unique<TDeviceType>());
    b->Name = u"beta"_s;
    auto* a = lib.Add(std::make_unique<TDeviceType>());
    a->Name = u"Alpha"_s;
    auto* z = lib.Add(std::make_unique<TDeviceType>());
    // "_" lies between "Z" and "a" in ASCII. It sorts last only if letters are compared as upper
    // case; as lower case it would come first, and with case respected it would land between the
    // other two.
    z->Name = u"_z"_s;
    EXPECT_TRUE(lib.Modified);
    EXPECT_EQ(lib.Find(a->Id), a);
    EXPECT_EQ(lib.Find(QString()), nullptr);
    EXPECT_EQ(lib.Find(a->Id.toLower()), nullptr);
    lib.Sort();
    ASSERT_EQ(lib.Count(), 3);
    EXPECT_EQ(lib.Items()[0].get(), a);
    EXPECT_EQ(lib.Items()[1].get(), b);
    // Reset so that the next check shows Remove setting the flag. Clear, in contrast, leaves it
    // false.
    lib.Modified = false;
    lib.Remove(b);
    EXPECT_TRUE(lib.Modified);
    EXPECT_EQ(lib.Count(), 2);
    lib.Clear();
    EXPECT_EQ(lib.Count(), 0);
    EXPECT_FALSE(lib.Modified);
}
