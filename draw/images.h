// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/devicetype.h"
#include "model/node.h"
#include "model/rack.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The decoded picture a device type or a floor keeps in its cache slot until its bytes change.
// A null Image means the bytes did not decode: the picture is then drawn as absent and not
// decoded again. Created only by the functions below.
class TDecodedImage : public TImageCacheBase {
public:
    QImage Image;       // premultiplied ARGB, at most the decode limit on its longer side
    QSize OriginalSize; // pixel size of the stored picture itself
};

// Longest side kept in memory for drawing. The loaders never store larger pictures (front images
// 3000 px, plans 6000 px); larger ones from elsewhere are decoded directly at this size.
constexpr int kTypeImageDecodeMax = 3000;
constexpr int kPlanDecodeMax = 6000;

// The decoded front picture of T, or nullptr (no type, no picture, or bytes that do not decode).
// The image stays owned by T.
const QImage* DeviceTypeBitmap(TDeviceType* t);
// DeviceTypeBitmap of P's device type; nullptr when P has none in the library.
const QImage* PanelBitmap(const TPatchPanel* p);
// The decoded plan of F, or nullptr.
const QImage* PlanBitmap(TFloor* f);
// Pixel size of the stored picture (before scaling for display); empty when there is none.
QSize DeviceTypeImageSize(TDeviceType* t);
QSize PlanImageSize(TFloor* f);
// How many times the cache functions above have decoded stored bytes (for tests).
int ImageDecodeCount();

struct TDecodeResult {
    QImage Image;       // null on failure
    QSize OriginalSize; // size the bytes describe; empty when unknown
    QString Error;      // German reason when decoding failed
};

// The Qt format name ("png", "jpeg", "bmp", "gif", "tiff", "webp") that the leading bytes of
// Data announce; empty for anything else, which is then never handed to a codec.
QByteArray SniffImageFormat(const QByteArray& data);

// Decodes image bytes, recognising the format by content, not by name. With MaxSide > 0 a larger
// picture is decoded straight to Round(w·k) × Round(h·k), k = MaxSide / longer side, so huge
// pictures never need their full size in memory where the codec can scale while reading.
TDecodeResult DecodeImage(const QByteArray& data, int maxSide);

// Larger picture files are refused by LoadImageFile before they are read.
constexpr qint64 kMaxImageFileBytes = 256LL << 20;

// Reads an image file chosen by the user for storing with SetImage/SetPlan. Returns "" on
// success, otherwise the German message to show; Data and Ext must then not be stored. Pictures
// larger than MaxSide, and formats other than PNG, JPEG and BMP, are stored re-encoded as PNG.
// Files over kMaxImageFileBytes give a message without being read. Raises TError when the
// file cannot be opened or read.
QString LoadImageFile(const QString& fileName, int maxSide, QByteArray& data, QString& ext);
