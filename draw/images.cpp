// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/images.h"

#include "model/errors.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

int gDecodeCount = 0;

std::atomic<int> gDecodeLimitMB{kDefaultDecodeLimitMB};

// Codecs that cannot scale while reading (BMP, GIF, TIFF …) first build the full picture; a
// large but legitimate one must not fail on Qt's default 256 MB limit. The limit is set, not
// only raised, so that Qt's readers refuse exactly what the header check below counts as over it.
// Qt keeps one limit for the process: it is set once here and whenever the limit changes, never
// around a decode, where decodes on two threads would restore each other's value.
void ApplyAllocationLimit()
{
    if (QImageReader::allocationLimit() != 0)
        QImageReader::setAllocationLimit(gDecodeLimitMB);
}

void ApplyAllocationLimitOnce()
{
    static std::once_flag once;
    std::call_once(once, ApplyAllocationLimit);
}

qint64 DecodeLimitBytes()
{
    return qint64{gDecodeLimitMB} << 20;
}

// Whether S at the 4 bytes a pixel Qt's readers count, whatever the format, exceeds the limit.
bool OverDecodeLimit(QSize s)
{
    return s.isValid() && static_cast<qint64>(s.width()) * s.height() * 4 > DecodeLimitBytes();
}

// What libjpeg holds besides the output when it reads a JPEG in several scans (progressive, or
// components in scans of their own): all DCT coefficients of the full picture, 2 bytes a sample,
// however small the picture is scaled. Qt's limit does not reach it; a few kilobytes that claim
// 60000 × 60000 would take 21 GB. 0 for a JPEG read in one scan or a header not understood.
qint64 JpegMultiScanBytes(const QByteArray& data)
{
    const auto byte = [&data](qsizetype i) { return static_cast<quint8>(data[i]); };
    const auto be16 = [&byte](qsizetype i) { return (byte(i) << 8) | byte(i + 1); };
    bool progressive = false;
    qint64 width = 0, height = 0;
    int components = 0, hMax = 1, vMax = 1;
    int sampling[4][2] = {};
    for (qsizetype i = 2; i + 4 <= data.size();) {
        if (byte(i) != 0xFF)
            return 0;
        const int marker = byte(i + 1);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const int length = be16(i + 2);
        if (length < 2 || i + 2 + length > data.size())
            return 0;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && length >= 8) {
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            height = be16(i + 5);
            width = be16(i + 7);
            components = byte(i + 9);
            if (components < 1 || components > 4 || length < 8 + 3 * components)
                return 0;
            for (int c = 0; c < components; ++c) {
                const int hv = byte(i + 11 + 3 * c);
                sampling[c][0] = std::max(1, hv >> 4);
                sampling[c][1] = std::max(1, hv & 15);
                hMax = std::max(hMax, sampling[c][0]);
                vMax = std::max(vMax, sampling[c][1]);
            }
        } else if (marker == 0xDA) { // the first scan tells whether it holds all components
            if (components == 0 || length < 3 || (!progressive && byte(i + 4) >= components))
                return 0;
            qint64 blocks = 0;
            for (int c = 0; c < components; ++c)
                blocks += ((width * sampling[c][0] + hMax - 1) / hMax + 7) / 8 *
                          (((height * sampling[c][1] + vMax - 1) / vMax + 7) / 8);
            return blocks * 64 * 2;
        } else if (marker == 0xD9) {
            return 0;
        }
        i += 2 + length;
    }
    return 0;
}

// Whether a picture of FULL size is refused from its header, undecoded: over the limit, and the
// reader cannot decode it scaled within the limit, because it does not scale while reading, no
// smaller size was asked for, or it needs more than the limit even then.
bool RefusedUndecoded(QImageReader& reader, const QByteArray& data, QSize full, QSize scaled)
{
    if (!OverDecodeLimit(full))
        return false;
    if (!scaled.isValid() || OverDecodeLimit(scaled) ||
        !reader.supportsOption(QImageIOHandler::ScaledSize))
        return true;
    return reader.format() == "jpeg" && JpegMultiScanBytes(data) > DecodeLimitBytes();
}

