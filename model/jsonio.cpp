// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/jsonio.h"

#include "model/errors.h"

#include <QLocale>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Reads members of an nlohmann JSON tree by tolerant rules and converts between such trees and
// text. Member does the lookup for all the readers and gives nullptr both for a missing member and
// for a value that is no object, which the readers answer with their default or with nullptr. For
// values that are no JSON numbers, JsonInt and JsonFloat parse the text that JsonString gives.
const TJson* Member(const TJson& o, const char* name)
{
    if (!o.is_object())
        return nullptr;
    auto it = o.find(name);
    return it == o.end() ? nullptr : &*it;
}

QString FromStd(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

[[noreturn]] void NotAWholeNumber(const TJson& v, const char* name)
{
    // The number appears as JSON text: 2.5 in member "he" puts "2.5" and "he" into the message.
    throw TConversionError(u"\"%1\" ist kein gültiger ganzzahliger Wert für \"%2\"."_s.arg(
        FromStd(v.dump()), QString::fromUtf8(name)));
}

} // namespace

QString JsonString(const TJson& o, const char* name, const QString& def)
{
    const TJson* v = Member(o, name);
    if (!v || v->is_null())
        return def;
    if (v->is_string())
        return FromStd(v->get_ref<const std::string&>());
    if (v->is_number() || v->is_boolean())
        return FromStd(v->dump());
    return QString();
}

int JsonInt(const TJson& o, const char* name, int def)
{
    const TJson* v = Member(o, name);
    if (!v)
        return def;
    // Must come before the signed test, which is true for unsigned values as well. Read as signed,
    // 18446744073709551615 would turn into -1 and pass the range check.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            NotAWholeNumber(*v, name);
        return static_cast<int>(u);
    }
    // From parsed text only negative numbers get here, as nlohmann stores the others as unsigned.
    if (v->is_number_integer()) {
        const auto i = v->get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            NotAWholeNumber(*v, name);
        return static_cast<int>(i);
    }
    // A fraction or exponent makes it a float for nlohmann, so even 3.0 is refused.
    if (v->is_number_float())
        NotAWholeNumber(*v, name);
    bool ok = false;
    // Read without def: null then gives an empty text, which fails to parse and leads to def, as
    // do true and containers. Text " 42 " gives 42.
    const int i = JsonString(o, name).trimmed().toInt(&ok, 10);
    return ok ? i : def;
}

double JsonFloat(const TJson& o, const char* name, double def)
{
    const TJson* v = Member(o, name);
    if (!v)
        return def;
    double d = 0;
    if (v->is_number()) {
        d = v->get<double>();
    } else {
        bool ok = false;
        d = QLocale::c().toDouble(JsonString(o, name).trimmed(), &ok);
        if (!ok)
            return def;
    }
    // Text may also parse to a value that is not finite; that counts as unreadable.
    return std::isfinite(d) ? d : def;
}

void JsonBool(const TJson& o, const char* name, bool& value)
{
    const TJson* v = Member(o, name);
    if (v && v->is_boolean())
        value = v->get<bool>();
}

const TJson* JsonObject(const TJson& o, const char* name)
{
    const TJson* v = Member(o, name);
    return v && v->is_object() ? v : nullptr;
}

const TJson* JsonArray(const TJson& o, const char* name)
{
    const TJson* v = Member(o, name);
    return v && v->is_array() ? v : nullptr;
}

QByteArray FormatJson(const TJson& doc)
{
    // Strings come from QString and are valid UTF-8; replace rather than throw, just in case.
    const std::string s = doc.dump(2, ' ', false, TJson::error_handler_t::replace);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

bool ParseJson(const QByteArray& text, TJson& out)
{
    // The parser skips a UTF-8 byte order mark by itself, but it takes a NUL byte for the end of
    // the text; valid JSON never contains one, so anything after it would be silently ignored.
    if (text.contains('\0')) {
        // Leaves null in out, so the caller does not go on with an earlier document.
        out = TJson();
        return false;
    }
    // The last argument turns exceptions off; a syntax error leaves a discarded value in out
    // instead.
    out = TJson::parse(text.constBegin(), text.constEnd(), nullptr, false);
    return !out.is_discarded();
}

QString EntryExtension(const QString& entryName)
{
    const qsizetype dot = entryName.lastIndexOf(u'.');
    // A full stop before the last slash belongs to a folder: "a.b/c" gives "", "types/x.PNG" gives
    // ".png". Without a slash the second search gives -1 and any full stop counts.
    if (dot < 0 || dot < entryName.lastIndexOf(u'/'))
        return QString();
    return LowerAZ(entryName.mid(dot));
}
