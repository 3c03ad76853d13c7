// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/node.h"
#include "storage/json.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A compact read-only JSON tree for the site, library and version-1 readers. It is filled by an
// event parser that keeps only what those readers can ever look at (a shape per document kind);
// everything else is checked for syntax and dropped as it streams past. Values and members live
// in flat arrays and all text in one buffer, so a document costs about its own size instead of
// the dozens of times that a general JSON tree with one allocation per value costs.
class TJsonDoc;

// One value of a TJsonDoc; cheap to copy, valid while its document lives.
class TJsonView {
public:
    TJsonView() = default;
    TJsonView(const TJsonDoc* doc, std::uint32_t index) : FDoc(doc), FIndex(index) {}

    bool IsValid() const { return FDoc != nullptr; }
    bool IsNull() const;
    bool IsBool() const;
    bool IsString() const;
    bool IsNumber() const;
    bool IsInteger() const;  // a number token without fraction or exponent that fits int64
    bool IsUnsigned() const; // such a token above the int64 range that fits uint64
    bool IsFloat() const;    // any other number
    bool IsObject() const;
    bool IsArray() const;

    bool Bool() const;
    std::int64_t Int() const;
    std::uint64_t UInt() const;
    double Number() const; // any number as double
    std::string_view Text() const;
    // The value's JSON text for null, true, false and numbers (as nlohmann prints it).
    std::string Dump() const;

    // Elements of an array or members of an object, in document order.
    std::uint32_t Count() const;
    TJsonView Element(std::uint32_t i) const;
    // The member of that name (the last one when a name repeats); invalid when absent.
    TJsonView Member(std::string_view name) const;

private:
    const TJsonDoc* FDoc = nullptr;
    std::uint32_t FIndex = 0;
};

class TJsonDoc {
public:
    // Which members and elements the reader of a document needs; the others are not kept.
    enum class TShape { Everything, SiteFile, TypesFile, V1File };

    // Nesting deeper than this is refused. Real documents stay below 20 levels; conformance
    // suites probe 500 levels, which a document may hold 15 levels down in a member.
    static constexpr int kMaxDepth = 1024;
    // The tree, with an allowance for the model objects it becomes, may cost at most this many
    // times the text plus a fixed amount. Files as written need about twice their text, a
    // minified one up to five times; a flood of tiny nodes needs fifteen times and more.
    static constexpr std::int64_t kMaxCostFactor = 8;
    static constexpr std::int64_t kCostAllowance = 24LL << 20;

    enum class TResult { Ok, Invalid, TooDeep, TooLarge };

    // Parses UTF-8 JSON text (a byte order mark is skipped); a NUL byte makes it invalid. Only a
    // result of Ok leaves a usable tree.
    TResult Parse(const QByteArray& text, TShape shape);
    // The whole of an in-memory JSON value.
    static TJsonDoc FromJson(const TJson& j);

    TJsonView Root() const { return TJsonView(this, 0); }
    bool Empty() const { return FValues.empty(); }
    // Bytes held by the tree.
    std::int64_t Cost() const;

private:
    friend class TJsonView;
    friend struct TJsonBuilder;

    enum class TKind : std::uint8_t { Null, False, True, Int, UInt, Float, String, Object, Array };
    struct TValue {
        union {
            std::int64_t I;
            std::uint64_t U;
            double D;
            struct {
                std::uint32_t First; // text offset, or first member/element
                std::uint32_t Count; // text length, or number of members/elements
            } R;
        };
        TKind Kind;
    };
    struct TMember {
        std::uint32_t Key; // a name the readers know, or one of FKeys; unused for elements
        std::uint32_t Value;
    };
    std::string_view KeyName(std::uint32_t key) const;

    std::vector<TValue> FValues;
    std::vector<TMember> FMembers;
    std::string FText;
    std::vector<std::string> FKeys; // names outside the readers' own, kept only for Everything
};
