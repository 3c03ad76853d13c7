// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/typelibraryfile.h"

#include "model/errors.h"
#include "storage/jsonio.h"
#include "storage/safefile.h"
#include "storage/zipfile.h"

#include <QFileInfo>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

// Loads and saves a library of device types as a zip container: "types.json" describes the types,
// and each image is an entry of its own that the description names. ReadTypes and WriteTypes
// convert between the list and the JSON array and move the images along with it. Loading collects
// the types in a separate list and fills the library only once the whole file has been read, so an
// error leaves the library empty and not half filled.
void ReadTypes(TZipReader& zip, const TJsonView& arr, std::vector<TDeviceTypePtr>& list)
{
    for (std::uint32_t i = 0; i < arr.Count(); ++i) {
        const TJsonView e = arr.Element(i);
        if (!e.IsObject())
            continue;
        auto t = std::make_unique<TDeviceType>();
        FromJSON(*t, e);
        const QString image = JsonString(e, "image");
        // A type whose image entry is missing is still loaded, just without a picture.
        if (!image.isEmpty() && zip.HasEntry(image))
            t->SetImage(zip.ReadEntry(image), EntryExtension(image));
        list.push_back(std::move(t));
    }
}

// Without a zip the array still names the images but their bytes go nowhere, so the text is the
// same either way.
void WriteTypes(TZipWriter* zip, const std::vector<TDeviceType*>& types, TJson& arr)
{
    for (const TDeviceType* t : types) {
        TJson o = ToJSON(*t);
        if (t->HasImage()) {
            o["image"] = t->ImageFileName().toStdString();
            if (zip)
                zip->AddStored(t->ImageFileName(), t->ImageData);
        }
        arr.push_back(std::move(o));
    }
}

void LoadFromFile(TTypeLibrary& library, const QString& fileName)
{
    // Cleared before the check, so a file that does not exist gives an empty library and no error.
    library.Clear();
    if (!QFileInfo(fileName).isFile())
        return;
    const QString name = QFileInfo(fileName).fileName();
    const QString invalid = u"\"%1\" ist keine gültige Gerätetyp-Datei."_s.arg(name);
    // A container without readable types is reported, not taken for an empty library: the
    // caller must not write a new library over a file that may still be recovered.
    const auto damaged = [&name](const QString& what) {
        return TError(
            u"\"%1\" ist beschädigt: Die Gerätetypen darin (\"types.json\") %2."_s.arg(name, what));
    };
    std::vector<TDeviceTypePtr> read;
    try {
        TZipReader zip(fileName);
        if (!zip.HasEntry(u"types.json"_s))
            throw damaged(u"fehlen"_s);
        // Text that is no document, or one too deep or too large to be real, is damaged too.
        TJsonDoc doc;
        // Stays invalid when parsing fails, so the one check below covers unreadable text as well
        // as a missing list.
        TJsonView types;
        if (doc.Parse(zip.ReadEntry(u"types.json"_s), TJsonDoc::TShape::TypesFile) ==
            TJsonDoc::TResult::Ok)
            types = JsonArray(doc.Root(), "types");
        if (!types.IsValid())
            throw damaged(u"können nicht gelesen werden"_s);
        ReadTypes(zip, types, read);
    } catch (const TZipFormatError&) {
        throw TError(invalid);
    } catch (const TError&) {
        // Lets the precise messages from above through; otherwise the last handler would replace
        // them with the general one.
        throw;
    } catch (const std::bad_alloc&) {
        throw TError(u"Nicht genügend Arbeitsspeicher."_s);
    } catch (...) {
        throw TError(invalid);
    }
    // If an id occurs twice, the first type with it is kept and later ones are dropped.
    for (auto& t : read)
        if (!library.Find(t->Id))
            library.Add(std::move(t));
    library.Sort();
    library.Modified = false;
}

namespace {

TJson BuildTypesDocument(const std::vector<TDeviceTypePtr>& items, TZipWriter* zip)
{
    TJson doc = TJson::object();
    doc["format"] = "Lanivo-Types";
    doc["version"] = 1;
    doc["types"] = TJson::array();
    // Plain pointers for WriteTypes; the library keeps ownership.
    std::vector<TDeviceType*> types;
    for (const auto& t : items)
        types.push_back(t.get());
    WriteTypes(zip, types, doc["types"]);
    return doc;
}

} // namespace

QByteArray TypesDocument(const TTypeLibrary& library)
{
    return FormatJson(BuildTypesDocument(library.Items(), nullptr));
}

void SaveToFile(TTypeLibrary& library, const QString& fileName)
{
    TZipWriter zip;
    // Also puts the images into the zip, so it has to run before Finish.
    const TJson doc = BuildTypesDocument(library.Items(), &zip);
    zip.AddDeflated(u"types.json"_s, FormatJson(doc));
    WriteFileAtomically(fileName, zip.Finish());
    // Reached only if writing threw nothing; after an error the library still counts as modified.
    library.Modified = false;
}
