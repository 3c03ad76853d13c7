// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/jsonread.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// What a value is to the reader of its document.
enum class TRole : std::uint8_t {
    // A skipped value is not stored and costs nothing of the budget; everything inside a skipped
    // container is skipped with it.
    Skip,   // never looked at: only its syntax is checked
    Any,    // kept whole
    Scalar, // looked at as a single value; a container here counts as empty
    // IsObjectRole and IsArrayRole test ranges of this enum, so a new role must go into the group
    // it belongs to, and the array roles must stay last.
    SiteRoot, TypesRoot, V1Root, NodeObj, PortObj, PlanObj, TypeObj, // objects
    NodeArray, PortArray, TypeArray,                                  // arrays
};

bool IsObjectRole(TRole r)
{
    return r >= TRole::SiteRoot && r <= TRole::TypeObj;
}

bool IsArrayRole(TRole r)
{
    return r >= TRole::NodeArray;
}

// Every member name a reader looks up; a member is kept under its index here.
constexpr std::string_view kKeys[] = {
    "site", "types", "project", "children", "ports", "type", "id", "name", "notes", "short",
    "address", "contact", "level", "plan", "roomno", "width", "he", "manufacturer", "location",
    "pos", "kind", "deviceType", "nr", "caption", "target", "remote", "cable", "color", "vlan",
    "floor", "x", "y", "imageWithEars", "image"};
// Also the border between two index ranges: below it a key is an index into kKeys, from it on an
// index into the document's own FKeys.
constexpr std::uint32_t kKnownKeys = std::size(kKeys);

std::uint32_t KnownKey(std::string_view key)
{
    for (std::uint32_t i = 0; i < kKnownKeys; ++i)
        if (kKeys[i] == key)
            return i;
    // One past the last index means that the name is not in the table.
    return kKnownKeys;
}

bool OneOf(std::string_view key, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), key) != names.end();
}

// The same name can mean different things by container: "ports" is an array in a node but a single
// value in a type, and "plan" is a single value in a node but an object in a port. A name given a
// role here but missing in kKeys would still be found, at the price of a copy in FKeys for each
// occurrence.
TRole MemberRole(TRole object, std::string_view key)
{
    switch (object) {
    // Whatever lies inside a value that is kept whole is kept whole too.
    case TRole::Any: return TRole::Any;
    case TRole::SiteRoot:
        return key == "site" ? TRole::NodeObj : key == "types" ? TRole::TypeArray : TRole::Skip;
    case TRole::TypesRoot: return key == "types" ? TRole::TypeArray : TRole::Skip;
    case TRole::V1Root: return key == "project" ? TRole::NodeObj : TRole::Skip;
    case TRole::NodeObj:
        if (key == "children")
            return TRole::NodeArray;
        if (key == "ports")
            return TRole::PortArray;
        return OneOf(key, {"type", "id", "name", "notes", "short", "address", "contact", "level",
                           "plan", "roomno", "width", "he", "manufacturer", "location", "pos",
                           "kind", "deviceType"})
                   ? TRole::Scalar
                   : TRole::Skip;
    case TRole::PortObj:
        if (key == "plan")
            return TRole::PlanObj;
        return OneOf(key, {"nr", "caption", "target", "remote", "cable", "color", "vlan", "notes"})
                   ? TRole::Scalar
                   : TRole::Skip;
    case TRole::PlanObj: return OneOf(key, {"floor", "x", "y"}) ? TRole::Scalar : TRole::Skip;
    case TRole::TypeObj:
        return OneOf(key, {"id", "name", "manufacturer", "notes", "kind", "width", "he", "ports",
                           "imageWithEars", "image"})
                   ? TRole::Scalar
                   : TRole::Skip;
    default: return TRole::Skip;
    }
}

// What the model makes of an object of that role, beyond the tree itself.
std::int64_t ModelAllowance(TRole r)
{
    // These bytes are only counted against the budget, not allocated. They make a text with very
    // many small objects reach the limit sooner.
    switch (r) {
    case TRole::NodeObj: return 256;
    case TRole::PortObj: return 224;
    case TRole::TypeObj: return 192;
    default: return 0;
    }
}

constexpr int kMaxPortObjects = 96; // a device reads no more ports than that

} // namespace

