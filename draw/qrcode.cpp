// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/qrcode.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>

QImage QrCodeImage(const QString& text, int scale)
{
    if (text.isEmpty())
        return QImage();
    scale = std::clamp(scale, 1, 64);
    const QByteArray bytes = text.toUtf8();
    // 8-bit mode keeps the bytes as they are; the other modes would reinterpret them.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()),
                          reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return QImage();
    constexpr int kQuiet = 2;
    const int modules = code->width;
    const int side = (modules + 2 * kQuiet) * scale;
    QImage img(side, side, QImage::Format_Mono);
    // Black first, white second: the PDF writer then keeps the image at one bit per pixel.
    img.setColor(0, qRgb(0, 0, 0));
    img.setColor(1, qRgb(255, 255, 255));
    img.fill(1);
    // One scan line per module row, copied to the module's other pixel rows.
    for (int y = 0; y < modules; ++y) {
        const int top = (y + kQuiet) * scale;
        uchar* line = img.scanLine(top);
        for (int x = 0; x < modules; ++x) {
            if (!(code->data[y * modules + x] & 1))
                continue;
            for (int px = (x + kQuiet) * scale, end = px + scale; px < end; ++px)
                line[px >> 3] &= static_cast<uchar>(~(0x80 >> (px & 7)));
        }
        for (int dy = 1; dy < scale; ++dy)
            std::copy_n(line, img.bytesPerLine(), img.scanLine(top + dy));
    }
    return img;
}
