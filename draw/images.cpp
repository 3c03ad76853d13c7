// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/images.h"

#include "model/errors.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

int gDecodeCount = 0;

// Codecs that cannot scale while reading (BMP, GIF, TIFF …) first build the full picture; a
// large but legitimate one must not fail on Qt's default 256 MB limit.
class TAllocationLimitGuard {
public:
    explicit TAllocationLimitGuard(int mbytes) : FOld(QImageReader::allocationLimit())
    {
        if (FOld != 0 && FOld < mbytes)
            QImageReader::setAllocationLimit(mbytes);
    }
    ~TAllocationLimitGuard() { QImageReader::setAllocationLimit(FOld); }
    TAllocationLimitGuard(const TAllocationLimitGuard&) = delete;
    TAllocationLimitGuard& operator=(const TAllocationLimitGuard&) = delete;

private:
    int FOld;
};

constexpr int kDecodeAllocationLimitMB = 1024;

// Whether the picture's header alone rules it out: its full size, at the 4 bytes a pixel Qt's
// readers count whatever the format, exceeds the allocation limit. A reader that builds the full
// picture would be refused and only report damaged data; one that scales while reading can
// take minutes, also over a small file that merely claims such a size.
bool TooLargeToDecode(QSize s)
{
    const qint64 bytes = static_cast<qint64>(s.width()) * s.height() * 4;
    return s.isValid() && bytes > (qint64{kDecodeAllocationLimitMB} << 20);
}

QString ReaderError(const QImageReader& r)
{
    switch (r.error()) {
    case QImageReader::UnsupportedFormatError:
        return u"unbekanntes oder nicht unterstütztes Bildformat"_s;
    case QImageReader::InvalidDataError:
        return u"die Bilddaten sind beschädigt oder unvollständig"_s;
    case QImageReader::DeviceError:
        return u"die Bilddaten konnten nicht gelesen werden"_s;
    default:
        break;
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
    if (TooLargeToDecode(res.OriginalSize)) {
        res.TooLarge = true;
        res.Error = u"das Bild ist zu groß (%1 × %2 Pixel)"_s.arg(
            QString::number(res.OriginalSize.width()), QString::number(res.OriginalSize.height()));
        return res;
    }
    const bool scaleDown =
        maxSide > 0 && res.OriginalSize.isValid() &&
        std::max(res.OriginalSize.width(), res.OriginalSize.height()) > maxSide;
    if (scaleDown)
        reader.setScaledSize(ScaledSize(res.OriginalSize, maxSide));

    TAllocationLimitGuard guard(kDecodeAllocationLimitMB);
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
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

QString LoadImageFile(const QString& fileName, int maxSide, QByteArray& data, QString& ext,
                      const QString& tip)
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
        return u"Das Bild konnte nicht gelesen werden: die Datei „%1“ ist größer als %2 MB."_s
            .arg(QFileInfo(fileName).fileName(), QString::number(kMaxImageFileBytes >> 20));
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
        if (!d.Image.save(&buf, "PNG"))
            return u"Das Bild konnte nicht gelesen werden: PNG-Kodierung fehlgeschlagen"_s;
        data = png;
        ext = u".png"_s;
    }
    return QString();
}
