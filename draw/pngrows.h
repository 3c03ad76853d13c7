// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a PNG a row at a time, for pictures too large to be worth holding whole: the loader of
// large plans averages the rows down as they come.
#pragma once

#include <QSize>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

// The rows of a PNG file in memory, top to bottom, as Qt's ARGB32 pixels (straight alpha).
// Inflates with ISA-L, which on plans is six times as fast as zlib. Reads non-interlaced
// pictures of 8-bit grey, grey with alpha, RGB, RGBA and palette, and grey and palette of 1, 2
// and 4 bits; it declines every other kind (16 bits, interlaced, a transparent colour key), and
// stops at the first fault it finds, without a message: its caller reads such a picture another
// way, which also names the fault.
class TPngRowReader {
public:
    // Reads the header. DATA must stay as it is while the reader is used.
    TPngRowReader(const uchar* data, std::size_t size);
    ~TPngRowReader();
    TPngRowReader(const TPngRowReader&) = delete;
    TPngRowReader& operator=(const TPngRowReader&) = delete;

    // Whether the picture is of a kind read here and no fault was found so far.
    bool Ok() const { return FOk; }
    QSize Size() const { return FSize; }
    // Whether a pixel may be less than opaque.
    bool HasAlpha() const { return FAlpha; }

    // The next row into OUT, room for Size().width() pixels; false at a fault or past the end.
    bool ReadRow(quint32* out);

private:
    bool ReadHeader();
    bool NextData();
    bool Inflate(uchar* out, std::size_t n);
    void Unfilter(int filter);
    void Convert(quint32* out) const;
    bool Fail();

    struct TInflater;

    const uchar* FData;
    std::size_t FDataSize;
    std::size_t FPos = 8; // the next chunk
    std::unique_ptr<TInflater> FInflater;
    QSize FSize;
    int FColourType = 0;
    int FDepth = 0;
    int FBytesPerPixel = 1; // as filters count them: at least 1
    std::size_t FRowBytes = 0;
    bool FAlpha = false;
    bool FOk = false;
    int FRow = 0;
    quint32 FTable[256] = {};               // palette or grey levels as ARGB32
    std::vector<uchar> FCurrent, FPrevious; // a filter byte, then the row
};