// Builds a TJsonDoc from nlohmann's parse events.
struct TJsonBuilder {
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = TJson::binary_t;
    using TValue = TJsonDoc::TValue;
    using TKind = TJsonDoc::TKind;

    // One open container that is being kept. Value is an index, not a pointer, because FValues
    // moves in memory as it grows.
    struct TFrame {
        std::uint32_t Value;
        std::size_t PendingStart;
        TRole Role;
        bool IsObject;
        int Kept; // object elements kept so far (port arrays)
    };

    TJsonBuilder(TJsonDoc& d, TRole root, std::int64_t budget) : D(d), RootRole(root), Budget(budget)
    {
    }

    TJsonDoc& D;
    TRole RootRole;
    std::int64_t Budget;
    std::int64_t Cost = 0;
    std::vector<TFrame> Stack;
    // Members of all open containers, the innermost one's at the end from its PendingStart on.
    // They wait here because nested containers are finished in between, while each container needs
    // its members side by side in FMembers.
    std::vector<TJsonDoc::TMember> Pending;
    // Counts every open container, including the skipped ones; SkipDepth counts only those from
    // the outermost skipped one inwards.
    int Depth = 0;
    int SkipDepth = 0;
    TRole KeyRole = TRole::Skip; // role of the value after the last key
    std::uint32_t Key = 0;
    TJsonDoc::TResult Failure = TJsonDoc::TResult::Ok;

    enum class TSlot { Scalar, Object, Array };

    bool Spend(std::int64_t bytes)
    {
        // The sum only grows. Returning false makes nlohmann stop parsing, and Failure keeps the
        // reason for Parse.
        Cost += bytes;
        if (Cost <= Budget)
            return true;
        Failure = TJsonDoc::TResult::TooLarge;
        return false;
    }

    // The role of the value that starts now.
    TRole RoleOfNext(TSlot slot)
    {
        if (SkipDepth > 0)
            return TRole::Skip;
        TRole r;
        if (Stack.empty()) {
            r = RootRole;
        } else if (Stack.back().IsObject) {
            // Set by key() just before, as a member's value directly follows its name.
            r = KeyRole;
        } else {
            TFrame& f = Stack.back();
            // The list arrays keep only objects, so a number or text among "children" is dropped.
            switch (f.Role) {
            case TRole::Any: r = TRole::Any; break;
            case TRole::NodeArray: r = slot == TSlot::Object ? TRole::NodeObj : TRole::Skip; break;
            case TRole::TypeArray: r = slot == TSlot::Object ? TRole::TypeObj : TRole::Skip; break;
            case TRole::PortArray:
                // Once 96 port objects are kept, further ones are skipped. Elements of other types
                // do not use up that number.
                r = slot == TSlot::Object && f.Kept < kMaxPortObjects ? TRole::PortObj
                                                                        : TRole::Skip;
                break;
            default: r = TRole::Skip; break;
            }
            if (r != TRole::Skip)
                ++f.Kept;
        }
        // A value of another JSON type than the reader uses counts only as that type.
        if ((IsObjectRole(r) && slot != TSlot::Object) || (IsArrayRole(r) && slot != TSlot::Array))
            r = TRole::Scalar;
        return r;
    }

    // Pays for the value, appends it to FValues and notes it as a member of the innermost kept
    // container. Space for a TMember is charged for the root as well, though it gets none.
    bool Add(const TValue& v, TRole role)
    {
        if (!Spend(static_cast<std::int64_t>(sizeof(TValue) + sizeof(TJsonDoc::TMember)) +
                   ModelAllowance(role)))
            return false;
        const auto index = static_cast<std::uint32_t>(D.FValues.size());
        D.FValues.push_back(v);
        // The root has no parent to be noted in. Array elements have no name and get key 0, which
        // means nothing there.
        if (!Stack.empty())
            Pending.push_back({Stack.back().IsObject ? Key : 0, index});
        return true;
    }

    bool Scalar(const TValue& v)
    {
        const TRole r = RoleOfNext(TSlot::Scalar);
        return r == TRole::Skip || Add(v, r);
    }

    static TValue Make(TKind k)
    {
        TValue v;
        v.U = 0;
        v.Kind = k;
        return v;
    }

