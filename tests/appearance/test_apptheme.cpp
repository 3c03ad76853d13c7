// SPDX-License-Identifier: GPL-3.0-or-later
#include "appearance/apptheme.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the skin names, the two colour filters and what ApplySkin does to the running
// application. The first three tests compare plain values with tables of expected results. The
// ApplySkinTest cases call ApplySkin and then read back what it set: the colour queries, the
// application's style and its palette. That state is shared by the whole process, so the fixture
// puts the light skin back after a test. The menu check at the end paints a menu off screen and
// measures pixels, because a palette does not show whether a separator can be seen.
TEST(SkinNames, NamesCaptionsAndParsing)
{
    const std::pair<TAppSkin, const char*> names[] = {{skLight, "Hell"},
                                                      {skDark, "Dunkel"},
                                                      {skDarkBlue, "Dunkel-Blau"},
                                                      {skDarkOrange, "Dunkel-Orange"}};
    for (const auto& [skin, name] : names) {
        EXPECT_EQ(SkinName(skin), QString::fromUtf8(name));
        EXPECT_EQ(SkinFromName(QString::fromUtf8(name)), skin);
    }
    EXPECT_EQ(SkinCaption(skLight), u"Hell (macOS)"_s);
    EXPECT_EQ(SkinCaption(skDark), u"Dunkel – grüne Akzente"_s);
    EXPECT_EQ(SkinCaption(skDarkBlue), u"Dunkel – blaue Akzente"_s);
    EXPECT_EQ(SkinCaption(skDarkOrange), u"Dunkel – orange Akzente"_s);

    // Outer white space and case are ignored, but the rest must match a whole name: "Dunkel Blau"
    // and "DUNKEL-ORANGE-X" start like valid names and still give skLight, the result for unknown
    // and empty text.
    const std::pair<const char*, TAppSkin> parsed[] = {
        {"  dunkel-orange ", skDarkOrange},
        {"\tDUNKEL-BLAU\r\n", skDarkBlue},
        {"dunkel", skDark},
        {"Dark", skLight}, // an English word
        {"Dunkel Blau", skLight},
        {"", skLight},
        {"DUNKEL-ORANGE-X", skLight},
    };
    for (const auto& [text, skin] : parsed)
        EXPECT_EQ(SkinFromName(QString::fromUtf8(text)), skin) << text;
}

TEST(SkinColours, DarkenGreyFollowsTheBrightnessBands)
{
    // The channels of a grey are scaled one by one and rounded: 0xB0 is 176, × 0.3 gives 52.8, so
    // 0x35, while the 0xB8 of the tinted grey gives 55.2, so 0x37. The entries with v 0.855 and
    // 0.863 enclose the limit between light grey and near white. Measured against 255 instead of
    // alpha, 0x80585858 would have a brightness of 0.35, far from the light greys.
    const std::pair<quint32, quint32> cases[] = {
        {0xFFB0B0B0, 0xFF353535}, // light grey (v 0.69) becomes dark grey
        {0xFFE0E0E0, 0xFFE0E0E0}, // near white (v 0.88) stays
        {0xFFDCDCDC, 0xFFDCDCDC}, // v 0.863: still near white
        {0xFFDADADA, 0xFF414141}, // v 0.855: light grey × 0.3
        {0x00FFFFFF, 0x00FFFFFF}, // transparent stays
        {0xFF808080, 0xFF000000}, // mid grey (v 0.50) becomes black
        {0xFF404040, 0xFF1B1B1B}, // dark grey (v 0.25) × 0.42
        {0xFF0000FF, 0xFF0000FF}, // saturated stays
        {0xFFB0B8B0, 0xFF353735}, // a slightly tinted grey is still a grey
        {0x80585858, 0x801A1A1A}, // brightness relative to alpha: 88/128 = 0.69
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DarkenGrey(in), out) << std::hex << in;
}

// Compares with a tolerance, because 8-bit channels cannot hold an arbitrary hue exactly; 0.005 is
// 1.8 degrees on the colour circle. Alpha plays no part in the comparison.
void ExpectHsl(quint32 argb, double h, double s, double l)
{
    const QColor c = QColor::fromRgba(argb);
    EXPECT_NEAR(c.hslHueF(), h, 0.005) << std::hex << argb;
    EXPECT_NEAR(c.hslSaturationF(), s, 0.01) << std::hex << argb;
    EXPECT_NEAR(c.lightnessF(), l, 0.01) << std::hex << argb;
}

TEST(SkinColours, ShiftHueRehuesOnlyBlueAccents)
{
    // Pure blue becomes green (0.36) or orange (0.078) with the same saturation and lightness.
    EXPECT_EQ(ShiftHue(0xFF0000FF, 0.36f), 0xFF00FF29u);
    ExpectHsl(ShiftHue(0xFF0000FF, 0.36f), 0.36, 1.0, 0.5);
    EXPECT_EQ(ShiftHue(0xFF0000FF, 0.078f), 0xFFFF7700u);
    ExpectHsl(ShiftHue(0x800000FF, 0.078f) | 0xFF000000u, 0.078, 1.0, 0.5);
    EXPECT_EQ(ShiftHue(0x800000FF, 0.36f) >> 24, 0x80u); // alpha kept
    ExpectHsl(ShiftHue(0xFF2A82DA, 0.36f), 0.36, QColor(0x2A, 0x82, 0xDA).hslSaturationF(),
              QColor(0x2A, 0x82, 0xDA).lightnessF());
    EXPECT_NE(ShiftHue(0xFF00FFFF, 0.36f), 0xFF00FFFFu); // cyan, H = 0.5, is an accent

    const quint32 unchanged[] = {
        0x000000FF, // transparent
        0xFFFF0000, // red
        0xFF8000FF, // violet, H = 0.75
        0xFF6E7A8C, // blue-grey, S < 0.3
        0xFF808080, // grey
    };
    for (quint32 c : unchanged)
        EXPECT_EQ(ShiftHue(c, 0.36f), c) << std::hex << c;
}

