// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/pngrows.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

constexpr uchar kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// libpng's default limit on either side; larger claims are refused there too.
constexpr quint32 kMaxSide = 1000000;

quint32 Be32(const uchar* p)
{
    return (quint32{p[0]} << 24) | (quint32{p[1]} << 16) | (quint32{p[2]} << 8) | p[3];
}

struct TChunk {
    const uchar* Type = nullptr; // four letters, then the data
    const uchar* Data = nullptr;
    quint32 Length = 0;

    bool Is(const char (&name)[5]) const { return std::memcmp(Type, name, 4) == 0; }
    bool Critical() const { return (Type[0] & 0x20) == 0; }
    bool CrcOk() const
    {
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), Type, Length + 4);
        return crc == Be32(Data + Length);
    }
};

// The chunk at POS, false when none is there whole or its type is no four letters.
bool ChunkAt(const uchar* data, std::size_t size, std::size_t pos, TChunk& c)
{
    if (pos > size || size - pos < 12)
        return false;
    const quint32 length = Be32(data + pos);
    if (length > 0x7fffffffu || length > size - pos - 12)
        return false;
    c.Type = data + pos + 4;
    c.Data = c.Type + 4;
    c.Length = length;
    return std::all_of(c.Type, c.Type + 4,
                       [](uchar b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; });
}

// Room behind a row for reading a whole group of four bytes at its last pixel.
constexpr std::size_t kRowSlack = 4;

// The Paeth predictor, without branches: on scans its choices follow the noise, and mispredicted
// branches made this filter five times as slow as the others.
template <typename T> inline T Paeth(T a, T b, T c)
{
    const T pa = b - c;
    const T pb = a - c;
    const T pc = pa + pb;
    // Shifts and not a comparison: the vector form then needs nothing beyond SSE2.
    const auto abs = [](T v) {
        const T sign = v >> 15;
        return (v ^ sign) - sign;
    };
    const auto takeB = abs(pb) < abs(pa);
    const T pred = takeB ? b : a;
    const T best = takeB ? abs(pb) : abs(pa);
    return abs(pc) < best ? c : pred;
}

// The same on the channels of one pixel at a time: they do not depend on each other.
using TSamples = qint16 __attribute__((vector_size(8)));
using TSampleBytes = uchar __attribute__((vector_size(4)));

inline TSamples LoadPixel(const uchar* p)
{
    TSampleBytes b;
    std::memcpy(&b, p, sizeof b);
    return __builtin_convertvector(b, TSamples);
}

template <std::size_t Bpp> void PaethPixels(uchar* r, const uchar* p, std::size_t n)
{
    TSamples a = {}, c = {};
    for (std::size_t i = 0; i + Bpp <= n; i += Bpp) {
        const TSamples b = LoadPixel(p + i);
        const TSamples x = LoadPixel(r + i);
        a = (x + Paeth(a, b, c)) & 0xff;
        const TSampleBytes out = __builtin_convertvector(a, TSampleBytes);
        std::memcpy(r + i, &out, Bpp);
        c = b;
    }
}

} // namespace

struct TPngRowReader::TInflater {
    inflate_state State;
};

TPngRowReader::TPngRowReader(const uchar* data, std::size_t size) : FData(data), FDataSize(size)
{
    FOk = ReadHeader();
}

TPngRowReader::~TPngRowReader() = default;

