// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>

// How the PNG writer compresses: zlib level and strategy, and the row filters libpng may choose
// from (PNG_FILTER_* bits; several let libpng pick per row, which costs time).
struct TPngSettings {
    int Level = 6;
    int Filters = 0;  // 0: libpng's default (all filters)
    int Strategy = 0; // Z_DEFAULT_STRATEGY
};

// The settings of the PNG export, chosen by measuring printed pages (bench/, BM_PngSettings): a
// page is mostly white with runs of flat colour, which zlib level 3 without row filters compresses
// as small as the default level with filters chosen per row, in about a quarter of the time.
TPngSettings PagePngSettings();

// PNG encoding of an opaque RGB32 image through libpng with Settings; 8-bit RGB without alpha,
// the image's resolution kept. Empty when the image is not RGB32 or encoding fails.
QByteArray EncodeRgb32Png(const QImage& image, const TPngSettings& settings);