QString ReaderError(const QImageReader& r)
{
    switch (r.error()) {
    case QImageReader::UnsupportedFormatError:
        return u"unbekanntes oder nicht unterstütztes Bildformat"_s;
    case QImageReader::InvalidDataError:
        return u"die Bilddaten sind beschädigt oder unvollständig"_s;
    case QImageReader::DeviceError: return u"die Bilddaten konnten nicht gelesen werden"_s;
    default: break;
    }
    return r.errorString();
}

// Round half to even, as the size rule asks.
int RoundEven(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

QSize ScaledSize(QSize s, int maxSide)
{
    const int m = std::max(s.width(), s.height());
    const double k = static_cast<double>(maxSide) / m;
    return QSize(std::max(1, RoundEven(s.width() * k)), std::max(1, RoundEven(s.height() * k)));
}

TDecodedImage* CachedDecode(TImageCacheBase* slot)
{
    return dynamic_cast<TDecodedImage*>(slot);
}

} // namespace

// The decoded pictures in the order of last use, newest first.
struct TDecodedImages {
    static inline TDecodedImage* Newest = nullptr;
    static inline TDecodedImage* Oldest = nullptr;
    static inline qint64 Bytes = 0;
    static inline qint64 Budget = kDefaultDecodedImageBudget;

    static void Unlink(TDecodedImage* c)
    {
        if (!c->FListed)
            return;
        (c->FNewer ? c->FNewer->FOlder : Newest) = c->FOlder;
        (c->FOlder ? c->FOlder->FNewer : Oldest) = c->FNewer;
        c->FNewer = c->FOlder = nullptr;
        c->FListed = false;
        Bytes -= c->FBytes;
    }

    static void PushNewest(TDecodedImage* c)
    {
        c->FOlder = Newest;
        c->FNewer = nullptr;
        (Newest ? Newest->FNewer : Oldest) = c;
        Newest = c;
        c->FListed = true;
        Bytes += c->FBytes;
    }

    static TDecodedImage* Adopt(TDecodedImage* c, TDeviceType* t, TFloor* f)
    {
        c->FType = t;
        c->FFloor = f;
        c->FBytes = static_cast<qint64>(c->Image.sizeInBytes()) + static_cast<qint64>(sizeof(*c));
        return c;
    }

    // Marks C as just drawn and drops the oldest others while over the budget.
    static void Use(TDecodedImage* c)
    {
        if (Newest != c) {
            Unlink(c);
            PushNewest(c);
        }
        Trim(c);
    }

    static void Trim(const TDecodedImage* keep)
    {
        while (Bytes > Budget && Oldest && Oldest != keep) {
            TDecodedImage* old = Oldest;
            // Dropping the owner's slot destroys OLD, which unlinks itself.
            if (TDeviceType* t = old->FType)
                t->SetImageCache(nullptr);
            else if (TFloor* f = old->FFloor)
                f->SetPlanCache(nullptr);
            else
                Unlink(old);
        }
    }
};

TDecodedImage::~TDecodedImage()
{
    TDecodedImages::Unlink(this);
}

void SetDecodedImageBudget(qint64 bytes)
{
    TDecodedImages::Budget = std::max<qint64>(0, bytes);
    TDecodedImages::Trim(TDecodedImages::Newest);
}

qint64 DecodedImageBudget()
{
    return TDecodedImages::Budget;
}

qint64 DecodedImageBytes()
{
    return TDecodedImages::Bytes;
}

void SetDecodeLimitMB(int mbytes)
{
    ApplyAllocationLimitOnce();
    gDecodeLimitMB = std::max(1, mbytes);
    ApplyAllocationLimit();
}

int DecodeLimitMB()
{
    return gDecodeLimitMB;
}

