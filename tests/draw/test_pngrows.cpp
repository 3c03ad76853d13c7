// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/images.h"
#include "draw/pngrows.h"
#include "tests/common/testpaths.h"
#include "tests/draw/pngfile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace pngfile;

namespace {

QImage ByQt(const QByteArray& png)
{
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
}

// All rows of PNG as the row reader gives them; empty when it declines or stops early.
QImage ByRowReader(const QByteArray& png)
{
    TPngRowReader r(reinterpret_cast<const uchar*>(png.constData()),
                    static_cast<std::size_t>(png.size()));
    if (!r.Ok())
        return QImage();
    QImage img(r.Size(), QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        if (!r.ReadRow(reinterpret_cast<quint32*>(img.scanLine(y))))
            return QImage();
    EXPECT_FALSE(r.ReadRow(reinterpret_cast<quint32*>(img.scanLine(0)))) << "past the last row";
    return img;
}

QImage Premultiplied(const QImage& img)
{
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// Every kind the reader takes, under every filter and all of them mixed, gives exactly the
// pixels libpng gives; the reader says so when a pixel may be transparent.
TEST(PngRowReader, ReadsEveryKindUnderEveryFilter)
{
    const struct {
        const char* what;
        int colourType, depth, palette, transparent;
    } kinds[] = {
        {"rgb", 2, 8, 0, 0},
        {"rgba", 6, 8, 0, 0},
        {"grey", 0, 8, 0, 0},
        {"grey+alpha", 4, 8, 0, 0},
        {"grey 1 bit", 0, 1, 0, 0},
        {"grey 2 bits", 0, 2, 0, 0},
        {"grey 4 bits", 0, 4, 0, 0},
        {"palette", 3, 8, 256, 0},
        {"palette 1 bit", 3, 1, 2, 0},
        {"palette 2 bits", 3, 2, 4, 0},
        {"palette 4 bits", 3, 4, 16, 0},
        {"palette, transparent", 3, 8, 256, 5},
    };
    for (const auto& k : kinds) {
        for (int filter = -1; filter <= 4; ++filter) {
            for (int width : {1, 13}) {
                SCOPED_TRACE(testing::Message()
                             << k.what << ", filter " << filter << ", width " << width);
                TPngSpec s;
                s.ColourType = k.colourType;
                s.Depth = k.depth;
                s.Palette = k.palette;
                s.Transparent = k.transparent;
                s.Filter = filter;
                s.Width = width;
                const QByteArray png = Png(s);
                const QImage want = ByQt(png);
                ASSERT_FALSE(want.isNull()) << "the fixture is no PNG";
                const QImage got = ByRowReader(png);
                ASSERT_FALSE(got.isNull());
                EXPECT_EQ(got, want);

                TPngRowReader r(reinterpret_cast<const uchar*>(png.constData()),
                                static_cast<std::size_t>(png.size()));
                EXPECT_EQ(r.HasAlpha(),
                          k.colourType == 4 || k.colourType == 6 || k.transparent > 0);
            }
        }
    }
}

// However the compressed data is cut into IDAT chunks, empty ones among them, the rows are the
// same; chunks the reader does not know are passed over unless they are critical.
TEST(PngRowReader, ChunkLayoutDoesNotMatter)
{
    TPngSpec s;
    s.ColourType = 6;
    s.Width = 40;
    s.Height = 30;
    const std::vector<QByteArray> rows = Rows(s);
    const QImage want = ByQt(Png(s, rows));
    for (int piece : {1, 7, 1000}) {
        SCOPED_TRACE(piece);
        s.IdatPiece = piece;
        EXPECT_EQ(ByRowReader(Png(s, rows)), want);
    }
    s.IdatPiece = 0;
    QByteArray split = Png(s, rows);
    const qsizetype idat = split.indexOf("IDAT") - 4;
    split.insert(idat, Chunk("IDAT", {}));
    EXPECT_EQ(ByRowReader(split), want) << "an empty IDAT first";
    EXPECT_EQ(ByRowReader(Png(s, rows, Chunk("tEXt", "Comment\0Plan EG"_ba))), want);
    EXPECT_TRUE(ByRowReader(Png(s, rows, Chunk("ABCD", "x"_ba))).isNull())
        << "an unknown critical chunk";
}

// What it does not read it declines up front, and the plan is still read another way.
TEST(PngRowReader, DeclinesOtherKindsWhichStillLoad)
{
    TPngSpec grey;
    grey.ColourType = 0;
    grey.Width = 40;
    grey.Height = 30;
    TPngSpec sixteen = grey;
    sixteen.Depth = 16;
    TPngSpec interlaced = grey;
    interlaced.ColourType = 2;
    interlaced.Interlace = 1;
    const QByteArray greyKey = Png(grey, Rows(grey), Chunk("tRNS", "\0\x40"_ba));
    TPngSpec rgb = grey;
    rgb.ColourType = 2;
    const QByteArray rgbKey = Png(rgb, Rows(rgb), Chunk("tRNS", "\0\x40\0\x40\0\x40"_ba));
    const struct {
        const char* what;
        QByteArray png;
        bool loads; // whole or scaled, by libpng or Qt
    } cases[] = {
        {"16 bits", Png(sixteen), true},
        {"interlaced", Png(interlaced), true},
        {"grey with a transparent level", greyKey, true},
        {"rgb with a transparent colour", rgbKey, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray& png = c.png;
        TPngRowReader r(reinterpret_cast<const uchar*>(png.constData()),
                        static_cast<std::size_t>(png.size()));
        EXPECT_FALSE(r.Ok());
        const TDecodeResult d = DecodeImage(png, 20);
        EXPECT_EQ(d.Image.isNull(), !c.loads) << d.Error.toStdString();
        EXPECT_EQ(d.Image.size(), QSize(20, 15));
    }
}

// Faults stop the reader at the row they spoil, never past the data: cut short, a wrong chunk
// CRC, damaged compressed data, an unknown filter, too little data. A picture whose rows are
// all there but whose data checksum is wrong still loads, as libpng does not check it.
TEST(PngRowReader, StopsAtFaults)
{
    TPngSpec s;
    s.Width = 50;
    s.Height = 40;
    const std::vector<QByteArray> rows = Rows(s);
    const QByteArray good = Png(s, rows);
    const qsizetype data = good.indexOf("IDAT") + 4;
    const qsizetype dataLength = qFromBigEndian<quint32>(good.constData() + data - 8);

    QByteArray badCrc = good; // the data whole, its CRC wrong
    badCrc[data + dataLength] = static_cast<char>(badCrc[data + dataLength] ^ 0x10);

    // Damage inside the compressed data with the chunk's CRC made right again.
    const auto withData = [&](const QByteArray& compressed) {
        QByteArray png = good.left(data - 8);
        png += Chunk("IDAT", compressed);
        return png + Chunk("IEND", {});
    };
    const QByteArray compressed = good.mid(data, dataLength);
    QByteArray damaged = compressed;
    for (qsizetype i = 2; i < damaged.size() - 4; i += 3)
        damaged[i] = static_cast<char>(0xFF);
    QByteArray wrongSum = compressed;
    wrongSum[wrongSum.size() - 1] = static_cast<char>(wrongSum.back() ^ 1);

    std::vector<QByteArray> fewer(rows.begin(), rows.end() - 3);
    TPngSpec unknownFilter = s;
    unknownFilter.Filter = 5;

    const struct {
        const char* what;
        QByteArray png;
        bool loads;
    } cases[] = {
        {"cut in the data", good.left(data + dataLength / 2), false},
        {"cut before the data", good.left(data - 8), false},
        {"wrong chunk CRC", badCrc, false},
        {"damaged compressed data", withData(damaged), false},
        {"too few rows", withData(PictureData(s, fewer)), false},
        {"unknown filter", Png(unknownFilter, rows), false},
        {"wrong data checksum", withData(wrongSum), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(ByRowReader(c.png).isNull());
        const TDecodeResult d = DecodeImage(c.png, 25);
        if (c.loads) {
            EXPECT_EQ(Premultiplied(d.Image), Premultiplied(DecodeImage(good, 25).Image));
        } else {
            EXPECT_TRUE(d.Image.isNull()) << "no half picture";
            EXPECT_FALSE(d.Error.isEmpty());
        }
    }
}

// Every picture of the PNG suite, read scaled, is the average of the pixels the suite lists for
// it, whichever reader reads it (the row reader, libpng, Qt); every broken one gives a message
// instead. The suite's own list is the judge: Qt's reader takes a transparent colour of 16-bit
// and 4-bit pictures for opaque.
TEST(PngRowReader, PngSuiteScaledEqualsTheAverageOfItsPixels)
{
    const QString dir = CorporaPath(u"PngSuite/"_s);
    const QStringList files = QDir(dir + u"png"_s).entryList({u"*.png"_s}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "corpus not present: " << dir.toStdString();
    int read = 0, refused = 0;
    for (const QString& fn : files) {
        SCOPED_TRACE(fn.toStdString());
        QFile f(dir + u"png/"_s + fn);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const TDecodeResult d = DecodeImage(bytes, 16);
        if (fn.startsWith(u'x')) {
            EXPECT_TRUE(d.Image.isNull());
            EXPECT_FALSE(d.Error.isEmpty());
            ++refused;
            continue;
        }
        QFile listed(dir + u"json/"_s + fn.chopped(4) + u".json"_s);
        ASSERT_TRUE(listed.open(QIODevice::ReadOnly));
        const QJsonArray samples = QJsonDocument::fromJson(listed.readAll()).array();
        const QSize size = d.OriginalSize;
        ASSERT_EQ(samples.size(), 4 * size.width() * size.height());
        if (std::max(size.width(), size.height()) <= 16)
            continue; // nothing to scale
        ASSERT_FALSE(d.Image.isNull()) << d.Error.toStdString();
        const bool sixteen = std::any_of(samples.begin(), samples.end(),
                                         [](const QJsonValue& v) { return v.toInt() > 255; });
        QImage whole(size, QImage::Format_ARGB32);
        for (int i = 0; i < size.width() * size.height(); ++i) {
            int c[4];
            for (int k = 0; k < 4; ++k) {
                const int v = samples[4 * i + k].toInt();
                c[k] = sixteen ? (v * 255 + 32895) >> 16 : v; // as libpng scales 16 bits
            }
            whole.setPixel(i % size.width(), i / size.width(), qRgba(c[0], c[1], c[2], c[3]));
        }
        // 16-bit samples may be rounded to 8 bits a little differently.
        EXPECT_LE(WorstChannelDifference(d.Image, AreaScaled(whole, d.Image.size())),
                  sixteen ? 1 : 0);
        ++read;
    }
    EXPECT_GT(read, 100);
    EXPECT_GT(refused, 10);
}
