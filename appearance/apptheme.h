// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

class QPalette;
class QWidget;

// The four looks of the program: the toolkit's light desktop look and three dark ones that
// differ in their accent colour. ApplySkin switches the whole application; the colour queries
// serve the few things the program paints itself. Used by the main window and the about window.
enum class TAppSkin : quint8 { skLight, skDark, skDarkBlue, skDarkOrange };
using enum TAppSkin;

QString SkinName(TAppSkin skin);    // settings value: "Hell", "Dunkel", …
QString SkinCaption(TAppSkin skin); // shown in the about window
// Trims characters up to U+0020, compares with the four names ignoring the case of A–Z;
// anything else is the light skin.
TAppSkin SkinFromName(const QString& text);

TAppSkin CurrentSkin();
bool IsDarkSkin();
quint32 AccentColor();
quint32 PanelColor();
quint32 TextColor();
quint32 SubtleTextColor();

// Makes Skin the application's look and the current skin. A dark look that cannot be built
// falls back to the light skin.
void ApplySkin(TAppSkin skin);
// A top-level window's background: solid black in the dark skins, the toolkit's own in light.
void ApplyFormSkin(QWidget* window);

// The dark palette of a dark skin: the dark Fusion base palette with black window
// backgrounds, DarkenGrey on every colour role except the text roles, and for the green and
// orange skins the blue accents re-hued. Throws when the skin is not a dark one.
QPalette DarkPalette(TAppSkin skin);
// The target hue (0..1) of the accents of the last dark palette built.
float HueShift();

// Greys get darker by their brightness; saturated and transparent colours stay (ARGB).
quint32 DarkenGrey(quint32 color);
// A cyan-to-blue accent colour (S > 0.3, 0.5 ≤ H ≤ 0.695 in HSL) gets the hue TargetHue with
// its saturation, lightness and alpha; every other colour stays.
quint32 ShiftHue(quint32 color, float targetHue);
