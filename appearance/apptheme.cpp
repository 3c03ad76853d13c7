// SPDX-License-Identifier: GPL-3.0-or-later
#include "appearance/apptheme.h"

#include "model/errors.h"
#include "model/node.h"

#include <QApplication>
#include <QPalette>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Switches the whole application between a light look and three dark ones, and answers colour
// queries for parts that paint themselves. ApplySkin installs the style, lets DarkPalette recolour
// a fixed dark base, hands the palette to the application and then stores the skin in a global.
// The colour queries, the menu separators and ApplyFormSkin read that stored value, so their
// results follow the last ApplySkin call. A window prepared with ApplyFormSkin needs that call
// again after a switch. The globals have no locking.
TAppSkin GCurrentSkin = skLight;
// Written by DarkPalette when it re-hues a palette, 0.36 for green and 0.078 for orange; building
// the blue palette leaves the value as it was.
float GHueShift = 0.36f;

struct TSkinInfo {
    const char16_t* Name;
    const char16_t* Caption;
    quint32 Accent;
};

// Indexed by the numeric value of TAppSkin, so the order must match the enum. The first entry also
// serves as the fallback for values out of range.
const std::array<TSkinInfo, 4> kSkins = {{
    {u"Hell", u"Hell (macOS)", 0xFF0078D7},
    {u"Dunkel", u"Dunkel – grüne Akzente", 0xFF3FB950},
    {u"Dunkel-Blau", u"Dunkel – blaue Akzente", 0xFF3A96DD},
    {u"Dunkel-Orange", u"Dunkel – orange Akzente", 0xFFE8730C},
}};

const TSkinInfo& Info(TAppSkin s)
{
    const auto i = static_cast<size_t>(s);
    return kSkins[i < kSkins.size() ? i : 0];
}

// The roles that hold text colours keep their brightness, as the base style's font colours do.
bool IsTextRole(QPalette::ColorRole r)
{
    switch (r) {
    case QPalette::WindowText:
    case QPalette::Text:
    case QPalette::ButtonText:
    case QPalette::BrightText:
    case QPalette::HighlightedText:
    case QPalette::ToolTipText:
    case QPalette::PlaceholderText: return true;
    default: return false;
    }
}

// The dark base look: a dark Fusion palette as dark desktop themes have it, before the program's
// own post-processing.
QPalette DarkBasePalette()
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, quint32 argb) {
        p.setColor(role, QColor::fromRgba(argb));
    };
    set(QPalette::Window, 0xFF353535);
    set(QPalette::WindowText, 0xFFEDEDED);
    set(QPalette::Base, 0xFF2A2A2A);
    set(QPalette::AlternateBase, 0xFF323232);
    set(QPalette::ToolTipBase, 0xFF3C3C3C);
    set(QPalette::ToolTipText, 0xFFEDEDED);
    set(QPalette::PlaceholderText, 0xFF8C8C8C);
    set(QPalette::Text, 0xFFEDEDED);
    set(QPalette::Button, 0xFF3A3A3A);
    set(QPalette::ButtonText, 0xFFEDEDED);
    set(QPalette::BrightText, 0xFFFF5050);
    set(QPalette::Light, 0xFF5A5A5A);
    set(QPalette::Midlight, 0xFF484848);
    set(QPalette::Mid, 0xFF2E2E2E);
    set(QPalette::Dark, 0xFF232323);
    set(QPalette::Shadow, 0xFF141414);
    set(QPalette::Highlight, 0xFF2860A0);
    set(QPalette::HighlightedText, 0xFFFFFFFF);
    set(QPalette::Link, 0xFF3A8AD8);
    set(QPalette::LinkVisited, 0xFF5A6ECD);
    // Must run after the block above: setColor without a group writes all groups, the disabled one
    // included, and would undo these greys.
    const auto setDisabled = [&p](QPalette::ColorRole role, quint32 argb) {
        p.setColor(QPalette::Disabled, role, QColor::fromRgba(argb));
    };
    setDisabled(QPalette::WindowText, 0xFF7F7F7F);
    setDisabled(QPalette::Text, 0xFF7F7F7F);
    setDisabled(QPalette::ButtonText, 0xFF7F7F7F);
    setDisabled(QPalette::Highlight, 0xFF505050);
    setDisabled(QPalette::HighlightedText, 0xFF7F7F7F);
    return p;
}

