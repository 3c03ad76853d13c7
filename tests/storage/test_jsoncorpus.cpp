// SPDX-License-Identifier: GPL-3.0-or-later
// The readers against a public JSON conformance suite: valid text must parse, invalid text must be
// reported as damaged site data, and nothing may crash.
#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/jsonio.h"
#include "storage/safefile.h"
#include "storage/workspace.h"
#include "storage/zipfile.h"
#include "tests/common/testpaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString SuiteFolder()
{
    return CorporaPath(u"JSONTestSuite/test_parsing");
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Loads a site file whose "site.json" is Text; returns "" or the error message.
QString LoadWithSiteJson(const QString& file, const QByteArray& text)
{
    TZipWriter zip;
    zip.AddDeflated(u"site.json"_s, text);
    WriteFileAtomically(file, zip.Finish());
    try {
        TWorkspace::LoadSiteFile(file);
        return QString();
    } catch (const TError& e) {
        return e.Message();
    }
}

// Whether the compact tree holds exactly the value the reference parser made: the same JSON types
// (integer, unsigned and float tokens told apart), the same text, the same bits of every double.
::testing::AssertionResult SameValue(const TJsonView& v, const TJson& j, const std::string& at)
{
    const auto differ = [&](const char* what) {
        return ::testing::AssertionFailure() << what << " differs at " << at;
    };
    switch (j.type()) {
    case TJson::value_t::null: return v.IsNull() ? ::testing::AssertionSuccess() : differ("null");
    case TJson::value_t::boolean:
        return v.IsBool() && v.Bool() == j.get<bool>() ? ::testing::AssertionSuccess()
                                                       : differ("boolean");
    case TJson::value_t::number_integer:
        return v.IsInteger() && v.Int() == j.get<std::int64_t>() ? ::testing::AssertionSuccess()
                                                                 : differ("integer");
    case TJson::value_t::number_unsigned:
        return v.IsUnsigned() && v.UInt() == j.get<std::uint64_t>() ? ::testing::AssertionSuccess()
                                                                    : differ("unsigned");
    case TJson::value_t::number_float: {
        const double a = v.Number(), b = j.get<double>();
        return v.IsFloat() && std::memcmp(&a, &b, sizeof a) == 0 ? ::testing::AssertionSuccess()
                                                                 : differ("float");
    }
    case TJson::value_t::string:
        return v.IsString() && v.Text() == j.get_ref<const std::string&>()
                   ? ::testing::AssertionSuccess()
                   : differ("string");
    case TJson::value_t::array:
        if (!v.IsArray() || v.Count() != j.size())
            return differ("array");
        for (std::uint32_t i = 0; i < v.Count(); ++i)
            if (auto r = SameValue(v.Element(i), j[i], at + "/" + std::to_string(i)); !r)
                return r;
        return ::testing::AssertionSuccess();
    case TJson::value_t::object:
        // A repeated name counts once, with its last value, in both.
        if (!v.IsObject() || v.Count() < j.size())
            return differ("object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            const TJsonView m = v.Member(it.key());
            if (!m.IsValid())
                return differ("member");
            if (auto r = SameValue(m, it.value(), at + "/" + it.key()); !r)
                return r;
        }
        return ::testing::AssertionSuccess();
    default: return differ("kind");
    }
}

// The compact reader's parser against the reference: the same texts accepted, the same values.
void ExpectSameParse(const QByteArray& text)
{
    TJson reference;
    const bool ok = ParseJson(text, reference);
    TJsonDoc doc;
    const TJsonDoc::TResult result = doc.Parse(text, TJsonDoc::TShape::Everything);
    EXPECT_EQ(result == TJsonDoc::TResult::Ok, ok);
    if (ok && result == TJsonDoc::TResult::Ok) {
        EXPECT_TRUE(SameValue(doc.Root(), reference, ""));
    }
}

} // namespace