class ApplySkinTest : public ::testing::Test {
protected:
    // The skin belongs to the application, not to the test object, so without this a dark skin
    // would leak into the test that runs next.
    void TearDown() override { ApplySkin(skLight); }
};

TEST_F(ApplySkinTest, ColourQueriesFollowTheCurrentSkin)
{
    struct Case {
        TAppSkin Skin;
        quint32 Accent;
    };
    const Case cases[] = {{skLight, 0xFF0078D7},
                          {skDark, 0xFF3FB950},
                          {skDarkBlue, 0xFF3A96DD},
                          {skDarkOrange, 0xFFE8730C}};
    for (const Case& c : cases) {
        ApplySkin(c.Skin);
        const bool dark = c.Skin != skLight;
        EXPECT_EQ(CurrentSkin(), c.Skin);
        EXPECT_EQ(IsDarkSkin(), dark);
        EXPECT_EQ(AccentColor(), c.Accent);
        EXPECT_EQ(PanelColor(), dark ? 0xFF262626u : 0xFFF4F4F4u);
        EXPECT_EQ(TextColor(), dark ? 0xFFEDEDEDu : 0xFF202020u);
        EXPECT_EQ(SubtleTextColor(), dark ? 0xFF9A9A9Au : 0xFF707070u);
        // Fusion, seen through the program's proxy that mends the dark menu separators.
        const QStyle* style = QApplication::style();
        // With a proxy installed, the style to check is the one it wraps; otherwise the
        // application style is examined directly.
        if (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
            style = proxy->baseStyle();
        EXPECT_EQ(style->name().toLower(), u"fusion"_s);
    }
}

TEST_F(ApplySkinTest, DarkSkinsAreBlackWithDarkGreysLightTextAndTheirAccent)
{
    struct Case {
        TAppSkin Skin;
        double Hue; // of the highlight; < 0: the base style's blue kept
    };
    const Case cases[] = {{skDark, 0.36}, {skDarkBlue, -1}, {skDarkOrange, 0.078}};
    for (const Case& c : cases) {
        ApplySkin(c.Skin);
        const QPalette p = QApplication::palette();
        EXPECT_EQ(p.color(QPalette::Window).rgba(), 0xFF000000u);
        // value() is the largest of the three channels, from 0 to 255, so below 0x30 means that
        // red, green and blue are all under 48.
        for (QPalette::ColorRole role :
             {QPalette::Base, QPalette::Button, QPalette::AlternateBase, QPalette::Light,
              QPalette::Midlight, QPalette::Mid, QPalette::Dark})
            EXPECT_LT(p.color(role).value(), 0x30) << int(c.Skin) << " role " << int(role);
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            EXPECT_GT(p.color(role).lightnessF(), 0.85);
        const QColor hl = p.color(QPalette::Highlight);
        if (c.Hue < 0)
            EXPECT_EQ(hl.rgba(), 0xFF2860A0u);
        else
            EXPECT_NEAR(hl.hslHueF(), c.Hue, 0.005) << int(c.Skin);
    }
}

TEST_F(ApplySkinTest, LightSkinUsesTheStylesOwnPalette)
{
    // Going through a dark skin first shows that switching back replaces the dark palette, not
    // merely that the program started light.
    ApplySkin(skDark);
    ApplySkin(skLight);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              QApplication::style()->standardPalette().color(QPalette::Window));
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightnessF(), 0.7);
}

TEST_F(ApplySkinTest, FormSkinFillsBlackOnlyInDarkSkins)
{
    QWidget w;
    ApplySkin(skDarkOrange);
    ApplyFormSkin(&w);
    EXPECT_TRUE(w.autoFillBackground());
    EXPECT_EQ(w.palette().color(QPalette::Window).rgba(), 0xFF000000u);
    ApplySkin(skLight);
    ApplyFormSkin(&w);
    EXPECT_FALSE(w.autoFillBackground());
    EXPECT_EQ(w.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
}

} // namespace

namespace {

// The strongest brightness difference between a menu's separator row and its background.
int SeparatorContrast(TAppSkin skin)
{
    // Set before the menu exists, so that the menu is built and measured with this skin's style
    // and palette. The skin stays set on return; the fixture's TearDown resets it.
    ApplySkin(skin);
    QMenu menu;
    menu.addAction(QStringLiteral("Oben"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Unten"));
    menu.adjustSize();
    const QImage img = menu.grab().toImage();
    // The separator lies between the two items: find the row that differs most from the
    // background colour at the menu's horizontal centre line.
    const int x = img.width() / 2;
    const QList<QAction*> items = menu.actions();
    const QRect sep = menu.actionGeometry(items[1]);
    // The pixel one row below the first item's top edge, in the same column, serves as the
    // background grey.
    const int back = qGray(img.pixel(x, menu.actionGeometry(items[0]).top() + 1));
    int best = 0;
    // bottom() still belongs to the rectangle, hence <=. Taking the maximum finds even a line one
    // pixel thick, wherever it lies within the separator's height.
    for (int y = sep.top(); y <= sep.bottom(); ++y)
        best = std::max(best, std::abs(qGray(img.pixel(x, y)) - back));
    return best;
}

} // namespace

TEST_F(ApplySkinTest, MenuSeparatorsAreVisibleInEverySkin)
{
    for (TAppSkin skin : {skLight, skDark, skDarkBlue, skDarkOrange})
        EXPECT_GE(SeparatorContrast(skin), 40) << SkinName(skin).toStdString();
}
