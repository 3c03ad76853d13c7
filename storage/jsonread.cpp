// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/jsonread.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <locale.h>

namespace {

// What a value is to the reader of its document.
enum class TRole : std::uint8_t {
    Skip,   // never looked at: only its syntax is checked
    Any,    // kept whole
    Scalar, // looked at as a single value; a container here counts as empty
    SiteRoot,
    TypesRoot,
    V1Root,
    NodeObj,
    PortObj,
    PlanObj,
    TypeObj, // objects
    NodeArray,
    PortArray,
    TypeArray, // arrays
};

// Holds only while the enumerators from SiteRoot to TypeObj stay together. A new object role must
// go inside that range, or RoleOfNext would no longer notice a value of the wrong JSON type for
// it.
bool IsObjectRole(TRole r)
{
    return r >= TRole::SiteRoot && r <= TRole::TypeObj;
}

// Every enumerator from NodeArray onwards counts as an array role, so nothing else may be added
// after it.
bool IsArrayRole(TRole r)
{
    return r >= TRole::NodeArray;
}

// Every member name a reader looks up; a member is kept under its index here.
constexpr std::string_view kKeys[] = {
    "site",     "types",  "project",       "children",   "ports",   "type",
    "id",       "name",   "notes",         "short",      "address", "contact",
    "level",    "plan",   "roomno",        "width",      "he",      "manufacturer",
    "location", "pos",    "kind",          "deviceType", "nr",      "caption",
    "target",   "remote", "cable",         "color",      "vlan",    "floor",
    "x",        "y",      "imageWithEars", "image"};
// Also serves as the answer "not in the table". Member keys from this value upwards are positions
// in FKeys, shifted by it, so the two ranges never overlap.
constexpr std::uint32_t kKnownKeys = std::size(kKeys);

// Member names are looked up for every key of a document: an open-addressing table built at
// compile time finds a name with about one comparison.
constexpr std::size_t kKeySlots = 128;

// Uses just the length and the first and last character, so k must not be empty. For "id" it gives
// 2 * 37 + 105 * 11 + 100 = 1329, and 1329 % 128 = slot 49.
constexpr std::size_t KeyHash(std::string_view k)
{
    return (k.size() * 37u + static_cast<unsigned char>(k.front()) * 11u +
            static_cast<unsigned char>(k.back())) %
           kKeySlots;
}

// The 34 names fill about a quarter of the 128 slots. Free slots must remain, because a lookup of
// an unknown name ends at the first one it meets.
constexpr auto kKeyTable = [] {
    std::array<std::uint8_t, kKeySlots> t{}; // index + 1; 0: free
    for (std::uint32_t i = 0; i < kKnownKeys; ++i) {
        std::size_t h = KeyHash(kKeys[i]);
        // On a collision the name goes to the next free slot, wrapping at the end. KnownKey walks
        // the same way, so the two loops must step alike.
        while (t[h] != 0)
            h = (h + 1) % kKeySlots;
        t[h] = static_cast<std::uint8_t>(i + 1);
    }
    return t;
}();

// Gives the name's index in kKeys, or kKnownKeys for any other name. The empty name is sorted out
// first since KeyHash reads the first and last character.
std::uint32_t KnownKey(std::string_view key)
{
    if (key.empty())
        return kKnownKeys;
    // Different names can share a slot or have been pushed along, so a filled slot proves nothing
    // until the text has been compared. A free slot proves that the name is not in the table.
    for (std::size_t h = KeyHash(key); kKeyTable[h] != 0; h = (h + 1) % kKeySlots) {
        const std::string_view known = kKeys[kKeyTable[h] - 1];
        if (known.size() != key.size())
            continue;
        std::size_t i = 0; // names are short: no call to memcmp
        while (i < key.size() && known[i] == key[i])
            ++i;
        if (i == key.size())
            return kKeyTable[h] - 1u;
    }
    return kKnownKeys;
}

// Runs only at compile time, where reaching the throw is an error. A misspelt name in MemberRole
// therefore stops the build instead of silently never matching.
consteval std::uint32_t KeyIndex(std::string_view key)
{
    for (std::uint32_t i = 0; i < kKnownKeys; ++i)
        if (kKeys[i] == key)
            return i;
    throw "not a known member name";
}

// One bit for each index in kKeys: "id" has index 6 and sets bit 6. A 64-bit word limits kKeys to
// 64 names, which MemberRole asserts.
consteval std::uint64_t KeySet(std::initializer_list<std::string_view> names)
{
    std::uint64_t bits = 0;
    for (std::string_view n : names)
        bits |= std::uint64_t{1} << KeyIndex(n);
    return bits;
}

// The range test comes first, so the value for an unknown name is in no set and is never used as a
// shift count.
bool In(std::uint64_t set, std::uint32_t key)
{
    return key < kKnownKeys && (set >> key & 1u) != 0;
}

// Key is the member's index in kKeys, kKnownKeys for any other name.
TRole MemberRole(TRole object, std::uint32_t key)
{
    static_assert(kKnownKeys <= 64);
    constexpr std::uint64_t kNodeScalars =
        KeySet({"type", "id", "name", "notes", "short", "address", "contact", "level", "plan",
                "roomno", "width", "he", "manufacturer", "location", "pos", "kind", "deviceType"});
    constexpr std::uint64_t kPortScalars =
        KeySet({"nr", "caption", "target", "remote", "cable", "color", "vlan", "notes"});
    constexpr std::uint64_t kPlanScalars = KeySet({"floor", "x", "y"});
    constexpr std::uint64_t kTypeScalars =
        KeySet({"id", "name", "manufacturer", "notes", "kind", "width", "he", "ports",
                "imageWithEars", "image"});
    // The same name can have different roles depending on its object: "ports" is an array of port
    // objects in a node but a single value in a type, and "plan" is a single value in a node but
    // an object in a port. A member that a reader starts to use must be listed here too, or it is
    // dropped while parsing and looks absent.
    switch (object) {
    case TRole::Any: return TRole::Any;
    case TRole::SiteRoot:
        return key == KeyIndex("site")    ? TRole::NodeObj
               : key == KeyIndex("types") ? TRole::TypeArray
                                          : TRole::Skip;
    case TRole::TypesRoot: return key == KeyIndex("types") ? TRole::TypeArray : TRole::Skip;
    case TRole::V1Root: return key == KeyIndex("project") ? TRole::NodeObj : TRole::Skip;
    case TRole::NodeObj:
        if (key == KeyIndex("children"))
            return TRole::NodeArray;
        if (key == KeyIndex("ports"))
            return TRole::PortArray;
        return In(kNodeScalars, key) ? TRole::Scalar : TRole::Skip;
    case TRole::PortObj:
        if (key == KeyIndex("plan"))
            return TRole::PlanObj;
        return In(kPortScalars, key) ? TRole::Scalar : TRole::Skip;
    case TRole::PlanObj: return In(kPlanScalars, key) ? TRole::Scalar : TRole::Skip;
    case TRole::TypeObj: return In(kTypeScalars, key) ? TRole::Scalar : TRole::Skip;
    default: return TRole::Skip;
    }
}

// What the model makes of an object of that role, beyond the tree itself.
std::int64_t ModelAllowance(TRole r)
{
    switch (r) {
    case TRole::NodeObj: return 256;
    case TRole::PortObj: return 224;
    case TRole::TypeObj: return 192;
    default: return 0;
    }
}

constexpr int kMaxPortObjects = 96; // a device reads no more ports than that

} // namespace

