// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/images.h"
#include "draw/pngrows.h"

#include "model/errors.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>

#include <png.h>

#include <atomic>
#include <csetjmp>
#include <cstring>
#include <cmath>
#include <mutex>
#include <string_view>
#include <vector>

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

namespace {

// Weights of the source pixels one target pixel covers: an area average in 8-bit fixed point.
// The weights of every target pixel add up to exactly kOne, so a channel weighted down a column
// stays within 16 bits (255 · kOne) and weighted again along the row within 32.
constexpr int kOne = 256;

// Every target pixel takes Count source pixels from First on, padded with zero weights to the
// same count for all, which keeps the inner loop free of unforeseeable branches.
struct TSpans {
    std::vector<int> First;
    std::vector<quint32> Weights; // Count per target pixel
    int Count = 0;
};

TSpans AreaSpans(int src, int dst)
{
    TSpans s;
    s.First.resize(dst);
    s.Count = (src + dst - 1) / dst + 1;
    s.Weights.assign(std::size_t(dst) * s.Count, 0);
    // Target pixel i covers [i·src, (i+1)·src) and source pixel j [j·dst, (j+1)·dst), both in
    // units of 1/dst of a source pixel; the weights are rounded cumulatively to sum to kOne.
    for (int i = 0; i < dst; ++i) {
        const qint64 lo = qint64{i} * src;
        const qint64 hi = lo + src;
        s.First[i] = static_cast<int>(lo / dst);
        quint32* w = s.Weights.data() + std::size_t(i) * s.Count;
        int given = 0;
        qint64 covered = 0;
        for (int j = s.First[i]; qint64{j} * dst < hi && j < src; ++j) {
            covered += std::min(hi, qint64{j + 1} * dst) - std::max(lo, qint64{j} * dst);
            const int upTo = static_cast<int>((covered * kOne + src / 2) / src);
            w[j - s.First[i]] = static_cast<quint32>(upTo - given);
            given = upTo;
        }
    }
    return s;
}

// Eight 16-bit lanes: the channels of two pixels.
using TLanes = quint16 __attribute__((vector_size(16)));
using TBytes = quint8 __attribute__((vector_size(8)));
// The four channels of one pixel: as summed down a column, and while weighted along a row.
// Floats add the weighted channels exactly: every product and sum is a whole number below
// 255 · kOne² < 2^24, and they take the fewest vector steps on every machine.
using TChannels = quint16 __attribute__((vector_size(8)));
using TInts = qint32 __attribute__((vector_size(16)));
using TFloats = float __attribute__((vector_size(16)));
// Four pixels.
using TPixels = quint32 __attribute__((vector_size(16)));

// qPremultiply on four pixels at once, to the same values.
inline TPixels Premultiplied(TPixels x)
{
    const TPixels a = x >> 24;
    TPixels t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff) * a;
    x = (x + ((x >> 8) & 0xff) + 0x80);
    x &= 0xff00;
    return x | t | (a << 24);
}

