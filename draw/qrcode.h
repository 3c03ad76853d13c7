// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>

// The QR code of Text (UTF-8 bytes, error correction level M) as a one-bit black-on-white image
// with Scale pixels per module and a quiet zone of two modules on every side. Several pixels per
// module keep the modules sharp where the image is smoothed while stretched (the preview). Null
// when the text is empty or too long for any QR code.
QImage QrCodeImage(const QString& text, int scale = 4);