template <class F> void ForEachColor(QPalette& p, F&& f)
{
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = static_cast<QPalette::ColorGroup>(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = static_cast<QPalette::ColorRole>(r);
            // NoRole is a number inside the counted range but stands for no colour.
            if (role == QPalette::NoRole)
                continue;
            const quint32 old = p.color(group, role).rgba();
            const quint32 now = f(role, old);
            if (now != old)
                p.setColor(group, role, QColor::fromRgba(now));
        }
    }
}

void SetAll(QPalette& p, QPalette::ColorRole role, quint32 argb)
{
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        p.setColor(static_cast<QPalette::ColorGroup>(g), role, QColor::fromRgba(argb));
}

// Fusion with the one correction the dark skins need: it draws menu separators in a blend of
// the window and shadow colours, which is black on black there.
class TSkinStyle : public QProxyStyle {
public:
    explicit TSkinStyle(QStyle* fusion) : QProxyStyle(fusion) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // The base draws first, since its own drawing of the item could otherwise cover the line
        // added below.
        QProxyStyle::drawControl(element, option, painter, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // The skin is asked at paint time because the style stays installed in the light look too.
        // Separators with a caption keep the base drawing.
        if (element != CE_MenuItem || !item || !IsDarkSkin() ||
            item->menuItemType != QStyleOptionMenuItem::Separator || !item->text.isEmpty())
            return;
        const QRect r = item->rect;
        // The half puts the line in the middle of a pixel row: for a top of 10 and a height of 9
        // the centre is 14 and y becomes 14.5.
        const qreal y = r.center().y() + 0.5;
        const int margin = 5;
        painter->save();
        painter->setPen(QColor::fromRgba(0xFF5A5D62));
        painter->drawLine(QPointF(r.left() + margin, y), QPointF(r.right() - margin, y));
        painter->restore();
    }
};

QStyle* FusionStyle()
{
    // Reusing the installed style keeps repeated skin changes from creating a new one each time. A
    // null result means Fusion could not be created, and ApplySkin then stays light.
    if (auto* s = dynamic_cast<TSkinStyle*>(QApplication::style()))
        return s;
    QStyle* fusion = QStyleFactory::create(u"Fusion"_s);
    if (!fusion)
        return nullptr;
    // The proxy takes ownership of the Fusion style, so nothing here deletes it.
    auto* s = new TSkinStyle(fusion);
    QApplication::setStyle(s); // the application takes ownership
    return s;
}