// Reduces rows of premultiplied ARGB, given one after the other from the top, to Size: each
// source row is weighted into the target row it falls in (two across a border), and a finished
// target row is then weighted along. Column first keeps the bulk of the work to one
// multiply-add per channel on whole rows, which the compiler turns into vector code.
class TAreaScaler {
public:
    // The result lives in plain memory, not in 2-MB pages: on virtual machines that give freed
    // memory back to their host, a plan's 100 MB took 45 ms to touch first in 4-KB pages and
    // 85–330 ms in 2-MB pages fresh from the host.
    TAreaScaler(QSize from, QSize to, bool alpha)
        : FOut(to, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32),
          FCols(AreaSpans(from.width(), to.width())), FRows(AreaSpans(from.height(), to.height())),
          // Room past the row for the padded spans and for whole pairs of pixels.
          FRow(std::size_t(from.width()) + FCols.Count + 2, 0),
          FColumn((std::size_t(from.width()) + FCols.Count + 2) / 2),
          FColWeights(FCols.Weights.begin(), FCols.Weights.end())
    {
    }
    bool Ok() const { return !FOut.isNull(); }
    // Room for the next source row as premultiplied ARGB, for AddRow().
    quint32* Row() { return FRow.data(); }
    // The next source row, as 32-bit pixels, premultiplied unless Straight.
    void AddRow(const quint32* row, bool straight = false)
    {
        const std::size_t w = FRow.size() - FCols.Count - 2;
        if (straight) {
            std::size_t x = 0;
            for (; x + 4 <= w; x += 4) {
                TPixels v;
                std::memcpy(&v, row + x, sizeof v);
                v = Premultiplied(v);
                std::memcpy(FRow.data() + x, &v, sizeof v);
            }
            for (; x < w; ++x)
                FRow[x] = qPremultiply(row[x]);
        } else {
            std::memcpy(FRow.data(), row, w * sizeof(quint32));
        }
        AddRow();
    }
    // The row in Row().
    void AddRow()
    {
        // A source row adds to the target rows it overlaps: this one and, across a border,
        // the next.
        while (FY < FOut.height()) {
            const int k = FSourceY - FRows.First[FY];
            const quint32* wr = FRows.Weights.data() + std::size_t(FY) * FRows.Count;
            if (k >= 0 && k < FRows.Count && wr[k] != 0)
                AddToColumn(static_cast<quint16>(wr[k]));
            // Done with this target row when no later source row has weight in it.
            bool more = false;
            for (int j = k + 1; j < FRows.Count; ++j)
                more = more || (j >= 0 && wr[j] != 0);
            if (more)
                break;
            Emit();
        }
        ++FSourceY;
    }
    QImage Take() { return std::move(FOut); }

private:
    void AddToColumn(quint16 weight)
    {
        const auto* in = reinterpret_cast<const uchar*>(FRow.data());
        TLanes* acc = FColumn.data();
        const std::size_t n = FColumn.size();
        for (std::size_t i = 0; i < n; ++i) {
            TBytes b;
            std::memcpy(&b, in + 8 * i, sizeof b);
            acc[i] += __builtin_convertvector(b, TLanes) * weight;
        }
    }

    void Emit()
    {
        auto* line = reinterpret_cast<quint32*>(FOut.scanLine(FY));
        const auto* column = reinterpret_cast<const quint16*>(FColumn.data());
        const bool opaque = FOut.format() == QImage::Format_RGB32;
        const int n = FCols.Count;
        constexpr quint32 kHalf = 1u << 15;
        const int dw = FOut.width();
        for (int x = 0; x < dw; ++x) {
            const quint16* p = column + 4 * std::size_t(FCols.First[x]);
            const float* w = FColWeights.data() + std::size_t(x) * n;
            TFloats sum = {};
            for (int i = 0; i < n; ++i) {
                TChannels c;
                std::memcpy(&c, p + 4 * i, sizeof c);
                sum += __builtin_convertvector(__builtin_convertvector(c, TInts), TFloats) * w[i];
            }
            const TInts r = (__builtin_convertvector(sum, TInts) + qint32{kHalf}) >> 16;
            const quint32 v = quint32(r[0]) | (quint32(r[1]) << 8) | (quint32(r[2]) << 16) |
                              (quint32(r[3]) << 24);
            line[x] = opaque ? v | 0xff000000u : v;
        }
        std::fill(FColumn.begin(), FColumn.end(), TLanes{});
        ++FY;
    }

    QImage FOut;
    TSpans FCols, FRows;
    std::vector<quint32> FRow;
    std::vector<TLanes> FColumn; // the target row being summed, 16 bits per channel
    std::vector<float> FColWeights;
    int FY = 0;
    int FSourceY = 0;
};

struct TPngSource {
    const uchar* Data;
    std::size_t Size;
    std::size_t Pos;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t n)
{
    auto* src = static_cast<TPngSource*>(png_get_io_ptr(png));
    if (n > src->Size - src->Pos)
        png_error(png, "truncated");
    std::memcpy(out, src->Data + src->Pos, n);
    src->Pos += n;
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// Errors are not printed: the caller falls back on Qt's reader, which names them.
[[noreturn]] void QuietPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Reads the rows of PNG into Scaler; false when libpng fails. Holds no C++ objects, as libpng
// leaves through longjmp on an error.
bool ReadPngRows(png_structp png, TAreaScaler* scaler, quint32* row, int height, bool alpha)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int y = 0; y < height; ++y) {
        png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
        scaler->AddRow(row, alpha);
    }
    return true;
}