TEST(JsonCorpus, ConformanceSuiteThroughTheSiteReader)
{
    const QDir suite(SuiteFolder());
    if (!suite.exists())
        GTEST_SKIP() << "JSONTestSuite corpus not present (only in the team's workspace)";
    QTemporaryDir tmp;
    const QString file = QDir(tmp.path()).filePath(u"t.lvsite"_s);
    int files = 0;
    for (const QString& name : suite.entryList({u"*.json"_s}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray text = Read(suite.filePath(name));
        TJson parsed;
        const bool ok = ParseJson(text, parsed);
        if (name.startsWith(u"y_"_s)) {
            EXPECT_TRUE(ok);
        } else if (name.startsWith(u"n_"_s)) {
            EXPECT_FALSE(ok);
        }

        // As the whole document: damaged, missing site, or (never for these) a site.
        const QString message = LoadWithSiteJson(file, text);
        if (!ok) {
            EXPECT_EQ(message, u"Standortdaten sind beschädigt."_s);
        } else {
            EXPECT_TRUE(message == u"Standortdaten sind beschädigt."_s ||
                        message == u"Standortdaten fehlen."_s)
                << message.toStdString();
        }

        // As the value of members the reading rules convert: never a crash, at most a
        // conversion error for an integer member.
        if (ok && !text.startsWith("\xEF\xBB\xBF")) {
            const QByteArray site = "{\"site\":{\"name\":" + text +
                                    ",\"children\":[{\"type\":"
                                    "\"building\",\"name\":" +
                                    text +
                                    ",\"children\":[{\"type\":"
                                    "\"floor\",\"plan\":" +
                                    text + "}]}]}}";
            const QString m = LoadWithSiteJson(file, site);
            EXPECT_TRUE(m.isEmpty()) << m.toStdString();
            const QByteArray rack =
                "{\"site\":{\"children\":[{\"type\":\"building\",\"children\":[{\"type\":\"floor\","
                "\"children\":[{\"type\":\"room\",\"children\":[{\"type\":\"rack\",\"he\":" +
                text +
                ",\"children\":[{\"type\":\"panel\",\"ports\":[{\"plan\":{\"floor\":\"f\",\"x\":" +
                text + "}}]}]}]}]}]}]}}";
            const QString r = LoadWithSiteJson(file, rack);
            EXPECT_TRUE(r.isEmpty() || r.contains(u"\"he\""_s)) << r.toStdString();
        }
        ++files;
    }
    EXPECT_GT(files, 300);
    TypeLibrary().Clear();
}

TEST(JsonCorpus, CompactParserAgreesWithTheReferenceParser)
{
    const QByteArray cases[] = {
        // numbers at the edges of the integer types, signed zero, overflow and underflow
        "0",
        "-0",
        "-0.0",
        "1",
        "9223372036854775807",
        "9223372036854775808",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "123456789012345678901234567890",
        "1e400",
        "-1e400",
        "1e-400",
        "4.9e-324",
        "2.2250738585072011e-308",
        "0.1",
        "1E+2",
        "1e-2",
        "[1.5,-2.25e3]",
        "01",
        "1.",
        ".5",
        "-",
        "+1",
        "1e",
        "1e+",
        "--1",
        "0x10",
        "1 2",
        "[1,]",
        "[,1]",
        // strings: escapes, surrogates, UTF-8 boundaries, control characters
        R"("a\"\\\/\b\f\n\r\t")",
        R"("\u0000")",
        R"("\u00e4\u20AC")",
        R"("\ud83d\ude00")",
        R"("\ud83d")",
        R"("\ude00")",
        R"("\ud83dx")",
        R"("\ud83d\u0041")",
        R"("\u12G4")",
        R"("\x")",
        "\"\xC3\xA4\"",
        "\"\xC0\xAF\"",
        "\"\xE0\x9F\xBF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF0\x8F\xBF\xBF\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xF0\x9F\x98\x80\"",
        "\"\xEF\xBF\xBF\"",
        "\"\xC3\"",
        "\"\x80\"",
        "\"\xFF\"",
        "\"a\tb\"",
        "\"a\nb\"",
        "\"abc",
        // NUL bytes anywhere, byte order marks, whitespace, literals, trailing text
        QByteArray("[1]\0", 4),
        QByteArray("\"a\0b\"", 5),
        QByteArray("\0", 1),
        "\xEF\xBB\xBF{}",
        "\xEF\xBB{}",
        "\xEF",
        " \t\r\n[ 1 , { \"a\" : null } ]\n ",
        "\f[]",
        "true",
        "false",
        "null",
        "tru",
        "nul",
        "truex",
        "[true false]",
        "{} x",
        "",
        "   ",
        // objects: repeated names, empty names, missing colons or names
        R"({"a":1,"a":[2],"":3})",
        R"({"a" 1})",
        R"({1:2})",
        R"({"a":1,})",
        R"({,})",
        R"({"a":{"b":{"c":[[],{}]}}})",
        "[[[[[[[[[[]]]]]]]]]]",
        "[[[[[[[[[[]]]]]]]]]",
    };
    for (const QByteArray& text : cases) {
        SCOPED_TRACE(text.toStdString());
        ExpectSameParse(text);
    }

    const QDir suite(SuiteFolder());
    if (!suite.exists())
        GTEST_SKIP() << "JSONTestSuite corpus not present (only in the team's workspace)";
    int files = 0;
    for (const QString& name : suite.entryList({u"*.json"_s}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        ExpectSameParse(Read(suite.filePath(name)));
        ++files;
    }
    EXPECT_GT(files, 300);
}
