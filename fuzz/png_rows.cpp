// SPDX-License-Identifier: GPL-3.0-or-later
// A PNG as the plan loader reads it a row at a time: never past its data, and a picture it reads
// to the end has the pixels Qt's reader (libpng) gives it.
#include "fuzz/fuzzinput.h"

#include "draw/pngrows.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzApplication(true);
    TPngRowReader reader(data, size);
    const QSize s = reader.Size();
    if (!reader.Ok() || qint64{s.width()} * s.height() > 4'000'000)
        return 0;
    QImage rows(s, QImage::Format_ARGB32);
    for (int y = 0; y < s.height(); ++y)
        if (!reader.ReadRow(reinterpret_cast<quint32*>(rows.scanLine(y))))
            return 0;
    const QImage qt = QImage::fromData(Bytes(data, size), "PNG");
    // Palette indices past the palette: Qt's whole read takes the first colour, libpng's
    // expansion and the row reader black.
    if (qt.isNull() || qt.format() == QImage::Format_Indexed8 || qt.format() == QImage::Format_Mono)
        return 0;
    const QImage want = qt.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (want.pixel(x, y) != rows.pixel(x, y)) {
                std::fprintf(stderr, "at %d,%d the row reader gives %08x, Qt %08x (format %d)\n", x,
                             y, rows.pixel(x, y), want.pixel(x, y), int(qt.format()));
                std::abort();
            }
    return 0;
}