bool ReadPngInfo(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

bool UpdatePngInfo(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_update_info(png, info);
    return true;
}

// A PNG read row by row straight into the average, without its full picture in memory; null
// when the row reader declines it or finds a fault.
QImage ReadPngRowsScaled(const QByteArray& data, QSize to)
{
    TPngRowReader png(reinterpret_cast<const uchar*>(data.constData()),
                      static_cast<std::size_t>(data.size()));
    const QSize from = png.Size();
    if (!png.Ok() || to.width() > from.width() || to.height() > from.height())
        return QImage();
    TAreaScaler scaler(from, to, png.HasAlpha());
    if (!scaler.Ok())
        return QImage();
    std::vector<quint32> straight(png.HasAlpha() ? std::size_t(from.width()) : 0);
    for (int y = 0; y < from.height(); ++y) {
        if (straight.empty()) {
            if (!png.ReadRow(scaler.Row()))
                return QImage();
            scaler.AddRow();
        } else {
            if (!png.ReadRow(straight.data()))
                return QImage();
            scaler.AddRow(straight.data(), true);
        }
    }
    return scaler.Take();
}

// The same through libpng, for the kinds the row reader leaves (16 bits, a transparent colour
// key) or a fault it stops at that libpng passes over (a wrong checksum of the data); null when
// libpng cannot read it so (interlaced, or an error), which the caller then leaves to Qt's reader
// for its message.
QImage ReadPngScaled(const QByteArray& data, QSize to)
{
    if (QImage img = ReadPngRowsScaled(data, to); !img.isNull())
        return img;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietPngError, IgnorePngWarning);
    if (!png)
        return QImage();
    png_infop info = png_create_info_struct(png);
    const auto done = qScopeGuard([&] { png_destroy_read_struct(&png, &info, nullptr); });
    if (!info)
        return QImage();
    TPngSource src{reinterpret_cast<const uchar*>(data.constData()),
                   static_cast<std::size_t>(data.size()), 0};
    png_set_read_fn(png, &src, ReadPngBytes);
#ifdef PNG_IGNORE_ADLER32
    // The chunk CRCs, still checked, already guard the same compressed bytes.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    if (!ReadPngInfo(png, info) || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        return QImage();
    const int w = static_cast<int>(png_get_image_width(png, info));
    const int h = static_cast<int>(png_get_image_height(png, info));
    const int type = png_get_color_type(png, info);
    const bool alpha =
        (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (w <= 0 || h <= 0 || to.width() > w || to.height() > h)
        return QImage();
    // To Qt's ARGB32 in memory order on little-endian machines: B, G, R, A.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!alpha)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    if (!UpdatePngInfo(png, info) || png_get_rowbytes(png, info) != std::size_t(w) * 4)
        return QImage();
    TAreaScaler scaler(QSize(w, h), to, alpha);
    if (!scaler.Ok())
        return QImage();
    std::vector<quint32> row(w);
    if (!ReadPngRows(png, &scaler, row.data(), h, alpha))
        return QImage();
    return scaler.Take();
}

} // namespace

