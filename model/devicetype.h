// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/rack.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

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
    // The type's JSON object (without its picture's entry name), as member Key of the open
    // object (empty: as an element or the outermost value).
    void WriteJson(TJsonOut& out, TJsonKey key = {}) const;
    void FromJSON(const TJsonIn& o);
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
    // Reading and writing the library file: storage/typelibraryfile.h.

private:
    std::vector<TDeviceTypePtr> FItems;
};

TTypeLibrary& TypeLibrary();