bool TPngRowReader::ReadHeader()
{
    if (FDataSize < sizeof kSignature || std::memcmp(FData, kSignature, sizeof kSignature) != 0)
        return false;
    TChunk c;
    if (!ChunkAt(FData, FDataSize, FPos, c) || !c.Is("IHDR") || c.Length != 13 || !c.CrcOk())
        return false;
    const quint32 w = Be32(c.Data);
    const quint32 h = Be32(c.Data + 4);
    FDepth = c.Data[8];
    FColourType = c.Data[9];
    // Compression, filter method and interlacing: only the one of each read here.
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || c.Data[10] != 0 || c.Data[11] != 0 ||
        c.Data[12] != 0)
        return false;
    const bool fewBits = FDepth == 1 || FDepth == 2 || FDepth == 4;
    int channels = 0;
    switch (FColourType) {
    case 0: // grey
    case 3: // palette
        channels = 1;
        if (FDepth != 8 && !fewBits)
            return false;
        break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return false;
    }
    if (channels > 1 && FDepth != 8)
        return false;
    FAlpha = FColourType == 4 || FColourType == 6;
    FSize = QSize(static_cast<int>(w), static_cast<int>(h));
    FRowBytes = (std::size_t{w} * channels * FDepth + 7) / 8;
    FBytesPerPixel = std::max(1, channels * FDepth / 8);
    FPos += 12 + c.Length;
    if (FColourType == 0) {
        // Fewer bits are widened to 8 by repeating them, as libpng does: 255 / (2^bits - 1).
        const int top = (1 << FDepth) - 1;
        for (int i = 0; i <= top; ++i)
            FTable[i] = 0xff000000u | (static_cast<quint32>(i * 255 / top) * 0x010101u);
    }

    int paletteSize = -1;
    for (;; FPos += 12 + c.Length) {
        if (!ChunkAt(FData, FDataSize, FPos, c) || c.Is("IEND"))
            return false;
        if (c.Is("IDAT"))
            break;
        if (c.Is("PLTE")) {
            if (!c.CrcOk() || paletteSize >= 0 || c.Length == 0 || c.Length % 3 != 0 ||
                FColourType == 0 || FColourType == 4)
                return false;
            paletteSize = static_cast<int>(c.Length / 3);
            if (FColourType != 3)
                continue; // a suggestion for screens of few colours
            if (paletteSize > (1 << FDepth))
                return false;
            // An index past the palette reads as opaque black, as libpng expands it.
            std::fill(std::begin(FTable), std::end(FTable), 0xff000000u);
            for (int i = 0; i < paletteSize; ++i) {
                const uchar* p = c.Data + 3 * i;
                FTable[i] = 0xff000000u | (quint32{p[0]} << 16) | (quint32{p[1]} << 8) | p[2];
            }
        } else if (c.Is("tRNS")) {
            // A transparent grey level or colour is left to libpng.
            if (FColourType != 3 || paletteSize < 0 || !c.CrcOk() ||
                c.Length > static_cast<quint32>(paletteSize))
                return false;
            for (quint32 i = 0; i < c.Length; ++i)
                FTable[i] = (quint32{c.Data[i]} << 24) | (FTable[i] & 0xffffffu);
            FAlpha = FAlpha || c.Length > 0;
        } else if (c.Critical()) {
            return false;
        }
    }
    if (FColourType == 3 && paletteSize < 0)
        return false;

    FInflater = std::make_unique<TInflater>();
    isal_inflate_init(&FInflater->State);
    FInflater->State.crc_flag = ISAL_ZLIB;
    FCurrent.assign(FRowBytes + 1 + kRowSlack, 0);
    FPrevious.assign(FRowBytes + 1 + kRowSlack, 0); // the row above the first counts as zeros
    return NextData();
}

// Hands the inflater the next IDAT chunk's data; false when there is none.
bool TPngRowReader::NextData()
{
    TChunk c;
    while (ChunkAt(FData, FDataSize, FPos, c) && c.Is("IDAT")) {
        if (!c.CrcOk())
            return false;
        FPos += 12 + c.Length;
        if (c.Length == 0)
            continue;
        FInflater->State.next_in = const_cast<uint8_t*>(c.Data);
        FInflater->State.avail_in = c.Length;
        return true;
    }
    return false;
}

// Exactly N bytes of the picture data into OUT.
bool TPngRowReader::Inflate(uchar* out, std::size_t n)
{
    inflate_state& s = FInflater->State;
    s.next_out = out;
    s.avail_out = static_cast<uint32_t>(n);
    for (;;) {
        const uint32_t in = s.avail_in;
        const uint32_t room = s.avail_out;
        const int r = isal_inflate(&s);
#if defined(__x86_64__)
        // ISA-L returns with the upper halves of the AVX registers in use, which made the SSE
        // code after it, the average and zlib, two to three times as slow.
        static const bool avx = __builtin_cpu_supports("avx");
        if (avx)
            asm volatile("vzeroupper" ::: "memory");
#endif
        if (r != ISAL_DECOMP_OK)
            return false;
        if (s.avail_out == 0)
            return true;
        if (s.block_state == ISAL_BLOCK_FINISH)
            return false; // the data ends inside the picture
        if (s.avail_in == 0) {
            if (!NextData())
                return false;
        } else if (s.avail_in == in && s.avail_out == room) {
            return false;
        }
    }
}