namespace {

std::unique_ptr<TDecodedImage> DecodeForCache(const QByteArray& data, int maxSide)
{
    ++gDecodeCount;
    TDecodeResult d = DecodeImage(data, maxSide);
    auto c = std::make_unique<TDecodedImage>();
    if (!d.Image.isNull() && !d.Image.size().isEmpty()) {
        c->Image = d.Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        c->OriginalSize = d.OriginalSize.isValid() ? d.OriginalSize : d.Image.size();
    }
    return c;
}

TDecodedImage* TypeCache(TDeviceType* t)
{
    if (!t || !t->HasImage())
        return nullptr;
    TDecodedImage* c = CachedDecode(t->ImageCache());
    if (!c) {
        std::unique_ptr<TDecodedImage> d = DecodeForCache(t->ImageData, kTypeImageDecodeMax);
        c = TDecodedImages::Adopt(d.get(), t, nullptr);
        t->SetImageCache(std::move(d));
    }
    TDecodedImages::Use(c);
    return c;
}

TDecodedImage* PlanCache(TFloor* f)
{
    if (!f || !f->HasPlan())
        return nullptr;
    TDecodedImage* c = CachedDecode(f->PlanCache());
    if (!c) {
        std::unique_ptr<TDecodedImage> d = DecodeForCache(f->PlanData, kPlanDecodeMax);
        c = TDecodedImages::Adopt(d.get(), nullptr, f);
        f->SetPlanCache(std::move(d));
    }
    TDecodedImages::Use(c);
    return c;
}

} // namespace

QByteArray SniffImageFormat(const QByteArray& data)
{
    const auto starts = [&data](std::string_view magic, qsizetype at = 0) {
        return data.size() >= at + static_cast<qsizetype>(magic.size()) &&
               std::string_view(data.constData() + at, magic.size()) == magic;
    };
    using namespace std::string_view_literals;
    if (starts("\x89PNG\r\n\x1a\n"sv))
        return QByteArrayLiteral("png");
    if (starts("\xff\xd8\xff"sv))
        return QByteArrayLiteral("jpeg");
    if (starts("GIF87a"sv) || starts("GIF89a"sv))
        return QByteArrayLiteral("gif");
    if (starts("II*\0"sv) || starts("MM\0*"sv))
        return QByteArrayLiteral("tiff");
    if (starts("RIFF"sv) && starts("WEBP"sv, 8))
        return QByteArrayLiteral("webp");
    if (starts("BM"sv) && data.size() >= 26)
        return QByteArrayLiteral("bmp");
    return QByteArray();
}

TDecodeResult DecodeImage(const QByteArray& data, int maxSide)
{
    TDecodeResult res;
    // Only the formats the program accepts reach a codec, chosen from the content: a plugin
    // that merely recognises the bytes (icons that claim gigabytes, say) never reads them.
    const QByteArray format = SniffImageFormat(data);
    if (format.isEmpty()) {
        res.Error = u"unbekanntes oder nicht unterstütztes Bildformat"_s;
        return res;
    }
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    res.OriginalSize = reader.size();
    const auto tooLarge = [&res] {
        res.TooLarge = true;
        res.Error = u"das Bild ist zu groß (%1 × %2 Pixel)"_s.arg(
            QString::number(res.OriginalSize.width()), QString::number(res.OriginalSize.height()));
        return res;
    };
    const bool scaleDown = maxSide > 0 && res.OriginalSize.isValid() &&
                           std::max(res.OriginalSize.width(), res.OriginalSize.height()) > maxSide;
    const QSize scaled = scaleDown ? ScaledSize(res.OriginalSize, maxSide) : QSize();
    if (RefusedUndecoded(reader, data, res.OriginalSize, scaled))
        return tooLarge();
    if (scaleDown)
        reader.setScaledSize(scaled);

    ApplyAllocationLimitOnce();
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        // Some readers scale only some variants (a PNG only in 8-bit colour and not interlaced)
        // and refuse the others at their full size; at such a size that is the likelier cause.
        if (OverDecodeLimit(res.OriginalSize))
            return tooLarge();
        res.Error = ReaderError(reader);
        return res;
    }
    if (!res.OriginalSize.isValid())
        res.OriginalSize = img.size();
    // A codec that could not tell its size up front is scaled after reading.
    if (maxSide > 0 && std::max(img.width(), img.height()) > maxSide)
        img = img.scaled(ScaledSize(img.size(), maxSide), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
    res.Image = std::move(img);
    return res;
}

