// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/devicetype.h"
#include "model/node.h"
#include "model/rack.h"
#include "storage/json.h"
#include "storage/jsonread.h"

#include <QByteArray>
#include <QString>

// Reading rules shared by every object of the site and library documents. A member is absent when
// O is not an object or has no member of that name.

// Null gives Def; a string its text; a number, true or false its JSON text; an object or array "".
QString JsonString(const TJson& o, const char* name, const QString& def = QString());
// A JSON number must be a whole number in the signed 32-bit range, otherwise TConversionError
// (naming the member); any other value is read as decimal text, Def when it is none.
int JsonInt(const TJson& o, const char* name, int def);
// A JSON number gives its value; any other value is read as text with "." as decimal separator,
// Def when it is no finite number.
double JsonFloat(const TJson& o, const char* name, double def);
// Sets Value only when the member is true or false.
void JsonBool(const TJson& o, const char* name, bool& value);
// The member when present and of that JSON type, otherwise nullptr.
const TJson* JsonObject(const TJson& o, const char* name);
const TJson* JsonArray(const TJson& o, const char* name);

// The same rules on a value of a compact document, as the file readers use them.
QString JsonString(const TJsonView& o, std::string_view name, const QString& def = QString());
int JsonInt(const TJsonView& o, std::string_view name, int def);
double JsonFloat(const TJsonView& o, std::string_view name, double def);
void JsonBool(const TJsonView& o, std::string_view name, bool& value);
// Invalid when absent or of another JSON type.
TJsonView JsonObject(const TJsonView& o, std::string_view name);
TJsonView JsonArray(const TJsonView& o, std::string_view name);

// An object of a compact document as the model objects read it, by the rules above.
class TJsonViewIn final : public TJsonIn {
public:
    explicit TJsonViewIn(const TJsonView& v) : FView(v) {}
    bool Has(TJsonKey key) const override;
    QString String(TJsonKey key, const QString& def = QString()) const override;
    int Int(TJsonKey key, int def) const override;
    double Float(TJsonKey key, double def) const override;
    void Bool(TJsonKey key, bool& value) const override;
    bool Object(TJsonKey key, const TJsonInVisit& f) const override;
    void Objects(TJsonKey key, const TJsonInVisit& f) const override;

private:
    TJsonView FView;
};

// The JSON form of the model objects as a value tree, and reading it back.
TJson ToJSON(const TDocNode& node);
TJson ToJSON(const TPort& port);
TJson ToJSON(const TDeviceType& type);
void FromJSON(TDocNode& node, const TJson& o);
void FromJSON(TPort& port, const TJson& o);
void FromJSON(TDeviceType& type, const TJson& o);
void FromJSON(TDocNode& node, const TJsonView& o);
void FromJSON(TPort& port, const TJsonView& o);
void FromJSON(TDeviceType& type, const TJsonView& o);

// UTF-8 text with two-blank indentation; characters outside ASCII are written as they are.
QByteArray FormatJson(const TJson& doc);
// Parses UTF-8 JSON text (a byte order mark is skipped); false when it is not valid JSON.
bool ParseJson(const QByteArray& text, TJson& out);
