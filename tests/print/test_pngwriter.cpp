// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/pngwriter.h"
#include "print/render.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

namespace {

// Colourful enough that every filter and both byte orders of a pixel would show a mistake.
QImage Pattern(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 37) & 255, (y * 11) & 255, (x * y + 7) & 255));
    QPainter p(&img);
    p.fillRect(5, 5, 20, 9, QColor(0x1F, 0x3B, 0x5C));
    // Painting has to end before the image is changed further and returned.
    p.end();
    // 300 dots per inch of 0.0254 m are 11811 dots per metre.
    img.setDotsPerMeterX(11811); // 300 dpi
    img.setDotsPerMeterY(11811);
    return img;
}

QImage Decode(const QByteArray& png)
{
    QBuffer buf;
    buf.setData(png);
    buf.open(QIODevice::ReadOnly);
    QImageReader r(&buf, "PNG");
    return r.read();
}

} // namespace

TEST(PngWriter, EverySettingGivesTheExactPixelsAndResolution)
{
    const QImage img = Pattern(61, 23);
    // Compression levels from 0 to 9 with different filters and strategies, and the settings used
    // for pages. They may change the size of the file but never a pixel.
    const TPngSettings cases[] = {
        {6, 0, Z_DEFAULT_STRATEGY},        {1, PNG_FILTER_UP, Z_RLE},
        {1, PNG_FILTER_SUB, Z_RLE},        {0, PNG_FILTER_NONE, Z_DEFAULT_STRATEGY},
        {9, PNG_FILTER_PAETH, Z_FILTERED}, PagePngSettings(),
    };
    for (const TPngSettings& s : cases) {
        const QByteArray png = EncodeRgb32Png(img, s);
        ASSERT_FALSE(png.isEmpty()) << s.Level << " " << s.Filters;
        const QImage back = Decode(png);
        // The reader may choose another pixel format, and images of different formats do not
        // compare equal, so the result is converted first.
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), img) << s.Level << " " << s.Filters;
        EXPECT_EQ(back.dotsPerMeterX(), 11811);
    }
    EXPECT_EQ(Decode(EncodePng(img)).convertToFormat(QImage::Format_RGB32), img);
}

TEST(PngWriter, OtherFormatsKeepTheirAlphaThroughQt)
{
    QImage img(8, 4, QImage::Format_ARGB32);
    img.fill(qRgba(10, 200, 30, 77));
    // An empty array is how EncodeRgb32Png turns down an image it does not handle, here one with
    // alpha and below a null image. EncodePng still has to deliver a PNG for the first.
    EXPECT_TRUE(EncodeRgb32Png(img, PagePngSettings()).isEmpty());
    const QImage back = Decode(EncodePng(img));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(qAlpha(back.pixel(3, 2)), 77);
    EXPECT_TRUE(EncodeRgb32Png(QImage(), PagePngSettings()).isEmpty());
}
