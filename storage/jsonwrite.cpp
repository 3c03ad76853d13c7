// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/jsonwrite.h"

#include <nlohmann/json.hpp>

#include <QChar>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// TJsonTree

struct TJsonTree::TOpen {
    // Name the finished value gets in its parent; ignored when the parent is an array or nothing
    // is open.
    TJsonKey Key;
    TJson Value;
};

TJsonTree::TJsonTree() = default;

TJsonTree::~TJsonTree() = default;

// Hands a finished value to the innermost open container, or to FDone when none is open. Objects
// take it by name, so a repeated name overwrites; arrays ignore the key and append.
void TJsonTree::Put(TJsonKey key, TJson&& v)
{
    if (FOpen.empty()) {
        FDone.push_back(std::move(v));
        return;
    }
    TJson& parent = FOpen.back().Value;
    if (parent.is_object())
        parent[std::string(key)] = std::move(v);
    else
        parent.push_back(std::move(v));
}

void TJsonTree::String(TJsonKey key, QStringView value)
{
    // The size is passed along with the bytes, so a NUL inside the text does not cut it short.
    const QByteArray utf8 = value.toUtf8();
    Put(key, std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
}

void TJsonTree::Int(TJsonKey key, std::int64_t value)
{
    Put(key, value);
}

void TJsonTree::Float(TJsonKey key, double value)
{
    Put(key, value);
}

void TJsonTree::Bool(TJsonKey key, bool value)
{
    Put(key, value);
}

void TJsonTree::BeginObject(TJsonKey key)
{
    FOpen.push_back({key, TJson::object()});
}

void TJsonTree::EndObject()
{
    // The container has to leave the stack before Put runs, because Put looks at FOpen.back() for
    // the parent. With the outermost one gone the stack is empty and the value lands in FDone. A
    // Begin call must have come first.
    TOpen o = std::move(FOpen.back());
    FOpen.pop_back();
    Put(o.Key, std::move(o.Value));
}

void TJsonTree::BeginArray(TJsonKey key)
{
    FOpen.push_back({key, TJson::array()});
}

void TJsonTree::EndArray()
{
    // The kind of container is already in the stored value, so closing is the same for both.
    EndObject();
}

void TJsonTree::Value(TJsonKey key, const TJson& value)
{
    Put(key, TJson(value));
}

TJson TJsonTree::Take()
{
    // Gives null when nothing has been finished; a container still open is not part of the result.
    TJson r = FDone.empty() ? TJson() : std::move(FDone.front());
    FDone.clear();
    return r;
}

// ---------------------------------------------------------------------------------------------
// TJsonText

TJsonText::TJsonText(int indent) : FIndent(indent)
{
    // FData and FCap mirror FBuf so that Room can test and hand out space inline. A resize may
    // move the bytes, so both are read again after it.
    FBuf.resize(256);
    FData = FBuf.data();
    FCap = FBuf.size();
}

char* TJsonText::Grow(qsizetype n)
{
    // Doubling keeps the number of copies low for long texts; the first operand covers a single
    // large request. With 200 bytes used of 256 and 400 wanted, the new size is 600, not 512.
    // After Take the capacity is 0 and the request alone decides.
    FBuf.resize(std::max(FLen + n, FCap * 2));
    FData = FBuf.data();
    FCap = FBuf.size();
    return FData + FLen;
}

void TJsonText::Raw(const char* s, qsizetype n)
{
    std::memcpy(Room(n), s, static_cast<size_t>(n));
    FLen += n;
}

void TJsonText::Newline(size_t depth)
{
    // One line break plus the indentation: depth 2 with an indent of 4 takes 9 bytes. Callers
    // check first that FIndent is not negative.
    const qsizetype n = 1 + static_cast<qsizetype>(depth) * FIndent;
    char* p = Room(n);
    *p = '\n';
    std::memset(p + 1, ' ', static_cast<size_t>(n - 1));
    FLen += n;
}

namespace {

// The escapes TJson writes for ASCII; 0 where a character stands for itself, 'u' for \u00XX.
constexpr std::array<char, 128> kEscape = [] {
    // Starts as all zeros. The loop marks the control characters with 'u', and the short forms
    // after it overwrite some of them, so this order matters.
    std::array<char, 128> e{};
    for (unsigned c = 0; c < 0x20; ++c)
        e[c] = 'u';
    e['\b'] = 'b';
    e['\t'] = 't';
    e['\n'] = 'n';
    e['\f'] = 'f';
    e['\r'] = 'r';
    e['"'] = '"';
    e['\\'] = '\\';
    return e;
}();

char* Escaped(char* p, unsigned c)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const char e = kEscape[c];
    *p++ = '\\';
    if (e != 'u') {
        *p++ = e;
        return p;
    }
    *p++ = 'u';
    *p++ = '0';
    *p++ = '0';
    *p++ = kHex[c >> 4];
    *p++ = kHex[c & 15];
    return p;
}

} // namespace