namespace {

thread_local const TImageSnapshot* tSnapshot = nullptr;

const QImage* SnapshotImage(const void* owner)
{
    const TImageSnapshot::TEntry* e = tSnapshot->Find(owner);
    return e && !e->Image.isNull() ? &e->Image : nullptr;
}

QSize SnapshotSize(const void* owner)
{
    const TImageSnapshot::TEntry* e = tSnapshot->Find(owner);
    return e && !e->Image.isNull() ? e->OriginalSize : QSize();
}

} // namespace

const QImage* DeviceTypeBitmap(TDeviceType* t)
{
    if (tSnapshot)
        return SnapshotImage(t);
    const TDecodedImage* c = TypeCache(t);
    return c && !c->Image.isNull() ? &c->Image : nullptr;
}

const QImage* PanelBitmap(const TPatchPanel* p)
{
    return p ? DeviceTypeBitmap(p->DeviceType()) : nullptr;
}

const QImage* PlanBitmap(TFloor* f)
{
    if (tSnapshot)
        return SnapshotImage(f);
    const TDecodedImage* c = PlanCache(f);
    return c && !c->Image.isNull() ? &c->Image : nullptr;
}

QSize DeviceTypeImageSize(TDeviceType* t)
{
    if (tSnapshot)
        return SnapshotSize(t);
    const TDecodedImage* c = TypeCache(t);
    return c && !c->Image.isNull() ? c->OriginalSize : QSize();
}

QSize PlanImageSize(TFloor* f)
{
    if (tSnapshot)
        return SnapshotSize(f);
    const TDecodedImage* c = PlanCache(f);
    return c && !c->Image.isNull() ? c->OriginalSize : QSize();
}

void TImageSnapshot::AddType(TDeviceType* t)
{
    if (!t || FEntries.count(t))
        return;
    const TDecodedImage* c = TypeCache(t);
    FEntries[t] = c ? TEntry{c->Image, c->OriginalSize} : TEntry{};
}

void TImageSnapshot::AddFloor(TFloor* f)
{
    if (!f || FEntries.count(f))
        return;
    const TDecodedImage* c = PlanCache(f);
    FEntries[f] = c ? TEntry{c->Image, c->OriginalSize} : TEntry{};
}

const TImageSnapshot::TEntry* TImageSnapshot::Find(const void* owner) const
{
    const auto it = FEntries.find(owner);
    return it == FEntries.end() ? nullptr : &it->second;
}

TImageSnapshotScope::TImageSnapshotScope(const TImageSnapshot& snapshot) : FPrevious(tSnapshot)
{
    tSnapshot = &snapshot;
}

TImageSnapshotScope::~TImageSnapshotScope()
{
    tSnapshot = FPrevious;
}

int ImageDecodeCount()
{
    return gDecodeCount;
}

