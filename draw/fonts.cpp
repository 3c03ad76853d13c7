// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/fonts.h"

#include <QPaintDevice>

#include <algorithm>
#include <QStringList>

using namespace Qt::StringLiterals;

void RegisterFontSubstitutes()
{
    QFont::insertSubstitutions(kDrawFontFamily,
                               {u"Nimbus Sans"_s, u"Liberation Sans"_s, u"DejaVu Sans"_s});
    QFont::insertSubstitutions(kMonoFontFamily, {u"DejaVu Sans Mono"_s, u"Liberation Mono"_s});
}

QFont DrawFont(float size, bool bold, const QPaintDevice* device)
{
    QFont f(kDrawFontFamily);
    // QFont takes whole pixel sizes only; points converted with the device's resolution keep
    // the fraction.
    const int dpi = device ? device->logicalDpiY() : 72;
    f.setPointSizeF(std::max(0.01, static_cast<double>(size) * 72.0 / (dpi > 0 ? dpi : 72)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}
