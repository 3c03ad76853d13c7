// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/devicetype.h"
#include "model/node.h"
#include "model/rack.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <unordered_map>

// The decoded picture a device type or a floor keeps in its cache slot until its bytes change or
// until the decoded pictures together exceed their memory budget: then the least recently drawn
// are dropped and decoded again when next drawn. A null Image means the bytes did not decode: the
// picture is then drawn as absent and not decoded again. Created only by the functions below,
// which are called on the user interface thread only.
class TDecodedImage : public TImageCacheBase {
public:
    TDecodedImage() = default;
    ~TDecodedImage() override;
    TDecodedImage(const TDecodedImage&) = delete;
    TDecodedImage& operator=(const TDecodedImage&) = delete;

    QImage Image;       // premultiplied ARGB, at most the decode limit on its longer side
    QSize OriginalSize; // pixel size of the stored picture itself

private:
    friend struct TDecodedImages;
    TDeviceType* FType = nullptr; // the owner whose slot holds this image (one of the two)
    TFloor* FFloor = nullptr;
    qint64 FBytes = 0;
    TDecodedImage* FNewer = nullptr; // neighbours in the order of last use
    TDecodedImage* FOlder = nullptr;
    bool FListed = false;
};

// Memory the decoded pictures may take together; 512 MB unless set otherwise.
constexpr qint64 kDefaultDecodedImageBudget = 512LL << 20;
void SetDecodedImageBudget(qint64 bytes);
qint64 DecodedImageBudget();
// Bytes of all decoded pictures now held.
qint64 DecodedImageBytes();

// Longest side kept in memory for drawing. The loaders never store larger pictures (front images
// 3000 px, plans 6000 px); larger ones from elsewhere are decoded directly at this size.
constexpr int kTypeImageDecodeMax = 3000;
constexpr int kPlanDecodeMax = 6000;

// The decoded front picture of T, or nullptr (no type, no picture, or bytes that do not decode).
// The image stays owned by T; the pointer is valid until the next call of these functions for
// another picture (which may drop it to stay within the budget).
const QImage* DeviceTypeBitmap(TDeviceType* t);
// DeviceTypeBitmap of P's device type; nullptr when P has none in the library.
const QImage* PanelBitmap(const TPatchPanel* p);
// The decoded plan of F, or nullptr.
const QImage* PlanBitmap(TFloor* f);
// Pixel size of the stored picture (before scaling for display); empty when there is none.
QSize DeviceTypeImageSize(TDeviceType* t);
QSize PlanImageSize(TFloor* f);
// Pictures taken out of the caches for drawing pages on worker threads. The caches belong to the
// user interface thread (drawing reorders and trims them); while a snapshot is installed on a
// thread, the functions above answer on that thread from the snapshot alone, without touching
// the caches and without decoding. The images share their pixels with the caches.
class TImageSnapshot {
public:
    // Take the decoded picture of T resp. F; on the user interface thread.
    void AddType(TDeviceType* t);
    void AddFloor(TFloor* f);

    struct TEntry {
        QImage Image; // null when the bytes did not decode
        QSize OriginalSize;
    };
    // Nullptr for a picture that was not taken.
    const TEntry* Find(const void* owner) const;

private:
    std::unordered_map<const void*, TEntry> FEntries;
};

// Installs Snapshot on the current thread for the lifetime of the scope.
class TImageSnapshotScope {
public:
    explicit TImageSnapshotScope(const TImageSnapshot& snapshot);
    ~TImageSnapshotScope();
    TImageSnapshotScope(const TImageSnapshotScope&) = delete;
    TImageSnapshotScope& operator=(const TImageSnapshotScope&) = delete;

private:
    const TImageSnapshot* FPrevious;
};

// How many times the cache functions above have decoded stored bytes (for tests).
int ImageDecodeCount();

struct TDecodeResult {
    QImage Image;          // null on failure
    QSize OriginalSize;    // size the bytes describe; empty when unknown
    QString Error;         // German reason when decoding failed
    bool TooLarge = false; // too large to decode, see DecodeImage
};

// The Qt format name ("png", "jpeg", "bmp", "gif", "tiff", "webp") that the leading bytes of
// Data announce; empty for anything else, which is then never handed to a codec.
QByteArray SniffImageFormat(const QByteArray& data);

// Decodes image bytes, recognising the format by content, not by name. With MaxSide > 0 a larger
// picture is decoded straight to Round(w·k) × Round(h·k), k = MaxSide / longer side, so huge
// pictures never need their full size in memory where the codec can scale while reading.
// A picture whose header gives more than the decode limit is TooLarge, with that size in
// OriginalSize, when the codec cannot decode it scaled within the limit (it is then not decoded at
// all) or when decoding it fails.
TDecodeResult DecodeImage(const QByteArray& data, int maxSide);

// IMAGE reduced to SIZE (no larger than it) by averaging the area each target pixel covers, so
// thin lines stay as lighter lines instead of vanishing between samples. Premultiplied ARGB, or
// RGB32 when IMAGE has no alpha channel.
QImage AreaScaled(const QImage& image, QSize size);

// Memory a picture may take while it is decoded, counted as Qt's readers do at 4 bytes a pixel
// whatever the format: 1024 MB (about 268 million pixels) unless set otherwise.
constexpr int kDefaultDecodeLimitMB = 1024;
void SetDecodeLimitMB(int mbytes);
int DecodeLimitMB();

// Larger picture files are refused by LoadImageFile before they are read.
constexpr qint64 kMaxImageFileBytes = 256LL << 20;

struct TLoadedImage {
    QString Problem; // the German message; empty on success
    QByteArray Data; // what to store, as LoadImageFile gives it
    QString Ext;
    QImage Image; // the decoded picture, scaled to MaxSide, for SeedPlanCache
    QSize OriginalSize;
};
// LoadImageFile for a worker thread: errors, those LoadImageFile raises included, come back as
// Problem, and the decoded picture is kept so that it need not be decoded again.
TLoadedImage ReadImageFile(const QString& fileName, int maxSide,
                           const QString& tip = QStringLiteral(
                               "Tipp: PDF-Dateien bitte vorher als PNG oder JPG exportieren."));
// Puts a picture decoded from F's just stored plan bytes into F's cache; on the UI thread.
void SeedPlanCache(TFloor* f, const QImage& image, QSize originalSize);

// Reads an image file chosen by the user for storing with SetImage/SetPlan. Returns "" on
// success, otherwise the German message to show; Data and Ext must then not be stored. Pictures
// larger than MaxSide, and formats other than PNG, JPEG and BMP, are stored re-encoded as PNG.
// Files over kMaxImageFileBytes give a message without being read, pictures too large to decode
// one that names their size. Raises TError when the file cannot be opened or read. Tip ends the
// message of a picture that does not decode.
QString LoadImageFile(const QString& fileName, int maxSide, QByteArray& data, QString& ext,
                      const QString& tip = QStringLiteral(
                          "Tipp: PDF-Dateien bitte vorher als PNG oder JPG exportieren."));
