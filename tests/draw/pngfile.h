// SPDX-License-Identifier: GPL-3.0-or-later
// PNG files written byte by byte, and a comparison of pictures, for the tests of the picture
// readers.
#pragma once

#include <QByteArray>
#include <QImage>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pngfile {

// PNG files written here byte by byte, so that every filter, kind and chunk layout can be asked
// for; Qt's reader, which goes through libpng, is the judge of what they hold.
struct TPngSpec {
    int ColourType = 2; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int Depth = 8;
    int Width = 13;
    int Height = 6;
    int Filter = -1; // the filter of every row; -1: row y gets y % 5
    int Interlace = 0;
    int Palette = 0;     // PLTE entries for palette pictures
    int Transparent = 0; // tRNS entries
    int IdatPiece = 0;   // bytes of compressed data per IDAT chunk, 0: all in one
};

inline int Channels(int colourType)
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

inline QByteArray Be32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (24 - 8 * i));
    return b;
}

inline QByteArray Chunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.constData()),
                            static_cast<uInt>(typed.size()));
    return Be32(static_cast<quint32>(data.size())) + typed + Be32(static_cast<quint32>(crc));
}

// Samples of a picture of SPEC: long runs, steps and noise, so that every filter's predictor
// takes each of its choices.
inline std::vector<QByteArray> Rows(const TPngSpec& s)
{
    const int rowBytes = (s.Width * Channels(s.ColourType) * s.Depth + 7) / 8;
    std::vector<QByteArray> rows;
    quint32 seed = 99;
    for (int y = 0; y < s.Height; ++y) {
        QByteArray r(rowBytes, '\0');
        for (int i = 0; i < rowBytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            r[i] = static_cast<char>((i / 5 + y) % 3 == 0 ? (seed >> 16)
                                     : i < 4              ? 0xFF
                                                          : 0x40 * (y % 4));
        }
        rows.push_back(r);
    }
    return rows;
}

inline int Predict(int filter, int a, int b, int c)
{
    switch (filter) {
    case 1: return a;
    case 2: return b;
    case 3: return (a + b) / 2;
    case 4: {
        const int p = a + b - c;
        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
    default: return 0;
    }
}

// ROWS filtered, each with its filter byte in front.
inline QByteArray Filtered(const TPngSpec& s, const std::vector<QByteArray>& rows, int bpp)
{
    QByteArray raw;
    QByteArray previous(rows.empty() ? 0 : rows[0].size(), '\0');
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        const QByteArray& r = rows[static_cast<std::size_t>(y)];
        const int filter = s.Filter >= 0 ? s.Filter : y % 5;
        raw += static_cast<char>(filter);
        for (int i = 0; i < r.size(); ++i) {
            const int a = i >= bpp ? uchar(r[i - bpp]) : 0;
            const int b = uchar(previous[i]);
            const int c = i >= bpp ? uchar(previous[i - bpp]) : 0;
            raw += static_cast<char>(uchar(r[i]) - Predict(filter, a, b, c));
        }
        previous = r;
    }
    return raw;
}

// The filtered and compressed picture data of ROWS; interlaced in whole bytes a sample only.
inline QByteArray PictureData(const TPngSpec& s, const std::vector<QByteArray>& rows)
{
    const int bpp = std::max(1, Channels(s.ColourType) * s.Depth / 8);
    QByteArray raw;
    if (s.Interlace == 0) {
        raw = Filtered(s, rows, bpp);
    } else { // Adam7: first column, first row, steps across and down of each pass
        const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : passes) {
            std::vector<QByteArray> pass;
            for (int y = p[1]; y < s.Height; y += p[3]) {
                QByteArray r;
                for (int x = p[0]; x < s.Width; x += p[2])
                    r += rows[static_cast<std::size_t>(y)].mid(x * bpp, bpp);
                if (!r.isEmpty())
                    pass.push_back(r);
            }
            raw += Filtered(s, pass, bpp);
        }
    }
    return qCompress(raw).mid(4); // Qt's compress is a zlib stream behind a 4-byte length
}

inline QByteArray Png(const TPngSpec& s, const std::vector<QByteArray>& rows,
                      const QByteArray& extra = {})
{
    QByteArray header = Be32(static_cast<quint32>(s.Width)) + Be32(static_cast<quint32>(s.Height));
    header += static_cast<char>(s.Depth);
    header += static_cast<char>(s.ColourType);
    header += QByteArray(2, '\0');
    header += static_cast<char>(s.Interlace);
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header);
    if (s.Palette > 0) {
        QByteArray plte;
        for (int i = 0; i < s.Palette; ++i)
            for (int v : {i * 37, 255 - i * 11, i * i})
                plte += static_cast<char>(v);
        png += Chunk("PLTE", plte);
    }
    if (s.Transparent > 0) {
        QByteArray trns;
        for (int i = 0; i < s.Transparent; ++i)
            trns += static_cast<char>(i * 50);
        png += Chunk("tRNS", trns);
    }
    png += extra;
    const QByteArray data = PictureData(s, rows);
    const int piece = s.IdatPiece > 0 ? s.IdatPiece : static_cast<int>(data.size());
    for (qsizetype i = 0; i < data.size(); i += piece)
        png += Chunk("IDAT", data.mid(i, piece));
    return png + Chunk("IEND", {});
}

inline QByteArray Png(const TPngSpec& s)
{
    return Png(s, Rows(s));
}

// The rows of an RGB32 picture as 8-bit RGB samples.
inline std::vector<QByteArray> RgbRows(const QImage& image)
{
    std::vector<QByteArray> rows;
    for (int y = 0; y < image.height(); ++y) {
        QByteArray r;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            for (int v : {qRed(p), qGreen(p), qBlue(p)})
                r += static_cast<char>(v);
        }
        rows.push_back(r);
    }
    return rows;
}

// The largest difference of one channel between A and B as premultiplied ARGB; 256 when their
// sizes differ.
inline int WorstChannelDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int y = 0; y < pa.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
        for (int x = 0; x < pa.width(); ++x)
            for (int shift : {0, 8, 16, 24})
                worst = std::max(
                    worst, std::abs(int((p[x] >> shift) & 0xff) - int((q[x] >> shift) & 0xff)));
    }
    return worst;
}

} // namespace pngfile
