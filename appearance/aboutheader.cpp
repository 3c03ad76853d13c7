// SPDX-License-Identifier: GPL-3.0-or-later
#include "appearance/aboutheader.h"

#include "appearance/aboutdialog.h"
#include "appearance/apptheme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

QRectF LTRB(double l, double t, double r, double b)
{
    return QRectF(QPointF(l, t), QPointF(r, b));
}

void Fill(QPainter& p, const QRectF& r, quint32 color, double radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(color));
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawRect(r);
}

QFont HeaderFont(float size, bool bold)
{
    QFont f(u"Helvetica Neue"_s);
    f.setPixelSize(qRound(size));
    f.setBold(bold);
    return f;
}

void Text(QPainter& p, const QRectF& r, const QString& text, quint32 color, Qt::Alignment h,
          float size, bool bold)
{
    p.setFont(HeaderFont(size, bold));
    p.setPen(QColor::fromRgba(color));
    p.drawText(r, int(h | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

} // namespace

void PaintAboutHeader(QPainter& p, float w, float h, const QString& shortName)
{
    p.setRenderHint(QPainter::Antialiasing);
    Fill(p, LTRB(0, 0, w, h), PanelColor(), 0);
    Fill(p, LTRB(0, h - 3, w, h), AccentColor(), 0);

    // The program symbol: two white patch panels with their ports on a green tile.
    const QRectF l = LTRB(20, 11, 116, 107);
    const double s = l.width();
    QLinearGradient g(l.topLeft(), l.bottomLeft());
    g.setColorAt(0, QColor::fromRgba(0xFF3FB950));
    g.setColorAt(1, QColor::fromRgba(0xFF238636));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(l, 0.18 * s, 0.18 * s);
    for (double t : {0.22, 0.56}) {
        const QRectF bar = LTRB(l.left() + 0.14 * s, l.top() + t * s, l.left() + 0.86 * s,
                                l.top() + (t + 0.22) * s);
        Fill(p, bar, 0xFFFFFFFF, 0.04 * s);
        for (double c : {0.29, 0.43, 0.57, 0.71}) {
            const QPointF centre(l.left() + c * s, bar.center().y());
            Fill(p, QRectF(centre.x() - 0.095 * s / 2, centre.y() - 0.085 * s / 2, 0.095 * s,
                           0.085 * s),
                 0xFF1A6B2C, 0);
        }
    }

    Text(p, LTRB(132, 14, w - 20, 54), u"Rangiro"_s, TextColor(), Qt::AlignLeft, 26, true);
    Text(p, LTRB(134, 54, w - 20, 74), u"Dokumentation von Netzwerkschränken und Patchpanels"_s,
         SubtleTextColor(), Qt::AlignLeft, 13, false);
    Text(p, LTRB(0, 74, w - 20, 90), u"entwickelt von"_s, SubtleTextColor(), Qt::AlignRight, 12,
         false);
    const QString maker = UpperAZ(shortName);
    const double tw = QFontMetricsF(HeaderFont(21, true)).horizontalAdvance(maker);
    Text(p, LTRB(w - 20 - tw - 4, 86, w - 20, 112), maker, AccentColor(), Qt::AlignRight, 21,
         true);
}
