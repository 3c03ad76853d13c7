// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/jsonread.h"
#include "model/node.h"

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
QString JsonString(const TJsonView& o, const char* name, const QString& def = QString());
int JsonInt(const TJsonView& o, const char* name, int def);
double JsonFloat(const TJsonView& o, const char* name, double def);
void JsonBool(const TJsonView& o, const char* name, bool& value);
// Invalid when absent or of another JSON type.
TJsonView JsonObject(const TJsonView& o, const char* name);
TJsonView JsonArray(const TJsonView& o, const char* name);

// UTF-8 text with two-blank indentation; characters outside ASCII are written as they are.
QByteArray FormatJson(const TJson& doc);
// Parses UTF-8 JSON text (a byte order mark is skipped); false when it is not valid JSON.
bool ParseJson(const QByteArray& text, TJson& out);

// Lower-case extension with its dot taken from the last full stop after the last slash; "" if none.
QString EntryExtension(const QString& entryName);
