// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/fieldtree.h"

#include "model/errors.h"

#include <QLocale>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using TKind = TFieldTree::TValue::TKind;

// Holds in memory what a model object writes through TJsonOut and gives it back through TJsonIn.
// Put stores each value in the innermost open container; FOpen is the path of open containers from
// the root down. Read wraps the finished root in a TFieldIn, which wraps nested objects in further
// ones for the callbacks. Begin and End calls must pair up, because Read does nothing while a
// container is still open.
TFieldTree::TFieldTree() = default;

TFieldTree::~TFieldTree() = default;

TFieldTree::TValue& TFieldTree::Put(TJsonKey key, TValue::TKind kind)
{
    TValue* v = nullptr;
    // With nothing open the value becomes the root, and whatever tree was written before is
    // discarded.
    if (FOpen.empty()) {
        FRoot = TValue();
        FWritten = true;
        v = &FRoot;
    } else {
        TValue& parent = *FOpen.back();
        const bool member = parent.Kind == TKind::Object;
        // A member written again replaces the earlier one, as in a document.
        if (member)
            for (TValue& m : parent.Items)
                if (m.Key == key) {
                    // Resets the whole value, so no items or text of the earlier one remain. Its
                    // Key is cleared too and set again below; its place among the members is kept.
                    m = TValue();
                    v = &m;
                    break;
                }
        // Growing Items can move the siblings in memory, but those are closed already. FOpen
        // points only at the parent and its ancestors, which stay where they are.
        if (!v)
            v = &parent.Items.emplace_back();
        if (member)
            v->Key = std::string(key);
    }
    v->Kind = kind;
    return *v;
}

void TFieldTree::String(TJsonKey key, QStringView value)
{
    Put(key, TKind::String).S = value.toString();
}

void TFieldTree::Int(TJsonKey key, std::int64_t value)
{
    Put(key, TKind::Int).I = value;
}

void TFieldTree::Float(TJsonKey key, double value)
{
    Put(key, TKind::Float).D = value;
}

void TFieldTree::Bool(TJsonKey key, bool value)
{
    Put(key, TKind::Bool).B = value;
}

void TFieldTree::BeginObject(TJsonKey key)
{
    FOpen.push_back(&Put(key, TKind::Object));
}

void TFieldTree::EndObject()
{
    // Needs an open container: popping an empty FOpen is undefined behaviour.
    FOpen.pop_back();
}

void TFieldTree::BeginArray(TJsonKey key)
{
    FOpen.push_back(&Put(key, TKind::Array));
}

void TFieldTree::EndArray()
{
    FOpen.pop_back();
}

namespace {

// An object of the tree by the reading rules of TJsonIn.
class TFieldIn final : public TJsonIn {
public:
    explicit TFieldIn(const TFieldTree::TValue& v) : FValue(v) {}

    bool Has(TJsonKey key) const override
    {
        const auto* v = Member(key);
        return v && v->Kind != TKind::Null;
    }

    QString String(TJsonKey key, const QString& def) const override
    {
        const auto* v = Member(key);
        if (!v || v->Kind == TKind::Null)
            return def;
        switch (v->Kind) {
        case TKind::String: return v->S;
        case TKind::Int: return QString::number(v->I);
        // Gives the fewest digits that read back as the same double, so 0.1 becomes "0.1".
        case TKind::Float: return QString::number(v->D, 'g', QLocale::FloatingPointShortest);
        case TKind::Bool: return v->B ? u"true"_s : u"false"_s;
        // Objects and arrays end up here and give an empty text, not def.
        default: return QString();
        }
    }

    int Int(TJsonKey key, int def) const override
    {
        const auto* v = Member(key);
        if (!v)
            return def;
        if (v->Kind == TKind::Int || v->Kind == TKind::Float) {
            // A value written with Float is refused even when it is whole, such as 3.0; a value
            // written with Int is refused outside the int range, such as 2147483648.
            if (v->Kind == TKind::Float || v->I < std::numeric_limits<int>::min() ||
                v->I > std::numeric_limits<int>::max())
                throw TConversionError(
                    u"\"%1\" ist kein gültiger ganzzahliger Wert für \"%2\"."_s.arg(
                        String(key, QString()),
                        QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))));
            return static_cast<int>(v->I);
        }
        bool ok = false;
        // Text " 12 " gives 12. "12.5", true, null and containers do not parse and give def.
        const int i = String(key, QString()).trimmed().toInt(&ok, 10);
        return ok ? i : def;
    }

    double Float(TJsonKey key, double def) const override
    {
        const auto* v = Member(key);
        if (!v)
            return def;
        double d = 0;
        if (v->Kind == TKind::Int) {
            d = static_cast<double>(v->I);
        } else if (v->Kind == TKind::Float) {
            d = v->D;
        } else {
            bool ok = false;
            d = QLocale::c().toDouble(String(key, QString()).trimmed(), &ok);
            if (!ok)
                return def;
        }
        // Infinity and NaN cannot be used as values, so they count as unreadable.
        return std::isfinite(d) ? d : def;
    }

    void Bool(TJsonKey key, bool& value) const override
    {
        if (const auto* v = Member(key); v && v->Kind == TKind::Bool)
            value = v->B;
    }

    bool Object(TJsonKey key, const TJsonInVisit& f) const override
    {
        const auto* v = Member(key);
        if (!v || v->Kind != TKind::Object)
            return false;
        // The reader is a temporary that refers into the tree, so f must not keep it beyond the
        // call.
        f(TFieldIn(*v));
        return true;
    }

    void Objects(TJsonKey key, const TJsonInVisit& f) const override
    {
        const auto* v = Member(key);
        if (!v || v->Kind != TKind::Array)
            return;
        for (const auto& e : v->Items)
            if (e.Kind == TKind::Object)
                f(TFieldIn(e));
    }

private:
    const TFieldTree::TValue* Member(TJsonKey key) const
    {
        if (FValue.Kind != TKind::Object)
            return nullptr;
        // Put replaces a member that is written twice, so the first match is the only one.
        for (const auto& m : FValue.Items)
            if (m.Key == key)
                return &m;
        return nullptr;
    }

    // Refers to the tree without owning it: the tree must outlive the reader and must not be
    // written to during a read.
    const TFieldTree::TValue& FValue;
};

} // namespace

void TFieldTree::Read(const TJsonInVisit& f) const
{
    if (FWritten && FOpen.empty() && FRoot.Kind == TKind::Object)
        f(TFieldIn(FRoot));
}