    bool null() { return Scalar(Make(TKind::Null)); }
    bool boolean(bool b) { return Scalar(Make(b ? TKind::True : TKind::False)); }
    bool number_integer(std::int64_t i)
    {
        TValue v = Make(TKind::Int);
        v.I = i;
        return Scalar(v);
    }
    bool number_unsigned(std::uint64_t u)
    {
        TValue v = Make(TKind::UInt);
        v.U = u;
        return Scalar(v);
    }
    bool number_float(double d, const std::string&)
    {
        TValue v = Make(TKind::Float);
        v.D = d;
        return Scalar(v);
    }
    bool string(std::string& s)
    {
        const TRole r = RoleOfNext(TSlot::Scalar);
        if (r == TRole::Skip)
            return true;
        // The text is paid for before it is copied, so an oversized string does not enlarge FText
        // first.
        if (!Spend(static_cast<std::int64_t>(s.size())))
            return false;
        TValue v = Make(TKind::String);
        // All texts lie end to end in FText: with 10 bytes there already, "Rack" gets First 10 and
        // Count 4. First must therefore be taken before the append.
        v.R.First = static_cast<std::uint32_t>(D.FText.size());
        v.R.Count = static_cast<std::uint32_t>(s.size());
        D.FText += s;
        return Add(v, r);
    }
    bool binary(binary_t&) { return false; }

    bool Start(TSlot slot)
    {
        // Checked before the role is known, so the limit holds for skipped content too.
        if (++Depth > TJsonDoc::kMaxDepth) {
            Failure = TJsonDoc::TResult::TooDeep;
            return false;
        }
        const TRole r = RoleOfNext(slot);
        if (r == TRole::Skip) {
            // Containers nested inside also come through here, since RoleOfNext gives Skip while
            // SkipDepth is above 0. Each End takes one back, so keeping resumes exactly after the
            // outermost one.
            ++SkipDepth;
            return true;
        }
        TValue v = Make(slot == TSlot::Object ? TKind::Object : TKind::Array);
        v.R.First = 0;
        v.R.Count = 0;
        // Must be taken before Add, which appends the value at this position.
        const auto index = static_cast<std::uint32_t>(D.FValues.size());
        if (!Add(v, r))
            return false;
        // A container where a single value is expected stays in the document with Count 0 and gets
        // no frame.
        if (r == TRole::Scalar) { // its content is never looked at
            ++SkipDepth;
            return true;
        }
        // Add has just put this container into Pending as a member of its parent, so its own
        // members start after that entry.
        Stack.push_back({index, Pending.size(), r, slot == TSlot::Object, 0});
        return true;
    }

    bool End()
    {
        --Depth;
        // A skipped container has no frame, so Stack must be left alone.
        if (SkipDepth > 0) {
            --SkipDepth;
            return true;
        }
        const TFrame f = Stack.back();
        Stack.pop_back();
        TValue& v = D.FValues[f.Value];
        // Inner containers close first and so come first in FMembers. For {"x":1,"y":[2,3]} the
        // array gets First 0 and Count 2, then the object gets First 2 and Count 2.
        v.R.First = static_cast<std::uint32_t>(D.FMembers.size());
        v.R.Count = static_cast<std::uint32_t>(Pending.size() - f.PendingStart);
        D.FMembers.insert(D.FMembers.end(), Pending.begin() + static_cast<long>(f.PendingStart),
                          Pending.end());
        // Removes only what was just moved; the parent's members collected so far stay.
        Pending.resize(f.PendingStart);
        return true;
    }

    bool start_object(std::size_t) { return Start(TSlot::Object); }
    bool end_object() { return End(); }
    bool start_array(std::size_t) { return Start(TSlot::Array); }
    bool end_array() { return End(); }

