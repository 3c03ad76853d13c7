// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/frontview.h"
#include "draw/images.h"
#include "draw/planview.h"
#include "draw/recordcanvas.h"
#include "model/errors.h"
#include "../common/sitebuilder.h"
#include "../common/solidgif.h"
#include "tests/common/testpaths.h"
#include "tests/draw/pngfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kData = TestDataPath(u"images/");

QByteArray ReadAll(const QString& fn)
{
    QFile f(fn);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << fn.toStdString();
    return f.readAll();
}

QImage DecodeBytes(const QByteArray& bytes)
{
    QImage img;
    img.loadFromData(bytes);
    return img;
}

void WriteFile(const QString& fn, const QByteArray& bytes)
{
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ImageCacheTest : public ::testing::Test {
protected:
    void TearDown() override { TypeLibrary().Clear(); }
};

} // namespace

TEST_F(ImageCacheTest, CorruptTypePictureDecodesOnceAndIsDrawnAsAbsent)
{
    auto panel = MakePanel(24);
    auto plain = MakePanel(24);
    TDeviceType* t = AddImageType(QByteArray("\x89PNG\r\n\x1a\n not really a picture", 30));
    panel->TypeId = t->Id;

    const int before = ImageDecodeCount();
    EXPECT_EQ(DeviceTypeBitmap(t), nullptr);
    EXPECT_EQ(ImageDecodeCount(), before + 1);
    ASSERT_NE(t->ImageCache(), nullptr) << "the failure itself is cached";

    // Repainting many times never decodes again, and looks exactly like a device without image.
    TRecordCanvas withBroken, withoutImage;
    for (int i = 0; i < 5; ++i) {
        withBroken.Clear();
        DrawPanelFront(withBroken, LTRB(0, 0, 483, 44), panel.get(), false, -1);
    }
    DrawPanelFront(withoutImage, LTRB(0, 0, 483, 44), plain.get(), false, -1);
    EXPECT_EQ(ImageDecodeCount(), before + 1);
    EXPECT_TRUE(withBroken.OfKind(TDrawOp::Image).empty());
    EXPECT_EQ(withBroken.Ops.size(), withoutImage.Ops.size());
    EXPECT_EQ(PanelBitmap(panel.get()), nullptr);
    EXPECT_TRUE(DeviceTypeImageSize(t).isEmpty());

    // New bytes drop the cache: the picture is decoded again, once.
    t->SetImage(EncodedImage(400, 36, 0xFF336699), u".png"_s);
    const QImage* img = DeviceTypeBitmap(t);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->size(), QSize(400, 36));
    EXPECT_EQ(DeviceTypeBitmap(t), img);
    EXPECT_EQ(ImageDecodeCount(), before + 2);
}

TEST_F(ImageCacheTest, CorruptPlanDecodesOnceAndStillShowsOutlets)
{
    TSiteFixture s;
    TPatchPanel* p = AddPanel(s.Rack, u"V1"_s, 1, 24);
    p->Port(0)->PlanFloor = s.Floor->Id;
    p->Port(0)->PlanX = 0.5f;
    p->Port(0)->PlanY = 0.5f;
    s.Floor->SetPlan(QByteArray(500, 'x'), u".jpg"_s);

    const int before = ImageDecodeCount();
    TRecordCanvas rc;
    for (int i = 0; i < 4; ++i) {
        rc.Clear();
        DrawFloorPlan(rc, LTRB(0, 0, 200, 100), s.Floor, nullptr, true, 9, 12);
    }
    EXPECT_EQ(ImageDecodeCount(), before + 1);
    EXPECT_EQ(PlanBitmap(s.Floor), nullptr);
    EXPECT_TRUE(rc.OfKind(TDrawOp::Image).empty());
    // No white background either: the outlet is drawn on nothing.
    EXPECT_TRUE(rc.Select([](const TDrawOp& op) {
                      return op.Kind == TDrawOp::FillRect && op.Color == 0xFFFFFFFF &&
                             op.Rect.width() == 200;
                  }).empty());
    EXPECT_EQ(rc.OfKind(TDrawOp::FillEllipse).size(), 1u);

    s.Floor->ClearPlan();
    EXPECT_EQ(PlanBitmap(s.Floor), nullptr);
    s.Floor->SetPlan(EncodedImage(64, 32, 0xFFFFFFFF), u".png"_s);
    ASSERT_NE(PlanBitmap(s.Floor), nullptr);
    EXPECT_EQ(PlanImageSize(s.Floor), QSize(64, 32));
    EXPECT_EQ(ImageDecodeCount(), before + 2);
}

TEST_F(ImageCacheTest, AbsentTypeOrPictureGivesNothingWithoutDecoding)
{
    const int before = ImageDecodeCount();
    EXPECT_EQ(DeviceTypeBitmap(nullptr), nullptr);
    auto t = std::make_unique<TDeviceType>();
    EXPECT_EQ(DeviceTypeBitmap(t.get()), nullptr);
    auto p = MakePanel(24);
    p->TypeId = u"{not-in-library}"_s;
    EXPECT_EQ(PanelBitmap(p.get()), nullptr);
    EXPECT_EQ(PlanBitmap(nullptr), nullptr);
    TFloor f;
    EXPECT_EQ(PlanBitmap(&f), nullptr);
    EXPECT_EQ(ImageDecodeCount(), before);
}

TEST_F(ImageCacheTest, HugeFrontIsDecodedScaledNotRefused)
{
    // 22000 × 1600 RGB needs 134 MB in full, above Qt's default allocation limit.
    TDeviceType* t = AddImageType(ReadAll(kData + u"huge-front-22000x1600.png"_s));
    const QImage* img = DeviceTypeBitmap(t);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->size(), QSize(3000, 218));
    EXPECT_EQ(DeviceTypeImageSize(t), QSize(22000, 1600));
    // The ears, the first jack column and the body keep their colours after scaling.
    EXPECT_EQ(img->pixel(20, 100), 0xFF8C9096u);
    EXPECT_EQ(img->pixel(1500, 100) & 0xFFFFFFu, 0x3A3D42u);
}