// Writes what must stand before a value: comma, line break and, inside an object, the member name.
// Each writing method calls it before the value's own text.
void TJsonText::Next(TJsonKey key)
{
    // The outermost value has no separator and no name.
    if (FOpen.empty())
        return;
    TOpen& open = FOpen.back();
    // The flag also tells Close whether the closing bracket needs a line of its own.
    if (open.Empty)
        open.Empty = false;
    else
        Raw(",", 1);
    if (FIndent >= 0)
        Newline(FOpen.size());
    if (!open.Object)
        return;
    // Member names are UTF-8 already, mostly the program's own ASCII words.
    const auto n = static_cast<qsizetype>(key.size());
    // Worst case of 6 bytes for each byte of the name, plus two quotes, the colon and a space.
    // FLen later grows by what was really used.
    char* const start = Room(6 * n + 4);
    char* p = start;
    *p++ = '"';
    for (const char k : key) {
        const auto c = static_cast<unsigned char>(k);
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters and pass through unchanged.
        if (c < 0x80 && kEscape[c])
            p = Escaped(p, c);
        else
            *p++ = k;
    }
    *p++ = '"';
    *p++ = ':';
    if (FIndent >= 0)
        *p++ = ' ';
    FLen += p - start;
}

void TJsonText::String(TJsonKey key, QStringView value)
{
    Next(key);
    const qsizetype n = value.size();
    // At most 6 bytes per UTF-16 unit (\u00XX); a surrogate pair gives 4 for 2.
    char* const start = Room(6 * n + 2);
    char* p = start;
    *p++ = '"';
    // The view need not end in a NUL, so the loop goes by its length.
    const char16_t* s = value.utf16();
    const char16_t* const end = s + n;
    while (s < end) {
        const char16_t c = *s++;
        if (c < 0x80) {
            if (kEscape[c])
                p = Escaped(p, c);
            else
                *p++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s)) {
            // Takes the second half of the pair as well. D83D DE00 is U+1F600 and gives the bytes
            // F0 9F 98 80.
            const char32_t u = QChar::surrogateToUcs4(c, *s++);
            *p++ = static_cast<char>(0xF0 | (u >> 18));
            *p++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // What QString::toUtf8 makes of half a pair.
            *p++ = '?';
        }
    }
    *p++ = '"';
    FLen += p - start;
}

void TJsonText::Int(TJsonKey key, std::int64_t value)
{
    Next(key);
    // The longest value, -9223372036854775808, has 20 characters, so the conversion cannot run out
    // of space.
    char* p = Room(24);
    FLen += std::to_chars(p, p + 24, value).ptr - p;
}

void TJsonText::Float(TJsonKey key, double value)
{
    Next(key);
    // JSON has no infinity or NaN; TJson's dump writes null for them too.
    if (!std::isfinite(value)) {
        Raw("null", 4);
        return;
    }
    // TJson's own shortest form, so that the text is the one its dump gives.
    char* p = Room(64);
    FLen += nlohmann::detail::to_chars(p, p + 64, value) - p;
}

void TJsonText::Bool(TJsonKey key, bool value)
{
    Next(key);
    if (value)
        Raw("true", 4);
    else
        Raw("false", 5);
}

void TJsonText::Open(bool object, char c)
{
    // Next must have run already, while the parent was still on top of the stack.
    Raw(&c, 1);
    FOpen.push_back({object, true});
}

void TJsonText::BeginObject(TJsonKey key)
{
    Next(key);
    Open(true, '{');
}

void TJsonText::Close(char c)
{
    // Read before the pop removes it. The pop then comes before Newline, so the bracket is
    // indented like the line that opened the container; an empty container stays on one line as {}
    // or [].
    const bool empty = FOpen.back().Empty;
    FOpen.pop_back();
    if (!empty && FIndent >= 0)
        Newline(FOpen.size());
    Raw(&c, 1);
}

void TJsonText::EndObject()
{
    Close('}');
}

void TJsonText::BeginArray(TJsonKey key)
{
    Next(key);
    Open(false, '[');
}

void TJsonText::EndArray()
{
    Close(']');
}

void TJsonText::Value(TJsonKey key, const TJson& value)
{
    // Containers are walked through this writer's own methods, so their indentation continues from
    // the current depth.
    if (value.is_object()) {
        BeginObject(key);
        for (auto it = value.begin(); it != value.end(); ++it)
            Value(it.key(), it.value());
        EndObject();
    } else if (value.is_array()) {
        BeginArray(key);
        for (const TJson& e : value)
            Value({}, e);
        EndArray();
    } else {
        // A single value as TJson writes it, UTF-8 that is not valid included.
        Next(key);
        const std::string s = value.dump(-1, ' ', false, TJson::error_handler_t::replace);
        Raw(s.data(), static_cast<qsizetype>(s.size()));
    }
}

QByteArray TJsonText::Take()
{
    // Cuts off the reserved but unused tail. With FCap at 0 the next write goes through Grow,
    // which sets FData again.
    FBuf.resize(FLen);
    FData = nullptr;
    FCap = FLen = 0;
    FOpen.clear();
    return std::exchange(FBuf, QByteArray());
}
