// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/rack.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TZipReader;
class TZipWriter;

// A model of rack device, described once and shared by all sites through the type library.
class TDeviceType {
public:
    TDeviceType();
    ~TDeviceType();
    TDeviceType(const TDeviceType&) = delete;
    TDeviceType& operator=(const TDeviceType&) = delete;

    QString Id;
    QString Name;
    QString Manufacturer;
    QString Notes;
    TPanelKind Kind = pkCopper;
    TRackWidth Width = rw19;
    int HeightHE = 1;
    int PortCount = 24;
    QByteArray ImageData; // the complete encoded front picture; empty: none
    QString ImageExt;     // lower case, with the dot
    bool ImageWithEars = true;

    // The decoded front picture, filled on demand by the drawing code.
    TImageCacheBase* ImageCache() const { return FImageCache.get(); }
    void SetImageCache(std::unique_ptr<TImageCacheBase> c) { FImageCache = std::move(c); }

    bool HasImage() const { return !ImageData.isEmpty(); }
    void SetImage(const QByteArray& data, const QString& ext);
    void ClearImage();
    // "types/" + SafeFileName(Id) + ImageExt
    QString ImageFileName() const;
    QString DisplayText() const;
    TJson ToJSON() const;
    void FromJSON(const TJson& o);
    void FromJSON(const TJsonView& o);
    void Assign(const TDeviceType& src);

private:
    std::unique_ptr<TImageCacheBase> FImageCache;
};

using TDeviceTypePtr = std::unique_ptr<TDeviceType>;

// The device types of the data folder; one instance per program (TypeLibrary()).
class TTypeLibrary {
public:
    const std::vector<TDeviceTypePtr>& Items() const { return FItems; }
    int Count() const { return static_cast<int>(FItems.size()); }
    bool Modified = false;

    void Clear();
    TDeviceType* Find(const QString& id) const;
    // Takes ownership and appends; does not check for duplicate ids.
    TDeviceType* Add(TDeviceTypePtr t);
    void Remove(TDeviceType* t);
    // By Name, A–Z compared without case.
    void Sort();
    // A missing file leaves the library empty; a file that is no ZIP container, or whose
    // "types.json" is missing or damaged, raises a TError and leaves it empty.
    void LoadFromFile(const QString& fileName);
    // Writes through a ".tmp" file; the previous file stays intact when writing fails.
    void SaveToFile(const QString& fileName);
    // The "types.json" text SaveToFile writes.
    QByteArray TypesDocument() const;

private:
    std::vector<TDeviceTypePtr> FItems;
};

TTypeLibrary& TypeLibrary();

// Reads the type objects of Arr, with their pictures from Zip, and appends them to List.
void ReadTypes(TZipReader& zip, const TJsonView& arr, std::vector<TDeviceTypePtr>& list);
// Appends the objects of Types to Arr and, when Zip is given, their pictures (stored) to Zip.
void WriteTypes(TZipWriter* zip, const std::vector<TDeviceType*>& types, TJson& arr);