TEST(DecodeImage, FormatTrapsDecodeByContent)
{
    struct Case {
        const char16_t* File;
        QSize Size;
    } cases[] = {
        {u"palette-4bit-fs-fhd-fpp5drl.front.png", QSize(1208, 114)},
        {u"progressive-cisco-ws-c2960xr-24ts-i.front.jpg", QSize(697, 71)},
        {u"jpeg-named-png-cisco-ws-c2960xr-24ts-i.front.png", QSize(697, 71)},
    };
    for (const Case& c : cases) {
        const TDecodeResult r = DecodeImage(ReadAll(kData + QString::fromUtf16(c.File)), 3000);
        EXPECT_FALSE(r.Image.isNull()) << r.Error.toStdString();
        EXPECT_EQ(r.Image.size(), c.Size);
        EXPECT_EQ(r.OriginalSize, c.Size);
    }
}

namespace {

quint32 Crc32(const QByteArray& bytes)
{
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes) {
        c ^= static_cast<quint8>(b);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// An RGB PNG whose header claims W × H pixels and whose data holds a few bytes.
QByteArray PngClaiming(quint32 w, quint32 h)
{
    const auto be32 = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    const auto chunk = [&be32](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(static_cast<quint32>(data.size())) + body + be32(Crc32(body));
    };
    const QByteArray ihdr = be32(w) + be32(h) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", qCompress(QByteArray(64, 0)).mid(4)) + chunk("IEND", {});
}

// Jpeg with the size in its frame header replaced by W × H.
QByteArray WithFrameSize(QByteArray jpeg, quint16 w, quint16 h)
{
    for (qsizetype i = 2; i + 9 < jpeg.size();) {
        const auto marker = static_cast<quint8>(jpeg[i + 1]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            const char size[4] = {char(h >> 8), char(h), char(w >> 8), char(w)};
            jpeg.replace(i + 5, 4, QByteArray(size, 4));
            return jpeg;
        }
        i += 2 + ((static_cast<quint8>(jpeg[i + 2]) << 8) | static_cast<quint8>(jpeg[i + 3]));
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

} // namespace

// A picture whose header claims more than 1024 MB at 4 bytes a pixel and that does not decode is
// too large, not damaged, whatever the size it is to be scaled to. The GIF cannot scale while
// reading; the progressive JPEG would keep the coefficients of all its pixels (21 GB from a file
// of a few kilobytes): both are refused from the header. The PNGs are read scaled and miss their
// data; unscaled, all of them are refused from the header.
TEST(DecodeImage, HeaderClaimingTooManyPixelsIsTooLarge)
{
    const struct {
        const char* what;
        QByteArray bytes;
        QSize size;
    } cases[] = {
        {"gif", ReadAll(kData + u"claims-65535x65535.gif"_s), QSize(65535, 65535)},
        {"png", ReadAll(kData + u"claims-60000x40000.png"_s), QSize(60000, 40000)},
        {"png one pixel over", PngClaiming(16384, 16385), QSize(16384, 16385)},
        {"jpeg",
         WithFrameSize(ReadAll(kData + u"progressive-cisco-ws-c2960xr-24ts-i.front.jpg"_s), 60000,
                       60000),
         QSize(60000, 60000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int maxSide : {kTypeImageDecodeMax, kPlanDecodeMax, 0}) {
            const TDecodeResult r = DecodeImage(c.bytes, maxSide);
            EXPECT_TRUE(r.TooLarge) << maxSide;
            EXPECT_TRUE(r.Image.isNull());
            EXPECT_EQ(r.OriginalSize, c.size);
            EXPECT_EQ(r.Error,
                      u"das Bild ist zu groß (%1 × %2 Pixel)"_s.arg(
                          QString::number(c.size.width()), QString::number(c.size.height())));
        }
    }
    // Exactly 1024 MB passes the header and goes on to the codec (which misses the data).
    const TDecodeResult at = DecodeImage(PngClaiming(16384, 16384), kTypeImageDecodeMax);
    EXPECT_FALSE(at.TooLarge);
    EXPECT_EQ(at.Error, u"die Bilddaten sind beschädigt oder unvollständig"_s);

    // Stored so, the picture is drawn as absent and decoded once.
    TDeviceType* t = AddImageType(cases[0].bytes);
    const int before = ImageDecodeCount();
    EXPECT_EQ(DeviceTypeBitmap(t), nullptr);
    EXPECT_EQ(DeviceTypeBitmap(t), nullptr);
    EXPECT_EQ(ImageDecodeCount(), before + 1);
    TypeLibrary().Clear();
}

// Only the accepted formats reach a codec, recognised by their content: Qt's other plugins
// (icons, Netpbm, X pictures, Targa …) may trust sizes in a header and allocate gigabytes.
TEST(DecodeImage, OnlyAcceptedFormatsAreDecoded)
{
    QImage src(32, 32, QImage::Format_RGB32); // square: icon writers want one
    src.fill(QColor(30, 90, 150));
    const auto encoded = [&src](const char* format) {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        EXPECT_TRUE(src.save(&buf, format)) << format;
        return bytes;
    };
    const struct {
        const char* what;
        QByteArray bytes;
        bool accepted;
    } cases[] = {
        {"png", encoded("PNG"), true},   {"jpeg", encoded("JPEG"), true},
        {"bmp", encoded("BMP"), true},   {"gif", SolidGif(32, 32), true},
        {"tiff", encoded("TIFF"), true}, {"webp", encoded("WEBP"), true},
        {"ico", encoded("ICO"), false},  {"icns", encoded("ICNS"), false},
        {"ppm", encoded("PPM"), false},  {"xpm", encoded("XPM"), false},
        {"xbm", encoded("XBM"), false},  {"wbmp", encoded("WBMP"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(DecodeBytes(c.bytes).isNull()) << "Qt itself can read these bytes";
        EXPECT_EQ(SniffImageFormat(c.bytes).isEmpty(), !c.accepted);
        const TDecodeResult r = DecodeImage(c.bytes, 3000);
        EXPECT_EQ(r.Image.isNull(), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(r.Image.size(), QSize(32, 32));
        } else {
            EXPECT_EQ(r.Error, u"unbekanntes oder nicht unterstütztes Bildformat"_s);
            // Stored in a type, it is a picture that does not decode.
            TDeviceType t;
            t.SetImage(c.bytes, u".png"_s);
            EXPECT_EQ(DeviceTypeBitmap(&t), nullptr);
        }
    }
    EXPECT_TRUE(SniffImageFormat(QByteArray("BM")).isEmpty()) << "too short for a bitmap header";
}

TEST(DecodeImage, SixteenBitPngDecodes)
{
    QImage src(3100, 40, QImage::Format_RGBA64);
    src.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(src.save(&buf, "PNG"));
    ASSERT_EQ(static_cast<unsigned char>(bytes[24]), 16) << "test file must be a 16-bit PNG";
    const TDecodeResult r = DecodeImage(bytes, 3000);
    ASSERT_FALSE(r.Image.isNull());
    EXPECT_EQ(r.Image.size(), QSize(3000, 39)); // 40 × 3000 / 3100 = 38.7
    EXPECT_EQ(QColor(r.Image.pixel(1500, 20)).red(), 200);
}

TEST(DecodeImage, ReportsGermanReasonForGarbage)
{
    const TDecodeResult r = DecodeImage(QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj"), 3000);
    EXPECT_TRUE(r.Image.isNull());
    EXPECT_FALSE(r.Error.isEmpty());
}

namespace {

// Lowers the decode limit to 1 MB for a test, so that pictures over it stay small: 800 × 400
// pixels take 1.28 MB at the 4 bytes a pixel counted.
class TSmallDecodeLimit {
public:
    TSmallDecodeLimit() { SetDecodeLimitMB(1); }
    ~TSmallDecodeLimit() { SetDecodeLimitMB(FOld); }
    TSmallDecodeLimit(const TSmallDecodeLimit&) = delete;
    TSmallDecodeLimit& operator=(const TSmallDecodeLimit&) = delete;

private:
    int FOld = DecodeLimitMB();
};

// A W × H picture with a colour step in the middle, in FORMAT.
QByteArray Encoded(int w, int h, const char* format, QImage::Format f = QImage::Format_RGB32,
                   bool progressive = false)
{
    QImage img(w, h, f);
    img.fill(QColor(30, 90, 150));
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            img.setPixelColor(x, y, QColor(230, 230, 230));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(img)) << format;
    return bytes;
}

} // namespace

// Over the limit, a picture still decodes where the reader can read it scaled within the limit:
// an RGB PNG, a JPEG in one scan, a progressive JPEG whose coefficients fit. The others are too
// large: not scaled (no smaller size asked for), a reader that cannot scale while reading (GIF,
// BMP, TIFF), a PNG variant the reader builds at full size first (grey), a progressive JPEG
// whose coefficients alone exceed the limit. At the limit itself every reader decodes.
TEST(DecodeImage, OverTheLimitOnlyWhatCannotBeReadScaledIsTooLarge)
{
    const TSmallDecodeLimit limit;
    const QByteArray rgbPng = Encoded(800, 400, "PNG");
    const QByteArray jpeg = Encoded(800, 400, "JPEG");
    const struct {
        const char* what;
        QByteArray bytes;
        QSize size;
        int maxSide;
        QSize decoded; // empty: too large
    } cases[] = {
        {"rgb png", rgbPng, QSize(800, 400), 400, QSize(400, 200)},
        {"rgb png unscaled", rgbPng, QSize(800, 400), 0, QSize()},
        {"rgb png scaled to over the limit", rgbPng, QSize(800, 400), 780, QSize()},
        {"rgb png at the limit", Encoded(512, 512, "PNG"), QSize(512, 512), 0, QSize(512, 512)},
        {"grey png", Encoded(800, 400, "PNG", QImage::Format_Grayscale8), QSize(800, 400), 400,
         QSize()},
        {"jpeg", jpeg, QSize(800, 400), 400, QSize(400, 200)},
        {"jpeg unscaled", jpeg, QSize(800, 400), 0, QSize()},
        {"progressive jpeg, 0.96 MB of coefficients",
         Encoded(800, 400, "JPEG", QImage::Format_RGB32, true), QSize(800, 400), 400,
         QSize(400, 200)},
        {"progressive jpeg, 1.8 MB of coefficients",
         Encoded(1000, 600, "JPEG", QImage::Format_RGB32, true), QSize(1000, 600), 400, QSize()},
        {"jpeg in one scan of that size", Encoded(1000, 600, "JPEG"), QSize(1000, 600), 400,
         QSize(400, 240)},
        {"gif", SolidGif(800, 400), QSize(800, 400), 400, QSize()},
        {"gif at the limit", SolidGif(512, 512), QSize(512, 512), 400, QSize(400, 400)},
        {"gif one row over", SolidGif(512, 513), QSize(512, 513), 400, QSize()},
        {"bmp", Encoded(800, 400, "BMP"), QSize(800, 400), 400, QSize()},
        {"tiff", Encoded(800, 400, "TIFF"), QSize(800, 400), 400, QSize()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TDecodeResult r = DecodeImage(c.bytes, c.maxSide);
        EXPECT_EQ(r.OriginalSize, c.size);
        EXPECT_EQ(r.Image.isNull() ? QSize() : r.Image.size(), c.decoded) << r.Error.toStdString();
        EXPECT_EQ(r.TooLarge, c.decoded.isEmpty());
        if (c.decoded.isEmpty()) {
            EXPECT_EQ(r.Error,
                      u"das Bild ist zu groß (%1 × %2 Pixel)"_s.arg(
                          QString::number(c.size.width()), QString::number(c.size.height())));
        } else {
            EXPECT_TRUE(r.Error.isEmpty());
        }
    }
    // The scaled pictures hold the picture, not a grey field read from missing data.
    for (const QByteArray& bytes : {rgbPng, jpeg}) {
        const QImage img = DecodeImage(bytes, 400).Image;
        EXPECT_LE(std::abs(QColor(img.pixel(100, 100)).blue() - 150), 8);
        EXPECT_LE(std::abs(QColor(img.pixel(300, 100)).blue() - 230), 8);
    }
}

class LoadImageFileTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Path(const QString& name) const { return Dir.filePath(name); }
};

TEST_F(LoadImageFileTest, LargeJpegIsScaledAndStoredAsPng)
{
    WriteFile(Path(u"front.jpg"_s), EncodedImage(4000, 1000, 0xFF808080, "JPEG"));
    QByteArray data;
    QString ext;
    EXPECT_EQ(LoadImageFile(Path(u"front.jpg"_s), 3000, data, ext), QString());
    EXPECT_EQ(ext, u".png"_s);
    EXPECT_TRUE(data.startsWith("\x89PNG"));
    EXPECT_EQ(DecodeBytes(data).size(), QSize(3000, 750));
}

TEST_F(LoadImageFileTest, StoresFittingPngJpegBmpByteForByte)
{
    struct Case {
        const char16_t* Name;
        const char* Format;
        const char16_t* Ext;
    } cases[] = {
        {u"foto.JPG", "JPEG", u".jpg"},
        {u"foto.jpeg", "JPEG", u".jpeg"},
        {u"bild.PNG", "PNG", u".png"},
        {u"bild.bmp", "BMP", u".bmp"},
    };
    for (const Case& c : cases) {
        const QString fn = Path(QString::fromUtf16(c.Name));
        const QByteArray bytes = EncodedImage(800, 600, 0xFF205080, c.Format);
        WriteFile(fn, bytes);
        QByteArray data;
        QString ext;
        EXPECT_EQ(LoadImageFile(fn, 3000, data, ext), QString());
        EXPECT_EQ(ext, QString::fromUtf16(c.Ext));
        EXPECT_EQ(data, bytes) << fn.toStdString();
    }
}

TEST_F(LoadImageFileTest, OtherDecodableFormatsBecomePng)
{
    WriteFile(Path(u"plan.gif"_s), SolidGif(500, 500));
    QByteArray data;
    QString ext;
    EXPECT_EQ(LoadImageFile(Path(u"plan.gif"_s), 3000, data, ext), QString());
    EXPECT_EQ(ext, u".png"_s);
    const QImage img = DecodeBytes(data);
    EXPECT_EQ(img.size(), QSize(500, 500));
    EXPECT_EQ(img.pixel(250, 250), 0xFF204060u);

    // A file without extension is re-encoded too.
    WriteFile(Path(u"ohne_endung"_s), EncodedImage(20, 10, 0xFF000000));
    EXPECT_EQ(LoadImageFile(Path(u"ohne_endung"_s), 3000, data, ext), QString());
    EXPECT_EQ(ext, u".png"_s);
}

TEST_F(LoadImageFileTest, ScaledSizeRoundsHalvesToEven)
{
    struct Case {
        int W, H, Max, EW, EH;
    } cases[] = {
        {6000, 1001, 3000, 3000, 500}, // 500.5 -> 500
        {6000, 1003, 3000, 3000, 502}, // 501.5 -> 502
        {1003, 6000, 3000, 502, 3000},
        {3001, 3001, 3000, 3000, 3000},
    };
    for (const Case& c : cases) {
        WriteFile(Path(u"s.png"_s), EncodedImage(c.W, c.H, 0xFF102030));
        QByteArray data;
        QString ext;
        EXPECT_EQ(LoadImageFile(Path(u"s.png"_s), c.Max, data, ext), QString());
        EXPECT_EQ(ext, u".png"_s);
        EXPECT_EQ(DecodeBytes(data).size(), QSize(c.EW, c.EH)) << c.W << 'x' << c.H;
    }
}

TEST_F(LoadImageFileTest, HugeAndMislabelledFilesLoad)
{
    QByteArray data;
    QString ext;
    EXPECT_EQ(LoadImageFile(kData + u"huge-front-22000x1600.png"_s, 3000, data, ext), QString());
    EXPECT_EQ(ext, u".png"_s);
    EXPECT_EQ(DecodeBytes(data).size(), QSize(3000, 218));

    // JPEG content under a ".png" name, within the limit: kept as it is.
    const QString mislabelled = kData + u"jpeg-named-png-cisco-ws-c2960xr-24ts-i.front.png"_s;
    EXPECT_EQ(LoadImageFile(mislabelled, 3000, data, ext), QString());
    EXPECT_EQ(ext, u".png"_s);
    EXPECT_EQ(data, ReadAll(mislabelled));
    EXPECT_EQ(DecodeImage(data, 3000).Image.size(), QSize(697, 71));
}

TEST_F(LoadImageFileTest, UnreadableAndEmptyFilesGiveTheirMessages)
{
    const QString tip = u"\nTipp: PDF-Dateien bitte vorher als PNG oder JPG exportieren."_s;
    WriteFile(Path(u"plan.pdf"_s), QByteArray("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n"));
    WriteFile(Path(u"kaputt.png"_s), EncodedImage(100, 100, 0xFFFF0000).left(60));
    WriteFile(Path(u"leer.png"_s), QByteArray());
    QByteArray data;
    QString ext;
    for (const QString& name : {u"plan.pdf"_s, u"kaputt.png"_s}) {
        const QString msg = LoadImageFile(Path(name), 3000, data, ext);
        EXPECT_TRUE(msg.startsWith(u"Das Bild konnte nicht gelesen werden: "_s))
            << msg.toStdString();
        EXPECT_TRUE(msg.endsWith(tip)) << msg.toStdString();
        EXPECT_GT(msg.size(), 38 + tip.size()) << "the reason is named";
    }
    // Data and extension hold the file as read.
    EXPECT_EQ(ext, u".png"_s);
    EXPECT_EQ(data.size(), 60);
    EXPECT_EQ(LoadImageFile(Path(u"leer.png"_s), 3000, data, ext),
              u"Das Bild ist leer oder wird nicht unterstützt."_s);
    EXPECT_THROW(LoadImageFile(Path(u"fehlt.png"_s), 3000, data, ext), TError);
}

// A picture too large to decode is named with the size its header claims; nothing is stored.
TEST_F(LoadImageFileTest, PictureTooLargeToDecodeSaysSo)
{
    const struct {
        const char16_t* file;
        const char16_t* message;
    } cases[] = {
        {u"claims-65535x65535.gif",
         u"Das Bild „claims-65535x65535.gif“ ist zu groß (65535 × 65535 Pixel)."},
        {u"claims-60000x40000.png",
         u"Das Bild „claims-60000x40000.png“ ist zu groß (60000 × 40000 Pixel)."},
    };
    for (const auto& c : cases) {
        QByteArray data;
        QString ext;
        for (int maxSide : {kTypeImageDecodeMax, kPlanDecodeMax})
            EXPECT_EQ(LoadImageFile(kData + QString::fromUtf16(c.file), maxSide, data, ext),
                      QString::fromUtf16(c.message));
    }
}

// Over the decode limit, a picture the reader scales while reading loads and is stored scaled;
// one it cannot read scaled is named as too large.
TEST_F(LoadImageFileTest, OverTheDecodeLimitScalingReadersStillLoad)
{
    const TSmallDecodeLimit limit;
    WriteFile(Path(u"scan.png"_s), Encoded(800, 400, "PNG"));
    WriteFile(Path(u"scan.jpg"_s), Encoded(800, 400, "JPEG"));
    WriteFile(Path(u"scan-grau.png"_s), Encoded(800, 400, "PNG", QImage::Format_Grayscale8));
    WriteFile(Path(u"scan.gif"_s), SolidGif(800, 400));
    QByteArray data;
    QString ext;
    for (const QString& name : {u"scan.png"_s, u"scan.jpg"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(LoadImageFile(Path(name), 400, data, ext), QString());
        EXPECT_EQ(ext, u".png"_s);
        EXPECT_EQ(DecodeBytes(data).size(), QSize(400, 200));
    }
    for (const QString& name : {u"scan-grau.png"_s, u"scan.gif"_s})
        EXPECT_EQ(LoadImageFile(Path(name), 400, data, ext),
                  u"Das Bild „%1“ ist zu groß (800 × 400 Pixel)."_s.arg(name));
}

// A file over the limit is refused from its size alone: the sparse file below would read as
// 256 MiB of zeros and then fail as undecodable with another message.
TEST_F(LoadImageFileTest, FileOverTheSizeLimitIsRefusedUnread)
{
    QFile f(Path(u"riesig.png"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(kMaxImageFileBytes + 1));
    f.close();
    QByteArray data("alt");
    QString ext = u".alt"_s;
    EXPECT_EQ(LoadImageFile(f.fileName(), 3000, data, ext),
              u"Das Bild konnte nicht gelesen werden: die Datei „riesig.png“ ist größer als "
              u"256 MB."_s);
    EXPECT_TRUE(data.isEmpty());
}

// Every real device picture of the corpus loads, scaled to the drawing limit.
TEST(ImageCorpus, DevicePicturesDecode)
{
    const QString dir = CorporaPath(u"netbox-elevation-images/");
    QFile manifest(dir + u"MANIFEST.tsv"_s);
    if (!manifest.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "corpus not present: " << dir.toStdString();
    int n = 0;
    const QList<QByteArray> lines = manifest.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = QString::fromUtf8(lines[i]).split(u'\t');
        if (f.size() < 6)
            continue;
        const QSize size(f[3].toInt(), f[4].toInt());
        const TDecodeResult r = DecodeImage(ReadAll(dir + f[1]), kTypeImageDecodeMax);
        ASSERT_FALSE(r.Image.isNull()) << f[1].toStdString() << ": " << r.Error.toStdString();
        EXPECT_EQ(r.OriginalSize, size) << f[1].toStdString();
        const int longer = std::max(size.width(), size.height());
        EXPECT_EQ(std::max(r.Image.width(), r.Image.height()),
                  std::min(longer, kTypeImageDecodeMax))
            << f[1].toStdString();
        ++n;
    }
    EXPECT_EQ(n, 36);
}

// Real plans read a row at a time are the average of the whole picture as Qt reads it (one plan
// of each kind: the whole reads take seconds).
TEST(ImageCorpus, FloorPlansDecode)
{
    const QString dir = CorporaPath(u"floorplans/");
    if (!QDir(dir).exists())
        GTEST_SKIP() << "corpus not present: " << dir.toStdString();
    const QStringList files = QDir(dir + u"mlstruct-fp-mit"_s).entryList({u"*.png"_s}, QDir::Files);
    ASSERT_EQ(files.size(), 6);
    SetDecodeLimitMB(DecodeLimitMB()); // Qt's own limit is too low for the whole pictures
    std::set<QImage::Format> compared;
    for (const QString& fn : files) {
        SCOPED_TRACE(fn.toStdString());
        const QByteArray bytes = ReadAll(dir + u"mlstruct-fp-mit/"_s + fn);
        const TDecodeResult r = DecodeImage(bytes, kPlanDecodeMax);
        ASSERT_FALSE(r.Image.isNull());
        EXPECT_GE(r.OriginalSize.width(), 9500);
        EXPECT_EQ(r.Image.width(), kPlanDecodeMax);
        QBuffer buf;
        buf.setData(bytes);
        if (!compared.insert(QImageReader(&buf).imageFormat()).second)
            continue;
        EXPECT_EQ(pngfile::WorstChannelDifference(r.Image,
                                                  AreaScaled(DecodeBytes(bytes), r.Image.size())),
                  0);
    }
    const TDecodeResult jpg =
        DecodeImage(ReadAll(dir + u"public-domain/Sample_Floorplan.jpg"_s), kPlanDecodeMax);
    EXPECT_EQ(jpg.Image.size(), QSize(842, 569));
}

// Browsing many floors with large plans: the decoded pictures stay within their budget, the least
// recently drawn go first, and a dropped picture is decoded again when it is drawn again.
TEST_F(ImageCacheTest, DecodedPicturesStayWithinTheBudget)
{
    const qint64 oldBudget = DecodedImageBudget();
    // A 1000 × 1000 plan decodes to 4 MB; room for two and a half of them.
    SetDecodedImageBudget(10LL << 20);
    const QByteArray plan = EncodedImage(1000, 1000, 0xFF808080);
    std::vector<std::unique_ptr<TFloor>> floors;
    for (int i = 0; i < 8; ++i) {
        floors.push_back(std::make_unique<TFloor>());
        floors.back()->SetPlan(plan, u".png"_s);
    }
    TDeviceType* type = AddImageType(EncodedImage(400, 36, 0xFF336699));

    const int before = ImageDecodeCount();
    const qint64 heldBefore = DecodedImageBytes();
    TRecordCanvas rc;
    for (const auto& f : floors) {
        DrawFloorPlan(rc, LTRB(0, 0, 200, 100), f.get(), nullptr, true, 9, 12);
        ASSERT_NE(f->PlanCache(), nullptr) << "what is drawn is held";
        EXPECT_LE(DecodedImageBytes(), DecodedImageBudget());
        ASSERT_NE(DeviceTypeBitmap(type), nullptr); // the front stays in use all along
    }
    EXPECT_EQ(ImageDecodeCount(), before + 9);
    EXPECT_GT(DecodedImageBytes(), heldBefore);
    EXPECT_EQ(floors[0]->PlanCache(), nullptr) << "the oldest plan was dropped";
    EXPECT_NE(floors[7]->PlanCache(), nullptr);
    EXPECT_NE(type->ImageCache(), nullptr) << "recently drawn";

    // Drawing the first floor again decodes it again, the same picture as before.
    const QImage* again = PlanBitmap(floors[0].get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->size(), QSize(1000, 1000));
    EXPECT_EQ(again->pixel(500, 500), 0xFF808080u);
    EXPECT_EQ(ImageDecodeCount(), before + 10);
    EXPECT_LE(DecodedImageBytes(), DecodedImageBudget());

    // Floors that go away take their pictures out of the count.
    const qint64 held = DecodedImageBytes();
    floors.back().reset();
    EXPECT_LT(DecodedImageBytes(), held);

    // A single picture above the whole budget is still drawn, and dropped for the next one.
    SetDecodedImageBudget(1LL << 20);
    EXPECT_NE(PlanBitmap(floors[1].get()), nullptr);
    EXPECT_NE(PlanBitmap(floors[2].get()), nullptr);
    EXPECT_EQ(floors[1]->PlanCache(), nullptr);
    SetDecodedImageBudget(oldBudget);
}

TEST(DecodeLimit, HeldForTheWholeProcessNotSetAndRestoredAroundEachDecode)
{
    // Plans are decoded on a worker while the window thread decodes front pictures: Qt's limit
    // is one value for the process, so a decode must leave it as the program set it.
    QImageReader::setAllocationLimit(256);
    SetDecodeLimitMB(DecodeLimitMB());
    EXPECT_EQ(QImageReader::allocationLimit(), DecodeLimitMB());
    const TDecodeResult d = DecodeImage(EncodedImage(40, 20, 0xFF00FF00), 0);
    ASSERT_FALSE(d.Image.isNull());
    EXPECT_EQ(QImageReader::allocationLimit(), DecodeLimitMB());
    {
        TSmallDecodeLimit small;
        EXPECT_EQ(QImageReader::allocationLimit(), 1);
        DecodeImage(EncodedImage(40, 20, 0xFF00FF00), 0);
        EXPECT_EQ(QImageReader::allocationLimit(), 1);
    }
    EXPECT_EQ(QImageReader::allocationLimit(), DecodeLimitMB());
}

namespace {

QImage Filled(int w, int h, QImage::Format f, QColor c)
{
    QImage img(w, h, f);
    img.fill(c);
    return img;
}

QByteArray PngOf(const QImage& img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "png");
    EXPECT_TRUE(writer.write(img));
    return bytes;
}

// Qt writes no interlaced PNG, whatever it is asked.
QByteArray InterlacedPngOf(const QImage& rgb32)
{
    pngfile::TPngSpec s;
    s.Width = rgb32.width();
    s.Height = rgb32.height();
    s.Interlace = 1;
    return pngfile::Png(s, pngfile::RgbRows(rgb32));
}

} // namespace

// The reduction averages the area each target pixel covers: fine patterns become their mean,
// a uniform picture stays exact at any ratio, and the ink of a thin line is kept, not sampled away.
TEST(AreaScaled, AveragesTheCoveredArea)
{
    QImage checker(8, 6, QImage::Format_RGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? 0xffffffffu : 0xff000000u);
    const QImage grey = AreaScaled(checker, QSize(4, 3));
    ASSERT_EQ(grey.size(), QSize(4, 3));
    EXPECT_EQ(grey.format(), QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(grey.pixel(x, y), 0xff808080u) << x << "," << y;

    const QColor tone(30, 90, 151);
    for (const QSize& to : {QSize(7, 5), QSize(3, 2), QSize(1, 1), QSize(11, 4), QSize(11, 7)}) {
        const QImage img = AreaScaled(Filled(11, 7, QImage::Format_RGB32, tone), to);
        ASSERT_EQ(img.size(), to);
        for (int y = 0; y < to.height(); ++y)
            for (int x = 0; x < to.width(); ++x)
                ASSERT_EQ(img.pixel(x, y), tone.rgb()) << to.width() << "x" << to.height();
    }

    // A one-pixel line at every offset, 16 → 10 (ratio 1.6): its ink is kept, it stays darker
    // than any target column it does not touch, and no other column darkens.
    for (int at = 0; at < 16; ++at) {
        QImage line = Filled(16, 16, QImage::Format_RGB32, Qt::white);
        for (int y = 0; y < 16; ++y)
            line.setPixel(at, y, 0xff000000u);
        const QImage small = AreaScaled(line, QSize(10, 10));
        double ink = 0;
        int darkest = 255;
        for (int x = 0; x < 10; ++x) {
            const int v = qRed(small.pixel(x, 5));
            ink += 255 - v;
            darkest = std::min(darkest, v);
            const bool touched = x * 16 < (at + 1) * 10 && (x + 1) * 16 > at * 10;
            if (!touched) {
                EXPECT_EQ(v, 255) << at << ":" << x;
            }
        }
        EXPECT_NEAR(ink, 255.0 * 10 / 16, 3) << at;
        EXPECT_LE(darkest, 255 - 255 / 2 / 1.6 + 2) << at;
    }

    // Edge pixels count like any other, also at odd sizes: a red last column and bottom row.
    QImage edges = Filled(7, 5, QImage::Format_RGB32, Qt::white);
    for (int y = 0; y < 5; ++y)
        edges.setPixel(6, y, 0xffff0000u);
    for (int x = 0; x < 7; ++x)
        edges.setPixel(x, 4, 0xffff0000u);
    const QImage e = AreaScaled(edges, QSize(3, 2));
    EXPECT_EQ(e.pixel(0, 0), 0xffffffffu);
    EXPECT_LT(qGreen(e.pixel(2, 0)), 255);
    EXPECT_LT(qGreen(e.pixel(0, 1)), 255);
    EXPECT_LT(qGreen(e.pixel(2, 1)), qGreen(e.pixel(2, 0)));
    EXPECT_EQ(qRed(e.pixel(2, 1)), 255);
}

// Transparency is averaged premultiplied (a transparent pixel adds no colour), and the 8-bit
// formats read from plans give what their colours give.
TEST(AreaScaled, FormatsAndTransparency)
{
    QImage half(2, 1, QImage::Format_ARGB32);
    half.setPixel(0, 0, 0x00000000u);
    half.setPixel(1, 0, 0xffff0000u);
    const QImage a = AreaScaled(half, QSize(1, 1));
    EXPECT_EQ(a.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(a.pixel(0, 0), 0x80800000u); // premultiplied: half the red of the opaque pixel

    QImage indexed(9, 5, QImage::Format_Indexed8);
    indexed.setColorTable({0xff102030u, 0xffe0d0c0u, 0x80ff0000u});
    QImage grey(9, 5, QImage::Format_Grayscale8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) {
            indexed.setPixel(x, y, (x * 7 + y * 3) % 3);
            grey.setPixel(x, y, qRgb(x * 30, x * 30, x * 30));
        }
    for (const QImage& img : {indexed, grey}) {
        const QImage got = AreaScaled(img, QSize(4, 3));
        const QImage want =
            AreaScaled(img.convertToFormat(QImage::Format_ARGB32_Premultiplied), QSize(4, 3));
        EXPECT_EQ(got.convertToFormat(QImage::Format_ARGB32_Premultiplied), want);
    }
}

// The exact area average, in doubles, of premultiplied channels: what every target pixel should
// be, up to the rounding of the scaler's 8-bit weights.
QImage PlainAreaAverage(const QImage& image, QSize to)
{
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto weights = [](int from, int n) {
        // Per target pixel: (source pixel, share of the target pixel it covers).
        std::vector<std::vector<std::pair<int, double>>> res(n);
        const double k = double(from) / n;
        for (int i = 0; i < n; ++i)
            for (int j = int(i * k); j < from && j < (i + 1) * k; ++j) {
                const double cover = std::min((i + 1) * k, j + 1.0) - std::max(i * k, double(j));
                if (cover > 0)
                    res[i].push_back({j, cover / k});
            }
        return res;
    };
    const auto cols = weights(src.width(), to.width());
    const auto rows = weights(src.height(), to.height());
    QImage out(to, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> across(std::size_t(to.width()) * 4);
    for (int y = 0; y < to.height(); ++y) {
        std::vector<double> sum(across.size(), 0.0);
        for (const auto& [sy, wy] : rows[y]) {
            const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
            for (int x = 0; x < to.width(); ++x)
                for (const auto& [sx, wx] : cols[x])
                    for (int c = 0; c < 4; ++c)
                        sum[4 * x + c] += ((line[sx] >> (8 * c)) & 0xff) * wx * wy;
        }
        auto* outLine = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < to.width(); ++x) {
            QRgb v = 0;
            for (int c = 0; c < 4; ++c)
                v |= QRgb(std::lround(sum[4 * x + c])) << (8 * c);
            outLine[x] = v;
        }
    }
    return out;
}

// Against the plain average: straight and premultiplied alpha at widths that do not fill the
// scaler's groups of pixels, large ratios, and a result of more than 16 MB.
TEST(AreaScaled, MatchesThePlainAreaAverage)
{
    const auto art = [](int w, int h, QImage::Format f) {
        QImage img(w, h, f);
        quint32 seed = 12345;
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                // Long runs of one colour with noise between, like plans.
                line[x] = (x / 7 + y / 5) % 3 ? qRgba(250, 250, 245, 255) : seed | 0x10000000u;
            }
        }
        return f == QImage::Format_ARGB32_Premultiplied ? img.convertToFormat(f) : img;
    };
    const struct {
        QSize from, to;
        QImage::Format format;
    } cases[] = {
        {{23, 17}, {7, 5}, QImage::Format_ARGB32},
        {{23, 17}, {22, 16}, QImage::Format_ARGB32_Premultiplied},
        {{50, 9}, {3, 2}, QImage::Format_ARGB32},
        {{1001, 3}, {1000, 2}, QImage::Format_RGB32},
        {{9, 300}, {9, 7}, QImage::Format_ARGB32},
        {{3001, 2003}, {2700, 1802}, QImage::Format_RGB32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.width() << "x" << c.from.height() << " to "
                                        << c.to.width() << "x" << c.to.height());
        QImage img = art(c.from.width(), c.from.height(), c.format);
        if (c.format == QImage::Format_RGB32) // opaque: the alpha byte set
            img = img.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32);
        QImage got = AreaScaled(img, c.to);
        ASSERT_EQ(got.size(), c.to);
        const QImage want = PlainAreaAverage(img, c.to);
        EXPECT_LE(pngfile::WorstChannelDifference(got, want), 2);
        // The picture behaves like any other: a change to a copy leaves it as it was.
        QImage copy = got;
        copy.setPixel(0, 0, 0x12345678u);
        EXPECT_NE(copy.pixel(0, 0), got.pixel(0, 0));
    }
}

// PNG plans are read row by row straight into the average; whatever the PNG holds, the result is
// what averaging its whole picture gives, and an interlaced one still loads.
TEST(DecodeImage, ScaledPngEqualsTheAverageOfTheWholePicture)
{
    QImage art(900, 500, QImage::Format_ARGB32);
    art.fill(Qt::white);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 900; x += 37)
            art.setPixel(x, y, qRgba(x % 256, y % 256, 40, 255 - (x + y) % 200));
    QImage indexed = art.convertToFormat(QImage::Format_Indexed8);
    const struct {
        const char* what;
        QImage image;
        bool interlaced;
    } cases[] = {
        {"rgba", art, false},
        {"rgb", art.convertToFormat(QImage::Format_RGB32), false},
        {"palette", indexed, false},
        {"grey", art.convertToFormat(QImage::Format_Grayscale8), false},
        {"16 bit", art.convertToFormat(QImage::Format_RGBA64), false},
        {"interlaced", art.convertToFormat(QImage::Format_RGB32), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray png = c.interlaced ? InterlacedPngOf(c.image) : PngOf(c.image);
        const TDecodeResult r = DecodeImage(png, 300);
        ASSERT_FALSE(r.Image.isNull()) << r.Error.toStdString();
        EXPECT_EQ(r.OriginalSize, QSize(900, 500));
        const QImage want = AreaScaled(DecodeBytes(png), QSize(300, 167));
        ASSERT_EQ(r.Image.size(), want.size());
        // 16-bit samples may be rounded to 8 bits a little differently from Qt.
        EXPECT_LE(pngfile::WorstChannelDifference(r.Image, want), c.image.depth() > 32 ? 1 : 0);
    }
    // Cut short, it fails with the reader's message instead of giving half a picture.
    const QByteArray png = PngOf(art);
    const TDecodeResult cut = DecodeImage(png.left(png.size() / 2), 300);
    EXPECT_TRUE(cut.Image.isNull());
    EXPECT_FALSE(cut.TooLarge);
    EXPECT_FALSE(cut.Error.isEmpty());
}

// A scaled plan is stored as a PNG that gives back exactly the averaged picture, with its
// transparency, and is no bigger than Qt's writer makes it by more than a few percent.
TEST_F(LoadImageFileTest, ScaledPictureIsStoredLosslessly)
{
    QImage art(900, 500, QImage::Format_ARGB32);
    art.fill(Qt::white);
    for (int y = 0; y < 500; y += 3)
        for (int x = 0; x < 900; ++x)
            art.setPixel(x, y, qRgba(x % 256, y % 256, 40, (x / 90) % 2 ? 255 : 0));
    for (const QImage& img : {art, art.convertToFormat(QImage::Format_RGB32)}) {
        SCOPED_TRACE(img.hasAlphaChannel() ? "alpha" : "opaque");
        WriteFile(Path(u"plan.png"_s), PngOf(img));
        QByteArray data;
        QString ext;
        ASSERT_EQ(LoadImageFile(Path(u"plan.png"_s), 300, data, ext), QString());
        EXPECT_EQ(ext, u".png"_s);
        const QImage want = DecodeImage(PngOf(img), 300).Image;
        const QImage stored = DecodeBytes(data);
        EXPECT_EQ(stored.hasAlphaChannel(), img.hasAlphaChannel());
        EXPECT_EQ(stored.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  want.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        EXPECT_LE(data.size(), PngOf(want).size() * 12 / 10);
    }
}
