// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// A W × H single-colour GIF. Qt reads GIF but cannot write it, so the LZW stream is made here:
// two literals per clear code keep the code width at 3 bits.
inline QByteArray SolidGif(int w, int h)
{
    QByteArray g("GIF89a");
    auto le16 = [&g](int v) {
        g.append(char(v & 0xFF));
        g.append(char((v >> 8) & 0xFF));
    };
    le16(w);
    le16(h);
    g.append(char(0x80)); // global colour table, 2 entries
    g.append(char(0));
    g.append(char(0));
    g.append("\x20\x40\x60\xFF\xFF\xFF", 6);
    g.append(',');
    le16(0);
    le16(0);
    le16(w);
    le16(h);
    g.append(char(0));
    g.append(char(2)); // LZW minimum code size
    QByteArray lzw;
    quint32 acc = 0;
    int bits = 0;
    auto put = [&](int code) {
        acc |= quint32(code) << bits;
        bits += 3;
        while (bits >= 8) {
            lzw.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    const int pixels = w * h;
    for (int i = 0; i < pixels; i += 2) {
        put(4);
        put(0);
        if (i + 1 < pixels)
            put(0);
    }
    put(5);
    if (bits > 0)
        lzw.append(char(acc & 0xFF));
    for (qsizetype i = 0; i < lzw.size(); i += 255) {
        const QByteArray block = lzw.mid(i, 255);
        g.append(char(block.size()));
        g.append(block);
    }
    g.append(char(0));
    g.append(';');
    return g;
}
