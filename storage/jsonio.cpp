// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/jsonio.h"

#include "model/errors.h"
#include "storage/jsonwrite.h"

#include <QLocale>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Reads typed members out of JSON with a default for what is missing, and converts between JSON
// text, value trees and model objects. The rules for scalars live in the TJsonView overloads;
// their TJson counterparts convert the object to a TJsonDoc and call them. TJsonViewIn offers the
// same readers to the model's FromJSON methods, while ToJSON has an object write itself into a
// TJsonTree. Most readers answer an unsuitable value without an exception, but JsonInt throws for
// a number that does not fit an int or is stored as a float.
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

// Must not return: JsonInt relies on it to keep an out-of-range value from reaching the cast that
// follows.
[[noreturn]] void NotAWholeNumber(const std::string& text, std::string_view name)
{
    throw TConversionError(u"\"%1\" ist kein gültiger ganzzahliger Wert für \"%2\"."_s.arg(
        FromStd(text), QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))));
}

} // namespace

QString JsonString(const TJsonView& o, std::string_view name, const QString& def)
{
    const TJsonView v = o.Member(name);
    if (!v.IsValid() || v.IsNull())
        return def;
    if (v.IsString()) {
        const std::string_view t = v.Text();
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    }
    // Numbers and booleans are taken as their JSON text: 12 gives "12", true gives "true".
    if (v.IsNumber() || v.IsBool())
        return FromStd(v.Dump());
    // An object or array gives an empty text, not the default, which stands only for an absent or
    // null member.
    return QString();
}

int JsonInt(const TJsonView& o, std::string_view name, int def)
{
    const TJsonView v = o.Member(name);
    if (!v.IsValid())
        return def;
    if (v.IsUnsigned()) {
        const std::uint64_t u = v.UInt();
        // The range is checked at 64 bits before the cast: 3000000000 throws instead of wrapping
        // to a negative number.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            NotAWholeNumber(v.Dump(), name);
        return static_cast<int>(u);
    }
    if (v.IsInteger()) {
        const std::int64_t i = v.Int();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            NotAWholeNumber(v.Dump(), name);
        return static_cast<int>(i);
    }
    if (v.IsFloat())
        NotAWholeNumber(v.Dump(), name);
    bool ok = false;
    // What is left is text, null and the like. " 42 " gives 42; "abc", true and digits too large
    // for an int give the default, so only real JSON numbers can throw.
    const int i = JsonString(o, name).trimmed().toInt(&ok, 10);
    return ok ? i : def;
}

double JsonFloat(const TJsonView& o, std::string_view name, double def)
{
    const TJsonView v = o.Member(name);
    if (!v.IsValid())
        return def;
    double d = 0;
    if (v.IsNumber()) {
        d = v.Number();
    } else {
        bool ok = false;
        // The C locale reads "1.5" the same way whatever the user's settings.
        d = QLocale::c().toDouble(JsonString(o, name).trimmed(), &ok);
        if (!ok)
            return def;
    }
    // Text such as "inf" or "nan" converts successfully, so it has to be caught here to keep such
    // values out of the model.
    return std::isfinite(d) ? d : def;
}

void JsonBool(const TJsonView& o, std::string_view name, bool& value)
{
    const TJsonView v = o.Member(name);
    // The caller sets the default in value beforehand; an absent member, a number or the text
    // "true" leaves it untouched.
    if (v.IsValid() && v.IsBool())
        value = v.Bool();
}

TJsonView JsonObject(const TJsonView& o, std::string_view name)
{
    const TJsonView v = o.Member(name);
    // Absence and a wrong type look the same to the caller: an invalid view, to be tested with
    // IsValid.
    return v.IsValid() && v.IsObject() ? v : TJsonView();
}

TJsonView JsonArray(const TJsonView& o, std::string_view name)
{
    const TJsonView v = o.Member(name);
    return v.IsValid() && v.IsArray() ? v : TJsonView();
}

QString JsonString(const TJson& o, const char* name, const QString& def)
{
    // Converts the whole of o on every call, so reading many members of a large object this way is
    // costly. The temporary document lives until the call returns, and the QString has its own
    // copy of the text.
    return JsonString(TJsonDoc::FromJson(o).Root(), name, def);
}

int JsonInt(const TJson& o, const char* name, int def)
{
    return JsonInt(TJsonDoc::FromJson(o).Root(), name, def);
}

