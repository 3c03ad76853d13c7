// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/pngwriter.h"

#include <QSysInfo>

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>

namespace {

void AppendBytes(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

void NoFlush(png_structp) {}

// libpng reports errors by longjmp; nothing in Write() between setjmp and the end owns memory
// that a jump would leak.
bool Write(const QImage& image, const TPngSettings& s, QByteArray* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendBytes, NoFlush);
    png_set_compression_level(png, s.Level);
    png_set_compression_strategy(png, s.Strategy);
    if (s.Filters != 0)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, s.Filters);
    const auto w = static_cast<png_uint_32>(image.width());
    const auto h = static_cast<png_uint_32>(image.height());
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, static_cast<png_uint_32>(image.dotsPerMeterX()),
                     static_cast<png_uint_32>(image.dotsPerMeterY()), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // RGB32 is 0xffRRGGBB per 32-bit word: B, G, R, filler in memory on little-endian machines.
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (png_uint_32 y = 0; y < h; ++y)
        png_write_row(png, image.constScanLine(static_cast<int>(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

TPngSettings PagePngSettings()
{
    TPngSettings s;
    s.Level = 3;
    s.Filters = PNG_FILTER_NONE;
    s.Strategy = Z_DEFAULT_STRATEGY;
    return s;
}

QByteArray EncodeRgb32Png(const QImage& image, const TPngSettings& settings)
{
    if (image.format() != QImage::Format_RGB32 || image.isNull())
        return QByteArray();
    QByteArray out;
    // A page compresses to a small fraction of its pixels; start with room for a typical one.
    out.reserve(static_cast<qsizetype>(image.sizeInBytes() / 40));
    if (!Write(image, settings, &out))
        return QByteArray();
    return out;
}