    bool key(std::string& k)
    {
        // Names in skipped objects have no frame to be judged by, and their values are skipped
        // whatever KeyRole holds.
        if (SkipDepth > 0)
            return true;
        KeyRole = MemberRole(Stack.back().Role, k);
        if (KeyRole == TRole::Skip)
            return true;
        Key = KnownKey(k);
        if (Key == kKnownKeys) { // only when everything is kept
            if (!Spend(static_cast<std::int64_t>(k.size() + sizeof(std::string))))
                return false;
            // The first name stored this way gets kKnownKeys + 0, the next kKnownKeys + 1. KeyName
            // undoes the sum. A name that occurs again gets another entry.
            Key = kKnownKeys + static_cast<std::uint32_t>(D.FKeys.size());
            D.FKeys.push_back(k);
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        // Stops the parse and leaves Failure at Ok, which Parse turns into Invalid.
        return false;
    }
};

// Fills the document by sending the parser's events to a TJsonBuilder whose root role comes from
// shape. With a result other than Ok the document is left empty.
TJsonDoc::TResult TJsonDoc::Parse(const QByteArray& text, TShape shape)
{
    // The document may hold an earlier text, and the builder only appends. Clearing first also
    // leaves it empty on the early return below.
    FValues.clear();
    FMembers.clear();
    FText.clear();
    FKeys.clear();
    // nlohmann takes a NUL byte for the end of the text; valid JSON never contains one.
    if (text.contains('\0'))
        return TResult::Invalid;
    TRole root = TRole::Any;
    switch (shape) {
    case TShape::Everything: root = TRole::Any; break;
    case TShape::SiteFile: root = TRole::SiteRoot; break;
    case TShape::TypesFile: root = TRole::TypesRoot; break;
    case TShape::V1File: root = TRole::V1Root; break;
    }
    // The limit grows with the length of the text; the fixed allowance gives short texts some
    // room.
    TJsonBuilder b(*this, root, kMaxCostFactor * text.size() + kCostAllowance);
    bool ok = false;
    try {
        // False on a syntax error as well as when the builder itself stopped; only Failure tells
        // the two apart.
        ok = TJson::sax_parse(text.constBegin(), text.constEnd(), &b);
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the text, so it must not be reported as
        // Invalid.
        throw;
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok && b.Failure == TResult::Ok && !FValues.empty())
        return TResult::Ok;
    FValues.clear();
    FMembers.clear();
    FText.clear();
    FKeys.clear();
    // Clearing keeps the capacity, which can be large after TooLarge, so its release is requested
    // as well.
    FValues.shrink_to_fit();
    FMembers.shrink_to_fit();
    FText.shrink_to_fit();
    return b.Failure == TResult::Ok ? TResult::Invalid : b.Failure;
}

namespace {

// Walks a finished tree and calls the builder with the events a parser would send, so both ways of
// making a document share the code that stores it.
void Convert(const TJson& j, TJsonBuilder& b)
{
    switch (j.type()) {
    case nlohmann::json::value_t::object:
        b.start_object(j.size());
        for (auto it = j.begin(); it != j.end(); ++it) {
            // Copied because key() takes a string that is not const.
            std::string k = it.key();
            b.key(k);
            Convert(it.value(), b);
        }
        b.end_object();
        break;
    case nlohmann::json::value_t::array:
        b.start_array(j.size());
        for (const TJson& e : j)
            Convert(e, b);
        b.end_array();
        break;
    case nlohmann::json::value_t::string: {
        std::string s = j.get<std::string>();
        b.string(s);
        break;
    }
    case nlohmann::json::value_t::boolean: b.boolean(j.get<bool>()); break;
    case nlohmann::json::value_t::number_integer: b.number_integer(j.get<std::int64_t>()); break;
    case nlohmann::json::value_t::number_unsigned: b.number_unsigned(j.get<std::uint64_t>()); break;
    case nlohmann::json::value_t::number_float: b.number_float(j.get<double>(), std::string()); break;
    default: b.null(); break;
    }
}

} // namespace

TJsonDoc TJsonDoc::FromJson(const TJson& j)
{
    TJsonDoc d;
    // The role Any keeps every member and all ports. Half the maximum is in effect no limit, yet
    // leaves room for Cost to pass the budget without overflowing.
    TJsonBuilder b(d, TRole::Any, std::numeric_limits<std::int64_t>::max() / 2);
    Convert(j, b);
    return d;
}

std::string_view TJsonDoc::KeyName(std::uint32_t key) const
{
    // For a name from FKeys the view points into the document and is valid only until that is
    // changed or destroyed.
    return key < kKnownKeys ? kKeys[key] : std::string_view(FKeys[key - kKnownKeys]);
}

// Counts the capacity of the buffers, that is memory really held. The builder's Cost is an
// estimate made during parsing and includes the model's allowance.
std::int64_t TJsonDoc::Cost() const
{
    std::size_t keys = 0;
    for (const std::string& k : FKeys)
        keys += sizeof(std::string) + k.capacity();
    return static_cast<std::int64_t>(FValues.capacity() * sizeof(TValue) +
                                     FMembers.capacity() * sizeof(TMember) + FText.capacity() +
                                     keys);
}

// ---------------------------------------------------------------------------------------------

#define V (FDoc->FValues[FIndex])

// Like the other accessors except Member, this reads the value without testing FDoc, so it may
// only be asked of a view that has a document.
bool TJsonView::IsNull() const { return V.Kind == TJsonDoc::TKind::Null; }
bool TJsonView::IsBool() const
{
    return V.Kind == TJsonDoc::TKind::True || V.Kind == TJsonDoc::TKind::False;
}
bool TJsonView::IsString() const { return V.Kind == TJsonDoc::TKind::String; }
bool TJsonView::IsNumber() const { return IsInteger() || IsUnsigned() || IsFloat(); }
bool TJsonView::IsInteger() const { return V.Kind == TJsonDoc::TKind::Int; }
bool TJsonView::IsUnsigned() const { return V.Kind == TJsonDoc::TKind::UInt; }
bool TJsonView::IsFloat() const { return V.Kind == TJsonDoc::TKind::Float; }
bool TJsonView::IsObject() const { return V.Kind == TJsonDoc::TKind::Object; }
bool TJsonView::IsArray() const { return V.Kind == TJsonDoc::TKind::Array; }
// False for any other kind too, so IsBool must be asked first to tell false from no truth value.
bool TJsonView::Bool() const { return V.Kind == TJsonDoc::TKind::True; }
// Reads the stored field whatever the kind is; it means something only after IsInteger, as UInt
// does after IsUnsigned.
std::int64_t TJsonView::Int() const { return V.I; }
std::uint64_t TJsonView::UInt() const { return V.U; }

double TJsonView::Number() const
{
    switch (V.Kind) {
    // Integers beyond 2^53 may be rounded here, as a double cannot hold all of them.
    case TJsonDoc::TKind::Int: return static_cast<double>(V.I);
    case TJsonDoc::TKind::UInt: return static_cast<double>(V.U);
    case TJsonDoc::TKind::Float: return V.D;
    default: return 0;
    }
}

std::string_view TJsonView::Text() const
{
    if (V.Kind != TJsonDoc::TKind::String)
        return {};
    // Points into FText without a copy, so it must not be used after the document has changed or
    // gone.
    return std::string_view(FDoc->FText).substr(V.R.First, V.R.Count);
}

std::string TJsonView::Dump() const
{
    switch (V.Kind) {
    case TJsonDoc::TKind::Null: return "null";
    case TJsonDoc::TKind::True: return "true";
    case TJsonDoc::TKind::False: return "false";
    // Formatted by nlohmann, so numbers look the same as in the text JsonString makes from a tree.
    case TJsonDoc::TKind::Int: return TJson(V.I).dump();
    case TJsonDoc::TKind::UInt: return TJson(V.U).dump();
    case TJsonDoc::TKind::Float: return TJson(V.D).dump();
    default: return std::string();
    }
}

std::uint32_t TJsonView::Count() const
{
    // The test is needed because a string also uses R.Count, for its length in bytes.
    return (IsObject() || IsArray()) ? V.R.Count : 0;
}

TJsonView TJsonView::Element(std::uint32_t i) const
{
    // Not checked: i must be below Count(). On an object it gives the value of the i-th member.
    return TJsonView(FDoc, FDoc->FMembers[V.R.First + i].Value);
}

TJsonView TJsonView::Member(std::string_view name) const
{
    // A view without a document gives another such view, so lookups can be chained and only the
    // last result tested.
    if (!FDoc || !IsObject())
        return {};
    const TJsonDoc::TMember* first = FDoc->FMembers.data() + V.R.First;
    // Searches from the back so that the last of several equal names wins: {"x":1,"x":2} gives 2,
    // just as a rewritten member replaces the earlier one in TFieldTree.
    for (const TJsonDoc::TMember* m = first + V.R.Count; m != first;) {
        --m;
        if (FDoc->KeyName(m->Key) == name)
            return TJsonView(FDoc, m->Value);
    }
    return {};
}

#undef V