double JsonFloat(const TJson& o, const char* name, double def)
{
    return JsonFloat(TJsonDoc::FromJson(o).Root(), name, def);
}

void JsonBool(const TJson& o, const char* name, bool& value)
{
    JsonBool(TJsonDoc::FromJson(o).Root(), name, value);
}

const TJson* JsonObject(const TJson& o, const char* name)
{
    const TJson* v = Member(o, name);
    // The pointer leads into o and is good only while o lives and the member stays in place.
    return v && v->is_object() ? v : nullptr;
}

const TJson* JsonArray(const TJson& o, const char* name)
{
    const TJson* v = Member(o, name);
    return v && v->is_array() ? v : nullptr;
}

// Indents by two spaces and writes characters beyond ASCII as they are, so umlauts stay readable
// in the file.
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
        // Clears what out held before, so a failed parse leaves no older document behind.
        out = TJson();
        return false;
    }
    // The last argument turns exceptions off: a syntax error yields a discarded value, which the
    // return tests.
    out = TJson::parse(text.constBegin(), text.constEnd(), nullptr, false);
    return !out.is_discarded();
}

// ---------------------------------------------------------------------------------------------
// TJsonViewIn

bool TJsonViewIn::Has(TJsonKey key) const
{
    const TJsonView v = FView.Member(key);
    // A null member counts as absent, as it does in JsonString.
    return v.IsValid() && !v.IsNull();
}

QString TJsonViewIn::String(TJsonKey key, const QString& def) const
{
    return JsonString(FView, key, def);
}

int TJsonViewIn::Int(TJsonKey key, int def) const
{
    return JsonInt(FView, key, def);
}

double TJsonViewIn::Float(TJsonKey key, double def) const
{
    return JsonFloat(FView, key, def);
}

void TJsonViewIn::Bool(TJsonKey key, bool& value) const
{
    JsonBool(FView, key, value);
}

bool TJsonViewIn::Object(TJsonKey key, const TJsonInVisit& f) const
{
    const TJsonView v = JsonObject(FView, key);
    if (!v.IsValid())
        return false;
    // The visitor runs before Object returns, and the result tells whether it ran at all.
    f(TJsonViewIn(v));
    return true;
}

void TJsonViewIn::Objects(TJsonKey key, const TJsonInVisit& f) const
{
    const TJsonView a = JsonArray(FView, key);
    if (!a.IsValid())
        return;
    for (std::uint32_t i = 0; i < a.Count(); ++i)
        if (const TJsonView e = a.Element(i); e.IsObject())
            f(TJsonViewIn(e));
}

// ---------------------------------------------------------------------------------------------
// The model objects as value trees

namespace {

// Works for any type with a WriteJson that accepts a TJsonTree; the finished tree is handed over
// to the caller.
template <class T> TJson TreeOf(const T& object)
{
    TJsonTree tree;
    object.WriteJson(tree);
    return tree.Take();
}

} // namespace

TJson ToJSON(const TDocNode& node)
{
    return TreeOf(node);
}

TJson ToJSON(const TPort& port)
{
    return TreeOf(port);
}

TJson ToJSON(const TDeviceType& type)
{
    return TreeOf(type);
}

void FromJSON(TDocNode& node, const TJsonView& o)
{
    // The wrapper is a temporary that lasts for this call, so the node has to read all it needs
    // before returning.
    node.FromJSON(TJsonViewIn(o));
}

void FromJSON(TPort& port, const TJsonView& o)
{
    port.FromJSON(TJsonViewIn(o));
}

void FromJSON(TDeviceType& type, const TJsonView& o)
{
    type.FromJSON(TJsonViewIn(o));
}

void FromJSON(TDocNode& node, const TJson& o)
{
    // A named local keeps the document alive while the node reads through the view. Root gives a
    // TJsonView, so the next call picks the overload for views and not this one again.
    const TJsonDoc doc = TJsonDoc::FromJson(o);
    FromJSON(node, doc.Root());
}

void FromJSON(TPort& port, const TJson& o)
{
    const TJsonDoc doc = TJsonDoc::FromJson(o);
    FromJSON(port, doc.Root());
}

void FromJSON(TDeviceType& type, const TJson& o)
{
    const TJsonDoc doc = TJsonDoc::FromJson(o);
    FromJSON(type, doc.Root());
}
