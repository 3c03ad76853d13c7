// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program's pictures: the maker's logo (640 × 339) and the application icon
// (256 × 256). Run by hand after changing the drawing: makepictures <app/resources folder>.
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The program symbol: two white patch panels with four ports each on a green tile.
void DrawSymbol(QPainter& p, const QRectF& l)
{
    // Every measure below is a fraction of the width, vertical ones too, so the rectangle passed
    // in must be square for the symbol to fit.
    const double s = l.width();
    QLinearGradient g(l.topLeft(), l.bottomLeft());
    g.setColorAt(0, QColor(0x3F, 0xB9, 0x50));
    g.setColorAt(1, QColor(0x23, 0x86, 0x36));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(l, 0.18 * s, 0.18 * s);
    // The panels span 0.22 to 0.44 and 0.56 to 0.78 of the side, which leaves equal margins above
    // and below. The white brush has to be set again on each pass because the ports leave the
    // green one behind.
    for (double t : {0.22, 0.56}) {
        const QRectF bar(l.left() + 0.14 * s, l.top() + t * s, 0.72 * s, 0.22 * s);
        p.setBrush(Qt::white);
        p.drawRoundedRect(bar, 0.04 * s, 0.04 * s);
        p.setBrush(QColor(0x1A, 0x6B, 0x2C));
        for (double c : {0.29, 0.43, 0.57, 0.71})
            p.drawRect(QRectF(l.left() + c * s - 0.0475 * s, bar.center().y() - 0.0425 * s,
                              0.095 * s, 0.085 * s));
    }
}

QImage Logo()
{
    QImage img(640, 339, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    DrawSymbol(p, QRectF(24, 50, 238, 238));

    // "orbe" in the accent green, "lon" in a grey that reads on light and dark backgrounds.
    const QString first = u"orbe"_s, second = u"lon"_s;
    QFont name(u"Nimbus Sans"_s);
    name.setBold(true);
    name.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    int size = 140;
    // Takes the largest size whose whole word, letter spacing included, is at most 340 wide:
    // starting at x = 282 it then ends by 622 of 640. If none fits, the font keeps the last size
    // tried, 21.
    for (; size > 20; --size) {
        name.setPixelSize(size);
        if (QFontMetricsF(name).horizontalAdvance(first + second) <= 340)
            break;
    }
    p.setFont(name);
    const QFontMetricsF fm(name);
    const double baseline = 196;
    p.setPen(QColor(0x3F, 0xB9, 0x50));
    p.drawText(QPointF(282, baseline), first);
    p.setPen(QColor(0x8A, 0x93, 0x9E));
    // The second part starts where the advance of the first ends, so the two colours read as one
    // word.
    p.drawText(QPointF(282 + fm.horizontalAdvance(first), baseline), second);

    QFont sub(u"Nimbus Sans"_s);
    sub.setPixelSize(25);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(sub);
    p.drawText(QRectF(286, 214, 354, 40), Qt::AlignLeft | Qt::AlignTop, u"NETZWERK-DOKU"_s);
    return img;
}

QImage Icon()
{
    QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A margin of 8 on each side: 8 + 240 + 8 = 256.
    DrawSymbol(p, QRectF(8, 8, 240, 240));
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makepictures <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // The suffix selects the PNG format. If the logo can't be saved, the icon is not drawn at all
    // and the exit code is 1; 2 stands for wrong usage.
    const bool ok = Logo().save(dir.filePath(u"orbelonlogo.png"_s)) &&
                    Icon().save(dir.filePath(u"rangiro.png"_s));
    return ok ? 0 : 1;
}