// Builds a TJsonDoc from parse events.
struct TJsonBuilder {
    using TValue = TJsonDoc::TValue;
    using TKind = TJsonDoc::TKind;

    // State of one open container that is being kept. Skipped containers, and those kept as a
    // single value, get no frame and are tracked by SkipDepth instead.
    struct TFrame {
        // An index and not a pointer, because FValues may move its elements when it grows while
        // the container is open.
        std::uint32_t Value;
        // Length of Pending when the container opened; everything from there on is its own
        // children.
        std::size_t PendingStart;
        TRole Role;
        bool IsObject;
        int Kept; // object elements kept so far (port arrays)
    };

    TJsonBuilder(TJsonDoc& d, TRole root, std::int64_t budget)
        : D(d), RootRole(root), Budget(budget)
    {
    }

    TJsonDoc& D;
    TRole RootRole;
    // Upper limit for Cost. Nothing is ever given back, so Cost is a running total over the whole
    // document.
    std::int64_t Budget;
    std::int64_t Cost = 0;
    std::vector<TFrame> Stack;
    // Children of all open containers, innermost last. They wait here because FMembers needs each
    // container's children in one unbroken range, while the events of nested containers arrive in
    // between.
    std::vector<TJsonDoc::TMember> Pending;
    // Counts every open container, skipped ones included, whereas SkipDepth counts only those from
    // the outermost unread one inwards.
    int Depth = 0;
    int SkipDepth = 0;
    TRole KeyRole = TRole::Skip; // role of the value after the last key
    std::uint32_t Key = 0;
    // Stays Ok when the text itself is at fault. Parse uses this to tell invalid JSON from a limit
    // that was hit, as the parser returns false for both.
    TJsonDoc::TResult Failure = TJsonDoc::TResult::Ok;

