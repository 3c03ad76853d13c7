// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/devicetype.h"
#include "storage/json.h"

#include <QByteArray>
#include <QString>

#include <vector>

class TJsonView;
class TZipReader;
class TZipWriter;

// The type library file: a ZIP container with "types.json" and the front pictures.

// A missing file leaves the library empty; a file that is no ZIP container, or whose
// "types.json" is missing or damaged, raises a TError and leaves it empty.
void LoadFromFile(TTypeLibrary& library, const QString& fileName);
// Writes through a temporary file; the previous file stays intact when writing fails.
void SaveToFile(TTypeLibrary& library, const QString& fileName);
// The "types.json" text SaveToFile writes.
QByteArray TypesDocument(const TTypeLibrary& library);

// Reads the type objects of Arr, with their pictures from Zip, and appends them to List.
void ReadTypes(TZipReader& zip, const TJsonView& arr, std::vector<TDeviceTypePtr>& list);
// Appends the objects of Types to Arr and, when Zip is given, their pictures (stored) to Zip.
void WriteTypes(TZipWriter* zip, const std::vector<TDeviceType*>& types, TJson& arr);