// HSL of the common model, each 0..1.
void ToHsl(double r, double g, double b, double& h, double& s, double& l)
{
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    l = (mx + mn) / 2;
    const double d = mx - mn;
    // A grey has no hue; leaving here also keeps the divisions by d below away from zero.
    if (d <= 0) {
        h = s = 0;
        return;
    }
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // The largest channel picks the sector of the colour circle, counted in sixths. 0xFF3A8AD8 has
    // blue as its largest: (58 - 138) / 158 + 4 = 3.494, and a sixth of that is the hue 0.582.
    if (mx == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h /= 6;
}

// One channel's value at position t of the colour circle: rising from p to q in the first sixth, q
// up to one half, falling back to p until two thirds, then p. The callers shift the hue by at most
// a third, so wrapping once is enough.
double HueToRgb(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// The clamp keeps a rounded value within eight bits, so it can't spill into the neighbouring
// channel when shifted into place.
quint32 Channel(double v)
{
    return static_cast<quint32>(std::clamp(std::lround(v * 255), 0L, 255L));
}

} // namespace

QString SkinName(TAppSkin skin)
{
    return QStringView(Info(skin).Name).toString();
}

QString SkinCaption(TAppSkin skin)
{
    return QStringView(Info(skin).Caption).toString();
}

TAppSkin SkinFromName(const QString& text)
{
    const QString t = TrimControl(text);
    for (size_t i = 0; i < kSkins.size(); ++i)
        if (SameTextAZ(t, QStringView(kSkins[i].Name).toString()))
            return static_cast<TAppSkin>(i);
    return skLight;
}

TAppSkin CurrentSkin()
{
    return GCurrentSkin;
}

bool IsDarkSkin()
{
    return GCurrentSkin != skLight;
}

quint32 AccentColor()
{
    return Info(GCurrentSkin).Accent;
}

quint32 PanelColor()
{
    return IsDarkSkin() ? 0xFF262626 : 0xFFF4F4F4;
}

quint32 TextColor()
{
    return IsDarkSkin() ? 0xFFEDEDED : 0xFF202020;
}

quint32 SubtleTextColor()
{
    return IsDarkSkin() ? 0xFF9A9A9A : 0xFF707070;
}

float HueShift()
{
    return GHueShift;
}

quint32 DarkenGrey(quint32 color)
{
    const quint32 a = color >> 24;
    // Returning here also avoids the division by alpha below.
    if (a == 0)
        return color;
    const quint32 r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    const quint32 mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // The spread is measured against alpha; for an opaque colour the limit is 38.25 of 255.
    if (mx - mn > 0.15 * a)
        return color; // a saturated colour
    // The brightness bands are not monotonic: from 0.47 to 0.56 a grey turns fully black, while
    // darker ones keep 42 % and lighter ones 30 %, and from 0.86 nothing changes. For example
    // 0xFF2A2A2A has v = 0.165 and becomes 0xFF121212, whereas 0xFF808080 at 0.502 becomes
    // 0xFF000000.
    const double v = double(mx) / a;
    double f;
    if (v >= 0.86)
        f = 1;
    else if (v > 0.56)
        f = 0.3;
    else if (v >= 0.47)
        f = 0;
    else
        f = 0.42;
    if (f == 1)
        return color;
    const auto scale = [f](quint32 c) { return static_cast<quint32>(std::lround(c * f)); };
    return (a << 24) | (scale(r) << 16) | (scale(g) << 8) | scale(b);
}

quint32 ShiftHue(quint32 color, float targetHue)
{
    const quint32 a = color >> 24;
    if (a == 0)
        return color;
    double h, s, l;
    ToHsl(((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0, h,
          s, l);
    if (!(s > 0.3 && h >= 0.5 && h <= 0.695))
        return color;
    // q and p are the largest and smallest channel of the result, so replacing just the hue keeps
    // saturation and lightness. 0xFF3A8AD8 gives q = 216/255 and p = 58/255; at the hue 0.36 red
    // gets p, green gets q and blue lands at 83, which makes 0xFF3AD853.
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    const double nh = targetHue;
    return (a << 24) | (Channel(HueToRgb(p, q, nh + 1.0 / 3)) << 16) |
           (Channel(HueToRgb(p, q, nh)) << 8) | Channel(HueToRgb(p, q, nh - 1.0 / 3));
}

QPalette DarkPalette(TAppSkin skin)
{
    if (skin == skLight)
        throw TError(u"Die helle Darstellung hat keine dunkle Palette."_s);
    // Starting from the fixed base each time keeps darkening and hue changes from adding up over
    // several switches.
    QPalette p = DarkBasePalette();
    // Window backgrounds ("backgroundstyle") black, separator lines ("linefill") dark grey;
    // neither is darkened further.
    SetAll(p, QPalette::Window, 0xFF000000);
    SetAll(p, QPalette::Mid, 0xFF2A2A2A);
    ForEachColor(p, [](QPalette::ColorRole role, quint32 c) {
        if (role == QPalette::Window || role == QPalette::Mid || IsTextRole(role))
            return c;
        return DarkenGrey(c);
    });
    // The blue skin keeps the base palette's own blues. For the others this pass may include the
    // text roles, because greys have no saturation and ShiftHue returns them unchanged.
    if (skin != skDarkBlue) {
        GHueShift = skin == skDarkOrange ? 0.078f : 0.36f;
        ForEachColor(p, [](QPalette::ColorRole, quint32 c) { return ShiftHue(c, GHueShift); });
    }
    return p;
}

void ApplySkin(TAppSkin skin)
{
    // Comes first because the light look needs the style as well: its standard palette is the
    // light palette.
    QStyle* style = FusionStyle();
    TAppSkin applied = skLight;
    QPalette palette;
    if (style && skin != skLight) {
        try {
            palette = DarkPalette(skin);
            applied = skin;
        } catch (const std::exception&) {
            applied = skLight; // the dark look could not be built: stay usable in light
        }
    }
    // Reached for a light request, for a missing style and for a dark palette that failed to
    // build.
    if (applied == skLight)
        palette = style ? style->standardPalette() : QPalette();
    QApplication::setPalette(palette);
    // Stores what was really applied, not what was asked for, so after a fallback IsDarkSkin is
    // false and the colour queries match the light palette.
    GCurrentSkin = applied;
}

void ApplyFormSkin(QWidget* window)
{
    if (IsDarkSkin()) {
        // Works on a copy of the window's palette so that the other roles keep their colours. The
        // window must not be null.
        QPalette p = window->palette();
        p.setColor(QPalette::Window, Qt::black);
        window->setPalette(p);
        window->setAutoFillBackground(true);
    } else {
        window->setPalette(QPalette()); // nothing of its own: the application's palette shows
        window->setAutoFillBackground(false);
    }
}