    enum class TSlot { Scalar, Object, Array };

    bool Spend(std::int64_t bytes)
    {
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
            r = KeyRole;
        } else {
            TFrame& f = Stack.back();
            // In the typed arrays anything but an object is dropped, so positions in the kept
            // array can differ from those in the text: in a node array [1, {}] the object becomes
            // element 0. In a port array the 97th object and later ones are dropped as well, while
            // dropped elements do not use up the limit.
            switch (f.Role) {
            case TRole::Any: r = TRole::Any; break;
            case TRole::NodeArray: r = slot == TSlot::Object ? TRole::NodeObj : TRole::Skip; break;
            case TRole::TypeArray: r = slot == TSlot::Object ? TRole::TypeObj : TRole::Skip; break;
            case TRole::PortArray:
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
        // For example, "children": 5 in a node starts with the role NodeArray and ends as Scalar:
        // the number is kept and a reader can see that it is no array. The role Any passes
        // unchanged for every JSON type.
        return r;
    }

    bool Add(const TValue& v, TRole role)
    {
        // The charge is made before anything is stored, so the limit stops the growth and does not
        // merely report it afterwards.
        if (!Spend(static_cast<std::int64_t>(sizeof(TValue) + sizeof(TJsonDoc::TMember)) +
                   ModelAllowance(role)))
            return false;
        // The first value added is the root, which therefore has index 0 and is nobody's child.
        const auto index = static_cast<std::uint32_t>(D.FValues.size());
        D.FValues.push_back(v);
        // Array elements have no name and get key 0. That is also the index of "site", so a key
        // means something only when the parent is an object.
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
    bool number_float(double d)
    {
        TValue v = Make(TKind::Float);
        v.D = d;
        return Scalar(v);
    }
    // Does not go through Scalar, as the text has to be charged and copied before Add. The role is
    // settled first, so a skipped string costs nothing.
    bool string(std::string_view s)
    {
        const TRole r = RoleOfNext(TSlot::Scalar);
        if (r == TRole::Skip)
            return true;
        if (!Spend(static_cast<std::int64_t>(s.size())))
            return false;
        TValue v = Make(TKind::String);
        // All strings lie one after another in FText, and the value keeps offset and length. The
        // offset has to be taken before the text is appended.
        v.R.First = static_cast<std::uint32_t>(D.FText.size());
        v.R.Count = static_cast<std::uint32_t>(s.size());
        D.FText += s;
        return Add(v, r);
    }
    bool Start(TSlot slot)
    {
        // Checked before the role, so nesting inside parts that are never read counts towards the
        // limit too.
        if (++Depth > TJsonDoc::kMaxDepth) {
            Failure = TJsonDoc::TResult::TooDeep;
            return false;
        }
        const TRole r = RoleOfNext(slot);
        if (r == TRole::Skip) {
            ++SkipDepth;
            return true;
        }
        TValue v = Make(slot == TSlot::Object ? TKind::Object : TKind::Array);
        // Empty until End fills in the range. A container kept as a single value gets no frame, so
        // it stays empty for good.
        v.R.First = 0;
        v.R.Count = 0;
        const auto index = static_cast<std::uint32_t>(D.FValues.size());
        if (!Add(v, r))
            return false;
        if (r == TRole::Scalar) { // its content is never looked at
            ++SkipDepth;
            return true;
        }
        // Add has already put the container itself into Pending as a child of its parent, so
        // PendingStart lies just behind it. Taking it earlier would make the container its own
        // child.
        Stack.push_back({index, Pending.size(), r, slot == TSlot::Object, 0});
        return true;
    }

    bool End()
    {
        --Depth;
        // While SkipDepth is above 0 the container being closed has no frame, so Stack must be
        // left alone. Skipped containers are always the innermost ones, which keeps the two counts
        // in step.
        if (SkipDepth > 0) {
            --SkipDepth;
            return true;
        }
        const TFrame f = Stack.back();
        Stack.pop_back();
        TValue& v = D.FValues[f.Value];
        // Children move to FMembers when their container closes, so inner containers come first.
        // In [1,[2,3]] the values get the indexes 0 to 4 in order of appearance. Closing the inner
        // array writes 3, 4 (First 0, Count 2), then closing the outer one writes 1, 2 (First 2,
        // Count 2).
        v.R.First = static_cast<std::uint32_t>(D.FMembers.size());
        v.R.Count = static_cast<std::uint32_t>(Pending.size() - f.PendingStart);
        D.FMembers.insert(D.FMembers.end(), Pending.begin() + static_cast<long>(f.PendingStart),
                          Pending.end());
        Pending.resize(f.PendingStart);
        return true;
    }

    bool start_object(std::size_t) { return Start(TSlot::Object); }
    bool end_object() { return End(); }
    bool start_array(std::size_t) { return Start(TSlot::Array); }
    bool end_array() { return End(); }

    // Has to come directly before the value it names: it sets Key and KeyRole, which RoleOfNext
    // and Add then use. Within a skipped container there may be no matching frame, so it returns
    // before looking at Stack.
    bool key(std::string_view k)
    {
        if (SkipDepth > 0)
            return true;
        Key = KnownKey(k);
        KeyRole = MemberRole(Stack.back().Role, Key);
        if (KeyRole == TRole::Skip)
            return true;
        if (Key == kKnownKeys) { // only when everything is kept
            if (!Spend(static_cast<std::int64_t>(k.size() + sizeof(std::string))))
                return false;
            // The first such name gets 34, the next 35, and so on. Names are not looked up in
            // FKeys, so a repeated one is stored again under a new number.
            Key = kKnownKeys + static_cast<std::uint32_t>(D.FKeys.size());
            D.FKeys.emplace_back(k);
        }
        return true;
    }
};

namespace {

// A strict JSON parser (RFC 8259, UTF-8) feeding a TJsonBuilder. It accepts and refuses exactly
// the texts nlohmann's parser does and reports the same events in the same order, with the same
// number rules: a token without fraction or exponent is a signed integer when negative and an
// unsigned one otherwise, and a double (strtod) when it does not fit; no double is infinite. It
// runs several times faster, since whitespace and plain text are scanned in runs, not character by
// character.
class TJsonParser {
public:
    TJsonParser(const char* begin, const char* end, TJsonBuilder& b) : P(begin), E(end), B(b) {}

    // Works with a loop and its own list of open containers, not by recursion, so deep nesting
    // does not use up the call stack. Each pass reads one value, or opens a container and goes
    // round again for its first value. Any false from the builder ends the parse at once.
    bool Run()
    {
        if (P != E && static_cast<unsigned char>(*P) == 0xEF) { // byte order mark
            if (E - P < 3 || static_cast<unsigned char>(P[1]) != 0xBB ||
                static_cast<unsigned char>(P[2]) != 0xBF)
                return false;
            P += 3;
        }
        std::vector<bool> open; // the containers around the next value; true: object
        for (;;) {
            SkipSpace();
            if (P == E)
                return false;
            switch (*P) {
            case '{':
            case '[': {
                const bool object = *P++ == '{';
                if (!(object ? B.start_object(0) : B.start_array(0)))
                    return false;
                SkipSpace();
                // An empty container is closed here, because the loop expects a value after an
                // opening bracket. For the same reason [1,] is refused: after the comma the
                // closing bracket is taken for the start of a number.
                if (P != E && *P == (object ? '}' : ']')) {
                    ++P;
                    if (!(object ? B.end_object() : B.end_array()))
                        return false;
                    break;
                }
                // Within an object the name and colon are read before the loop goes on, here and
                // after each comma, so the top of the loop always stands before a value.
                if (object && !Key())
                    return false;
                open.push_back(object);
                continue;
            }
            case '"':
                if (!String() || !B.string(Buf))
                    return false;
                break;
            case 't':
                if (!Literal("true") || !B.boolean(true))
                    return false;
                break;
            case 'f':
                if (!Literal("false") || !B.boolean(false))
                    return false;
                break;
            case 'n':
                if (!Literal("null") || !B.null())
                    return false;
                break;
            default:
                if (!Number())
                    return false;
                break;
            }
            // After a value: the containers it closes, then a separator before the next one.
            for (;;) {
                SkipSpace();
                // The root value is complete, and only white space may follow it.
                if (open.empty())
                    return P == E;
                if (P == E)
                    return false;
                const char c = *P++;
                if (c == ',') {
                    if (open.back() && !Key())
                        return false;
                    break;
                }
                // The closing bracket must be of the same kind as the innermost open container, so
                // [1} is refused.
                if (c != (open.back() ? '}' : ']'))
                    return false;
                const bool object = open.back();
                open.pop_back();
                if (!(object ? B.end_object() : B.end_array()))
                    return false;
            }
        }
    }

private:
    const char* P;
    const char* E;
    TJsonBuilder& B;
    std::string Buf; // the last string or key, unescaped

    void SkipSpace()
    {
        // All eight bytes are equal, so the comparison does not depend on byte order. The bytes
        // are copied with memcpy because P need not be aligned, and only while eight of them are
        // left.
        constexpr std::uint64_t kEightBlanks = 0x2020202020202020u;
        while (P != E) {
            const char c = *P;
            if (c == ' ') {
                ++P;
                // Indentation comes in long runs of blanks: eight at a time.
                std::uint64_t word;
                while (E - P >= 8 && (std::memcpy(&word, P, 8), word == kEightBlanks))
                    P += 8;
            } else if (c == '\n' || c == '\r' || c == '\t') {
                ++P;
            } else {
                return;
            }
        }
    }

    // Does not look at what follows the word. In truex the x is refused afterwards, where Run
    // expects a separator, a closing bracket or the end.
    bool Literal(std::string_view word)
    {
        if (static_cast<std::size_t>(E - P) < word.size() ||
            std::memcmp(P, word.data(), word.size()) != 0)
            return false;
        P += word.size();
        return true;
    }

    // A member name and its colon.
    bool Key()
    {
        SkipSpace();
        if (P == E || *P != '"' || !String() || !B.key(Buf))
            return false;
        SkipSpace();
        if (P == E || *P != ':')
            return false;
        ++P;
        return true;
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // Reads exactly four hexadecimal digits in either case and moves P past them. After a failure
    // P may stand in the middle, which does not matter since the whole parse ends.
    bool Hex4(unsigned& value)
    {
        if (E - P < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *P++;
            unsigned d;
            if (c >= '0' && c <= '9')
                d = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
            value = value << 4 | d;
        }
        return true;
    }

    void AppendUtf8(unsigned cp)
    {
        if (cp < 0x80) {
            Buf += static_cast<char>(cp);
        } else if (cp < 0x800) {
            Buf += static_cast<char>(0xC0 | cp >> 6);
            Buf += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            Buf += static_cast<char>(0xE0 | cp >> 12);
            Buf += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            Buf += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            Buf += static_cast<char>(0xF0 | cp >> 18);
            Buf += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            Buf += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            Buf += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // At the opening quote; leaves the text in Buf.
    bool String()
    {
        ++P;
        Buf.clear();
        for (;;) {
            // Plain ASCII is collected as a run and appended in one go. The run ends at whatever
            // needs a decision: quote, backslash, control character or a byte of a longer UTF-8
            // sequence.
            const char* run = P;
            while (P != E) {
                const auto c = static_cast<unsigned char>(*P);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
                    break;
                ++P;
            }
            Buf.append(run, P);
            if (P == E)
                return false;
            const auto c = static_cast<unsigned char>(*P);
            if (c == '"') {
                ++P;
                return true;
            }
            if (c < 0x20) // control characters must be escaped
                return false;
            if (c == '\\') {
                if (++P == E)
                    return false;
                switch (*P++) {
                case '"': Buf += '"'; break;
                case '\\': Buf += '\\'; break;
                case '/': Buf += '/'; break;
                case 'b': Buf += '\b'; break;
                case 'f': Buf += '\f'; break;
                case 'n': Buf += '\n'; break;
                case 'r': Buf += '\r'; break;
                case 't': Buf += '\t'; break;
                case 'u': {
                    unsigned cp;
                    if (!Hex4(cp))
                        return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) { // must pair with a low surrogate
                        unsigned low;
                        if (E - P < 2 || P[0] != '\\' || P[1] != 'u')
                            return false;
                        P += 2;
                        if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                        // Each half contributes ten bits. D83D and DE00 give 0x10000 + (0x3D <<
                        // 10) + 0x200 = 0x1F600; the largest pair gives 0x10FFFF.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return false;
                    }
                    AppendUtf8(cp);
                    break;
                }
                default: return false;
                }
                continue;
            }
            // A UTF-8 sequence: no overlong forms, no surrogates, nothing above U+10FFFF.
            int follow = 3;
            // Range allowed for the second byte; later ones may be anything from 80 to BF. The
            // first byte narrows it: after E0 it starts at A0 (no overlong form), after ED it ends
            // at 9F (no surrogate), after F0 it starts at 90, and after F4 it ends at 8F (nothing
            // above U+10FFFF).
            unsigned char low = 0x80, high = 0xBF;
            if (c >= 0xC2 && c <= 0xDF)
                follow = 1;
            else if (c == 0xE0)
                follow = 2, low = 0xA0;
            else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
                follow = 2;
            else if (c == 0xED)
                follow = 2, high = 0x9F;
            else if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
            else if (c < 0xF1 || c > 0xF3)
                return false;
            // The first byte and all following ones must lie within the text before P[i] is read.
            if (E - P <= follow)
                return false;
            for (int i = 1; i <= follow; ++i) {
                const auto f = static_cast<unsigned char>(P[i]);
                if (f < (i == 1 ? low : 0x80) || f > (i == 1 ? high : 0xBF))
                    return false;
            }
            Buf.append(P, P + follow + 1);
            P += follow + 1;
        }
    }

    // First finds the end of the token by the JSON grammar and only then converts it. It also
    // receives every character that starts no other value, and refuses it for want of a digit.
    bool Number()
    {
        const char* start = P;
        const bool negative = *P == '-';
        if (negative)
            ++P;
        if (P == E || !IsDigit(*P))
            return false;
        // Nothing is read after a leading zero, so in 01 the value 0 ends there and Run refuses
        // the 1.
        if (*P++ != '0')
            while (P != E && IsDigit(*P))
                ++P;
        const char* digitsEnd = P;
        bool isFloat = false;
        if (P != E && *P == '.') {
            ++P;
            if (P == E || !IsDigit(*P))
                return false;
            while (P != E && IsDigit(*P))
                ++P;
            isFloat = true;
        }
        if (P != E && (*P == 'e' || *P == 'E')) {
            ++P;
            if (P != E && (*P == '+' || *P == '-'))
                ++P;
            if (P == E || !IsDigit(*P))
                return false;
            while (P != E && IsDigit(*P))
                ++P;
            isFloat = true;
        }
        if (!isFloat) {
            constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
            std::uint64_t value = 0;
            bool overflow = false;
            for (const char* d = start + (negative ? 1 : 0); d != digitsEnd && !overflow; ++d) {
                const auto digit = static_cast<unsigned>(*d - '0');
                // Tests before multiplying whether value * 10 + digit would exceed the maximum.
                // With 1844674407370955161 so far, the digit 5 still fits and gives exactly
                // 18446744073709551615, while a 6 overflows. After an overflow value is not used
                // again.
                overflow = value > (kMax - digit) / 10;
                value = value * 10 + digit;
            }
            constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63; // of INT64_MIN
            if (!overflow && !negative)
                return B.number_unsigned(value);
            // Only negative numbers get here without overflow. The magnitude 2^63 has no positive
            // counterpart in a signed 64-bit integer, so it cannot be converted and negated like
            // the others. -9223372036854775809 is one too far and goes on as a double.
            if (!overflow && value <= kMinMagnitude)
                return B.number_integer(value == kMinMagnitude
                                            ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(value));
        }
        // As strtod reads it in the C locale; underflow gives the nearest value, while a number
        // too large for a double is refused.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
        // The copy gives strtod_l a terminated string that ends with the token. Using a member
        // lets later numbers reuse its memory.
        NumberText.assign(start, P);
        const double value = strtod_l(NumberText.c_str(), nullptr, cLocale);
        // 1e400 becomes infinite and ends the parse without a Failure in the builder, so Parse
        // reports it as Invalid.
        return std::isfinite(value) && B.number_float(value);
    }

    std::string NumberText;
};

} // namespace

// Replaces whatever the document held, so views and texts taken from it earlier must not be used
// any more. On any result but Ok the document is left empty.
TJsonDoc::TResult TJsonDoc::Parse(const QByteArray& text, TShape shape)
{
    FValues.clear();
    FMembers.clear();
    FText.clear();
    FKeys.clear();
    TRole root = TRole::Any;
    switch (shape) {
    case TShape::Everything: root = TRole::Any; break;
    case TShape::SiteFile: root = TRole::SiteRoot; break;
    case TShape::TypesFile: root = TRole::TypesRoot; break;
    case TShape::V1File: root = TRole::V1Root; break;
    }
    // The budget grows with the length of the text, and the fixed allowance leaves room for short
    // ones.
    TJsonBuilder b(*this, root, kMaxCostFactor * text.size() + kCostAllowance);
    bool ok = false;
    try {
        ok = TJsonParser(text.constData(), text.constData() + text.size(), b).Run();
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the text, so it goes on to the caller. Any
        // other standard exception is reported as Invalid.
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
    FValues.shrink_to_fit();
    FMembers.shrink_to_fit();
    FText.shrink_to_fit();
    // A limit the builder ran into takes precedence; otherwise the text was refused by the parser.
    return b.Failure == TResult::Ok ? TResult::Invalid : b.Failure;
}

namespace {

// Replays a value tree as the events the parser would send, so both ways of building a document
// share the builder's rules. Each name must be sent just before its value. It calls itself once
// per level of nesting.
void Convert(const TJson& j, TJsonBuilder& b)
{
    switch (j.type()) {
    case nlohmann::json::value_t::object:
        b.start_object(j.size());
        for (auto it = j.begin(); it != j.end(); ++it) {
            b.key(it.key());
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
        b.string(j.get_ref<const std::string&>());
        break;
    }
    case nlohmann::json::value_t::boolean: b.boolean(j.get<bool>()); break;
    case nlohmann::json::value_t::number_integer: b.number_integer(j.get<std::int64_t>()); break;
    case nlohmann::json::value_t::number_unsigned: b.number_unsigned(j.get<std::uint64_t>()); break;
    case nlohmann::json::value_t::number_float: b.number_float(j.get<double>()); break;
    // Null ends up here, and so do the kinds that JSON text cannot express, such as binary values.
    default: b.null(); break;
    }
}

} // namespace

TJsonDoc TJsonDoc::FromJson(const TJson& j)
{
    TJsonDoc d;
    // The role Any keeps every member, whatever its name, and the budget is far beyond what a tree
    // in memory would cost.
    TJsonBuilder b(d, TRole::Any, std::numeric_limits<std::int64_t>::max() / 2);
    Convert(j, b);
    return d;
}

// Reverses the numbering made by the builder: below 34 the name comes from kKeys, and 34 stands
// for FKeys[0]. The view into FKeys lasts only as long as the document keeps its names.
std::string_view TJsonDoc::KeyName(std::uint32_t key) const
{
    return key < kKnownKeys ? kKeys[key] : std::string_view(FKeys[key - kKnownKeys]);
}

// Counts the memory reserved, not just the part in use, and so differs from the running total the
// builder checks against its budget.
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

// This and the other accessors read the document without testing FDoc, so they need a view that
// refers to a value. Only Member accepts one without a document.
bool TJsonView::IsNull() const
{
    return V.Kind == TJsonDoc::TKind::Null;
}
bool TJsonView::IsBool() const
{
    return V.Kind == TJsonDoc::TKind::True || V.Kind == TJsonDoc::TKind::False;
}
bool TJsonView::IsString() const
{
    return V.Kind == TJsonDoc::TKind::String;
}
bool TJsonView::IsNumber() const
{
    return IsInteger() || IsUnsigned() || IsFloat();
}
bool TJsonView::IsInteger() const
{
    return V.Kind == TJsonDoc::TKind::Int;
}
bool TJsonView::IsUnsigned() const
{
    return V.Kind == TJsonDoc::TKind::UInt;
}
bool TJsonView::IsFloat() const
{
    return V.Kind == TJsonDoc::TKind::Float;
}
bool TJsonView::IsObject() const
{
    return V.Kind == TJsonDoc::TKind::Object;
}
bool TJsonView::IsArray() const
{
    return V.Kind == TJsonDoc::TKind::Array;
}
// False for every value other than true, so IsBool has to tell a real false from another kind of
// value.
bool TJsonView::Bool() const
{
    return V.Kind == TJsonDoc::TKind::True;
}
// Meaningful only when IsInteger holds. In parsed text that means a number with a minus sign: 5 is
// stored as unsigned and -5 as signed, so a caller who wants any whole number must ask for both
// kinds.
std::int64_t TJsonView::Int() const
{
    return V.I;
}
std::uint64_t TJsonView::UInt() const
{
    return V.U;
}

// Whole numbers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992. Anything
// that is no number gives 0.
double TJsonView::Number() const
{
    switch (V.Kind) {
    case TJsonDoc::TKind::Int: return static_cast<double>(V.I);
    case TJsonDoc::TKind::UInt: return static_cast<double>(V.U);
    case TJsonDoc::TKind::Float: return V.D;
    default: return 0;
    }
}

// Points into the document's own text and is not a copy, so it must not outlive the document or
// its next Parse.
std::string_view TJsonView::Text() const
{
    if (V.Kind != TJsonDoc::TKind::String)
        return {};
    return std::string_view(FDoc->FText).substr(V.R.First, V.R.Count);
}

// Only single values other than strings have a text here; strings, objects and arrays give an
// empty one. The number text comes from nlohmann's dump, which writes the double 1 as 1.0.
std::string TJsonView::Dump() const
{
    switch (V.Kind) {
    case TJsonDoc::TKind::Null: return "null";
    case TJsonDoc::TKind::True: return "true";
    case TJsonDoc::TKind::False: return "false";
    case TJsonDoc::TKind::Int: return TJson(V.I).dump();
    case TJsonDoc::TKind::UInt: return TJson(V.U).dump();
    case TJsonDoc::TKind::Float: return TJson(V.D).dump();
    default: return std::string();
    }
}

std::uint32_t TJsonView::Count() const
{
    return (IsObject() || IsArray()) ? V.R.Count : 0;
}

// The index is not checked, so i must be below Count(). It counts kept children only, and on an
// object it gives the member values in their order in the text.
TJsonView TJsonView::Element(std::uint32_t i) const
{
    return TJsonView(FDoc, FDoc->FMembers[V.R.First + i].Value);
}

TJsonView TJsonView::Member(std::string_view name) const
{
    if (!FDoc || !IsObject())
        return {};
    // Names the readers know are stored as their index: compared as numbers.
    const std::uint32_t key = KnownKey(name);
    const TJsonDoc::TMember* first = FDoc->FMembers.data() + V.R.First;
    // Searches from the end, so the last of several members with the same name wins:
    // {"id":1,"id":2} gives 2. With no members the loop ends at once.
    for (const TJsonDoc::TMember* m = first + V.R.Count; m != first;) {
        --m;
        // A known name can only be stored under its index, so comparing numbers is enough. For
        // other names the text decides, and members with known keys are passed over without
        // comparing it.
        if (key < kKnownKeys ? m->Key == key
                             : m->Key >= kKnownKeys && FDoc->KeyName(m->Key) == name)
            return TJsonView(FDoc, m->Value);
    }
    return {};
}

#undef V
