// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <string_view>

// The seam between the model objects and their stored form. Each object writes its members to a
// TJsonOut and reads them from a TJsonIn; the storage library implements both for JSON text and
// trees, so the model never sees a file format.

// A member name.
using TJsonKey = std::string_view;

// Where the model objects write their JSON form to: a stream of members and elements in the
// order they are written. Key names the member inside an object; inside an array it is ignored.
// One writing function per object serves every form it is written to, so they cannot differ in
// their members.
class TJsonOut {
public:
    virtual ~TJsonOut() = default;
    virtual void String(TJsonKey key, QStringView value) = 0;
    virtual void Int(TJsonKey key, std::int64_t value) = 0;
    virtual void Float(TJsonKey key, double value) = 0;
    virtual void Bool(TJsonKey key, bool value) = 0;
    virtual void BeginObject(TJsonKey key) = 0;
    virtual void EndObject() = 0;
    virtual void BeginArray(TJsonKey key) = 0;
    virtual void EndArray() = 0;
};

class TJsonIn;
using TJsonInVisit = std::function<void(const TJsonIn&)>;

// One object of the stored form, as the model objects read it. Every member is optional; the
// reading rules are those of the document readers: a member that is absent, or not of a type its
// rule reads, gives the default.
class TJsonIn {
public:
    virtual ~TJsonIn() = default;
    // Present and not null.
    virtual bool Has(TJsonKey key) const = 0;
    // Null gives Def; a string its text; a number, true or false its JSON text; else "".
    virtual QString String(TJsonKey key, const QString& def = QString()) const = 0;
    // A number must be a whole number in the signed 32-bit range, otherwise TConversionError
    // (naming the member); any other value is read as decimal text, Def when it is none.
    virtual int Int(TJsonKey key, int def) const = 0;
    // A number gives its value; any other value is read as text with "." as decimal separator;
    // Def when it is no finite number.
    virtual double Float(TJsonKey key, double def) const = 0;
    // Sets Value only when the member is true or false.
    virtual void Bool(TJsonKey key, bool& value) const = 0;
    // Calls F with the member when it is an object; false when it is none.
    virtual bool Object(TJsonKey key, const TJsonInVisit& f) const = 0;
    // Calls F with each element of the member that is an object, in order, when it is an array.
    virtual void Objects(TJsonKey key, const TJsonInVisit& f) const = 0;
};
