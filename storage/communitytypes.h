// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/devicetype.h"
#include "model/rack.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Reads the community device-type library, a public collection of YAML files, one per device
// model (device-types/<Manufacturer>/<Model>.yaml, front pictures under
// elevation-images/<Manufacturer>/<slug>.front.<png|jpg|jpeg>). Listing needs Qt Core only and
// no picture is opened, so a whole clone can be scanned on a worker thread; the picture is read
// when a definition is taken (TakeTypeDefinition in draw/typedefinitionimage.h).

enum class TDefinitionState {
    dsUsable,     // gives a device type
    dsSkipped,    // a valid definition that makes no rack device type (no units, too tall)
    dsUnreadable, // no YAML, no mapping, manufacturer, model or height missing or wrong
};
using enum TDefinitionState;

// One definition file as read.
struct TTypeDefinition {
    QString FilePath; // as found: a folder argument joined with the path below it
    TDefinitionState State = dsUnreadable;
    // German. Skipped or unreadable: why there is no type (an unreadable one names the file).
    // Usable: a remark on the type, e.g. a port count capped at 96; usually empty.
    QString Reason;
    QString Manufacturer;
    QString Model;
    QString PartNumber;
    QString Slug;
    TPanelKind Kind = pkOther;
    int HeightHE = 0;
    int PortCount = 0;         // 0 for kinds without ports
    QString ImagePath;         // the front picture found beside the library; empty: none
    bool ImageMissing = false; // the definition announces a front picture that is not there

    bool IsUsable() const { return State == dsUsable; }
    // The device type's Name and Manufacturer: the model, and the maker with the part number.
    QString TypeName() const { return Model; }
    QString TypeManufacturer() const;
};

struct TDefinitionScanOptions {
    // Where the front pictures are: an elevation-images folder or a folder holding one. Empty:
    // the elevation-images folder beside the device-types folder the definition lies in.
    QString ImagesDir;
    // Called on the scanning thread after each file with the count read and the total; returning
    // false stops the scan, which then returns the definitions read so far.
    std::function<bool(int done, int total)> Progress;
};

// The definition files of Paths: a folder is searched recursively for *.yaml and *.yml (symbolic
// links to folders are not followed), any other path is taken as it is. Each folder's files are
// sorted by path; a file reached twice is listed once.
QStringList FindDefinitionFiles(const QStringList& paths);

// Reads the files of FindDefinitionFiles (Paths), one definition per file in that order, plus one
// unreadable entry for each path that is neither a file nor a folder.
std::vector<TTypeDefinition> ScanTypeDefinitions(const QStringList& paths,
                                                 const TDefinitionScanOptions& options = {});

// Reads one definition file; never throws.
TTypeDefinition ReadTypeDefinition(const QString& file, const QString& imagesDir = QString());

// The device type of a usable definition, without its picture (19 inch; a new id). Returns
// nullptr for a definition that is not usable.
TDeviceTypePtr DeviceTypeFromDefinition(const TTypeDefinition& d);

// The type among Types with D's manufacturer and name (A–Z compared without case), or nullptr:
// a definition taken once is not taken again.
const TDeviceType* FindSameType(const std::vector<TDeviceTypePtr>& types, const TTypeDefinition& d);