QImage AreaScaled(const QImage& image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return QImage();
    if (size.width() > image.width() || size.height() > image.height())
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage src = image;
    switch (src.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8: break;
    default: src = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    TAreaScaler scaler(src.size(), size, src.hasAlphaChannel());
    if (!scaler.Ok())
        return QImage();
    const int w = src.width();
    quint32 table[256] = {};
    if (src.format() == QImage::Format_Indexed8) {
        const QList<QRgb> colours = src.colorTable();
        for (int i = 0; i < 256; ++i)
            table[i] = i < colours.size() ? qPremultiply(colours[i]) : 0xff000000u;
    } else if (src.format() == QImage::Format_Grayscale8) {
        for (int i = 0; i < 256; ++i)
            table[i] = 0xff000000u | (static_cast<quint32>(i) * 0x010101u);
    }
    for (int y = 0; y < src.height(); ++y) {
        const uchar* line = src.constScanLine(y);
        switch (src.format()) {
        case QImage::Format_Indexed8:
        case QImage::Format_Grayscale8: {
            quint32* pixels = scaler.Row();
            for (int x = 0; x < w; ++x)
                pixels[x] = table[line[x]];
            scaler.AddRow();
            break;
        }
        case QImage::Format_ARGB32:
            scaler.AddRow(reinterpret_cast<const quint32*>(line), true);
            break;
        default: scaler.AddRow(reinterpret_cast<const quint32*>(line));
        }
    }
    return scaler.Take();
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
    // Qt's scaled PNG read is several times slower than reading whole and averaging down, so it
    // is kept for pictures over the limit; PNG rows go straight into the average. libjpeg scales
    // in its DCT, cheaper than any later average.
    if (scaleDown && (OverDecodeLimit(res.OriginalSize) || format == "jpeg"))
        reader.setScaledSize(scaled);
    else if (scaleDown && format == "png") {
        res.Image = ReadPngScaled(data, scaled);
        if (!res.Image.isNull())
            return res;
    }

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
        img = AreaScaled(img, ScaledSize(img.size(), maxSide));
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

void AppendPngBytes(png_structp png, png_bytep bytes, png_size_t n)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(n));
}

void FlushPng(png_structp) {}

// Writes Img's rows; premultiplied ones are made straight a row at a time through Row (room
// for one row), so that no second picture of the plan's size is needed.
bool WritePngRows(png_structp png, png_infop info, const QImage* img, quint32* row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_info(png, info);
    png_set_bgr(png);
    if (!img->hasAlphaChannel())
        png_set_filler(png, 0, PNG_FILLER_AFTER); // drops the unused fourth byte
    const bool premultiplied = img->format() == QImage::Format_ARGB32_Premultiplied;
    const int w = img->width();
    for (int y = 0; y < img->height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(img->constScanLine(y));
        if (premultiplied) {
            for (int x = 0; x < w; ++x)
                row[x] = qUnpremultiply(line[x]);
            line = row;
        }
        png_write_row(png, reinterpret_cast<png_const_bytep>(line));
    }
    png_write_end(png, nullptr);
    return true;
}

// The PNG of a 32-bit picture, written with libpng: only the "up" filter instead of Qt's choice
// per row halves the time on plans (333 against 619 ms at 6000 px) at about 1.04 × the size.
// Empty on failure.
QByteArray EncodePlanPng(const QImage& image)
{
    const QImage::Format f = image.format();
    const QImage img = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
                               f == QImage::Format_ARGB32_Premultiplied
                           ? image
                           : image.convertToFormat(QImage::Format_ARGB32);
    QByteArray out;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietPngError, IgnorePngWarning);
    if (!png)
        return out;
    png_infop info = png_create_info_struct(png);
    const auto done = qScopeGuard([&] { png_destroy_write_struct(&png, &info); });
    if (!info)
        return out;
    png_set_write_fn(png, &out, AppendPngBytes, FlushPng);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    // Levels 1–3 wrote the corpus plans 1.5–4 × larger, RLE twice as large; 4 was no faster.
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.width()),
                 static_cast<png_uint_32>(img.height()), 8,
                 img.hasAlphaChannel() ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    std::vector<quint32> row(std::size_t(img.width()));
    if (!WritePngRows(png, info, &img, row.data()))
        out.clear();
    return out;
}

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
        const QImage::Format f = d.Image.format();
        if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
            f == QImage::Format_ARGB32_Premultiplied) {
            png = EncodePlanPng(d.Image);
        } else { // Qt keeps a palette or grey picture so
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            QImageWriter writer(&buf, "png");
            writer.setQuality(45);
            if (!writer.write(d.Image))
                png.clear();
        }
        if (png.isEmpty())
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
    res.OriginalSize = decoded.OriginalSize.isValid() ? decoded.OriginalSize : decoded.Image.size();
    res.Image = std::move(decoded.Image);
    // RGB32 keeps its alpha byte at 255, so it is premultiplied ARGB as it is: no 100-MB copy.
    if (res.Image.format() == QImage::Format_RGB32)
        res.Image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    else
        res.Image.convertTo(QImage::Format_ARGB32_Premultiplied);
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