void TPngRowReader::Unfilter(int filter)
{
    uchar* r = FCurrent.data() + 1;
    const uchar* p = FPrevious.data() + 1;
    const std::size_t n = FRowBytes;
    const std::size_t bpp = static_cast<std::size_t>(FBytesPerPixel);
    switch (filter) {
    case 1:             // Sub
        if (bpp == 1) { // the byte to the left in a register, as with Paeth below
            uchar a = 0;
            for (std::size_t i = 0; i < n; ++i)
                r[i] = a = static_cast<uchar>(r[i] + a);
        } else {
            for (std::size_t i = bpp; i < n; ++i)
                r[i] = static_cast<uchar>(r[i] + r[i - bpp]);
        }
        break;
    case 2: // Up
        for (std::size_t i = 0; i < n; ++i)
            r[i] = static_cast<uchar>(r[i] + p[i]);
        break;
    case 3: // Average
        if (bpp == 1) {
            int a = 0;
            for (std::size_t i = 0; i < n; ++i)
                r[i] = static_cast<uchar>(a = (r[i] + ((a + p[i]) >> 1)) & 0xff);
        } else {
            for (std::size_t i = 0; i < bpp && i < n; ++i)
                r[i] = static_cast<uchar>(r[i] + (p[i] >> 1));
            for (std::size_t i = bpp; i < n; ++i)
                r[i] = static_cast<uchar>(r[i] + ((r[i - bpp] + p[i]) >> 1));
        }
        break;
    case 4: // Paeth
        if (bpp == 4) {
            PaethPixels<4>(r, p, n);
        } else if (bpp == 3) {
            PaethPixels<3>(r, p, n);
        } else if (bpp == 2) {
            PaethPixels<2>(r, p, n);
        } else {
            // The byte to the left stays in a register: read back from the row, it made every
            // byte wait for the store before it.
            int a = 0, c = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const int b = p[i];
                a = (r[i] + Paeth(a, b, c)) & 0xff;
                r[i] = static_cast<uchar>(a);
                c = b;
            }
        }
        break;
    default: break;
    }
}

void TPngRowReader::Convert(quint32* out) const
{
    const uchar* r = FCurrent.data() + 1;
    const int w = FSize.width();
    switch (FColourType) {
    case 0:
    case 3:
        if (FDepth == 8) {
            for (int x = 0; x < w; ++x)
                out[x] = FTable[r[x]];
        } else {
            // The leftmost pixel in the highest bits.
            const unsigned mask = (1u << FDepth) - 1;
            for (int x = 0; x < w; ++r) {
                for (int shift = 8 - FDepth; shift >= 0 && x < w; shift -= FDepth)
                    out[x++] = FTable[(unsigned{*r} >> shift) & mask];
            }
        }
        break;
    case 2:
        for (int x = 0; x < w; ++x, r += 3)
            out[x] = 0xff000000u | (quint32{r[0]} << 16) | (quint32{r[1]} << 8) | r[2];
        break;
    case 4:
        for (int x = 0; x < w; ++x, r += 2)
            out[x] = (quint32{r[1]} << 24) | (quint32{r[0]} * 0x010101u);
        break;
    case 6:
        for (int x = 0; x < w; ++x, r += 4)
            out[x] = (quint32{r[3]} << 24) | (quint32{r[0]} << 16) | (quint32{r[1]} << 8) | r[2];
        break;
    default: break;
    }
}

bool TPngRowReader::Fail()
{
    FOk = false;
    return false;
}

bool TPngRowReader::ReadRow(quint32* out)
{
    if (!FOk || FRow >= FSize.height())
        return false;
    if (!Inflate(FCurrent.data(), FRowBytes + 1) || FCurrent[0] > 4)
        return Fail();
    Unfilter(FCurrent[0]);
    Convert(out);
    std::swap(FCurrent, FPrevious);
    ++FRow;
    return true;
}