namespace {

// LoadImageFile, keeping the decoded picture in Decoded (scaled to MaxSide).
QString ReadImageFileInto(const QString& fileName, int maxSide, QByteArray& data, QString& ext,
                          const QString& tip, TDecodeResult& decoded)
{
    data.clear();
    ext.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TError(u"Die Datei „%1“ konnte nicht geöffnet werden: %2"_s.arg(
            QFileInfo(fileName).fileName(), file.errorString()));
    // Refused before reading: a picture file this large is no front picture or plan, and its
    // bytes would have to sit in memory next to the decoded image. A device without a size
    // (a pipe) is read only up to the limit.
    const auto tooLarge = [&fileName] {
        return u"Das Bild konnte nicht gelesen werden: die Datei „%1“ ist größer als %2 MB."_s.arg(
            QFileInfo(fileName).fileName(), QString::number(kMaxImageFileBytes >> 20));
    };
    if (file.size() > kMaxImageFileBytes)
        return tooLarge();
    if (!file.isSequential()) {
        data = file.readAll();
    } else {
        for (QByteArray chunk; !(chunk = file.read(1 << 20)).isEmpty();) {
            data += chunk;
            if (data.size() > kMaxImageFileBytes) {
                data.clear();
                return tooLarge();
            }
        }
    }
    if (file.error() != QFileDevice::NoError)
        throw TError(u"Die Datei „%1“ konnte nicht gelesen werden: %2"_s.arg(
            QFileInfo(fileName).fileName(), file.errorString()));
    const QString suffix = QFileInfo(fileName).suffix();
    if (!suffix.isEmpty())
        ext = LowerAZ(u"."_s + suffix);

    if (data.isEmpty())
        return u"Das Bild ist leer oder wird nicht unterstützt."_s;
    TDecodeResult d = DecodeImage(data, maxSide);
    if (d.TooLarge)
        return u"Das Bild „%1“ ist zu groß (%2 × %3 Pixel)."_s.arg(
            QFileInfo(fileName).fileName(), QString::number(d.OriginalSize.width()),
            QString::number(d.OriginalSize.height()));
    if (d.Image.isNull())
        return u"Das Bild konnte nicht gelesen werden: "_s + d.Error + u"\n"_s + tip;
    if (d.Image.width() <= 0 || d.Image.height() <= 0)
        return u"Das Bild ist leer oder wird nicht unterstützt."_s;

    const QSize full = d.OriginalSize.isValid() ? d.OriginalSize : d.Image.size();
    if (std::max(full.width(), full.height()) > maxSide)
        ext.clear();
    else if (ext != u".png"_s && ext != u".jpg"_s && ext != u".jpeg"_s && ext != u".bmp"_s)
        ext.clear();
    if (ext.isEmpty()) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        QImageWriter writer(&buf, "png");
        // zlib level 5: on 6000-px plans as fast as or slightly faster than the default (6) at
        // at most 1.03 × its size; levels 1-3 save 15-20 % of the time but give 2-3 × the bytes.
        writer.setQuality(45);
        if (!writer.write(d.Image))
            return u"Das Bild konnte nicht gelesen werden: PNG-Kodierung fehlgeschlagen"_s;
        data = png;
        ext = u".png"_s;
    }
    decoded = std::move(d);
    return QString();
}

} // namespace

QString LoadImageFile(const QString& fileName, int maxSide, QByteArray& data, QString& ext,
                      const QString& tip)
{
    TDecodeResult decoded;
    return ReadImageFileInto(fileName, maxSide, data, ext, tip, decoded);
}

TLoadedImage ReadImageFile(const QString& fileName, int maxSide, const QString& tip)
{
    TLoadedImage res;
    TDecodeResult decoded;
    try {
        res.Problem = ReadImageFileInto(fileName, maxSide, res.Data, res.Ext, tip, decoded);
    } catch (const TError& e) {
        res.Problem = e.Message();
    } catch (const std::bad_alloc&) {
        res.Problem = u"Das Bild konnte nicht gelesen werden: zu wenig Arbeitsspeicher."_s;
    }
    if (!res.Problem.isEmpty()) {
        res.Data.clear();
        res.Ext.clear();
        return res;
    }
    res.Image = decoded.Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    res.OriginalSize = decoded.OriginalSize.isValid() ? decoded.OriginalSize : decoded.Image.size();
    return res;
}

void SeedPlanCache(TFloor* f, const QImage& image, QSize originalSize)
{
    if (!f || !f->HasPlan() || image.isNull())
        return;
    auto c = std::make_unique<TDecodedImage>();
    c->Image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    c->OriginalSize = originalSize.isValid() ? originalSize : image.size();
    TDecodedImage* adopted = TDecodedImages::Adopt(c.get(), nullptr, f);
    f->SetPlanCache(std::move(c));
    TDecodedImages::Use(adopted);
}
