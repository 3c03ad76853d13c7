// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "draw/canvas.h"
#include "model/node.h"

#include <QStringList>

// Maps the millimetres of the 297 × 210 mm landscape page to canvas units.
struct TPageMap {
    float Scale = 1;
    float OffsetX = 0;
    float OffsetY = 0;
};

constexpr float kPageWidthMM = 297;
constexpr float kPageHeightMM = 210;

// The page fitted into R with equal scale on both axes, centred.
TPageMap PageMap(const QRectF& r);
QRectF MapRect(const TPageMap& m, double x1, double y1, double x2, double y2);
QPointF MapPoint(const TPageMap& m, double x, double y);
// A length (thickness, radius) in mm, and a font size in points, in canvas units.
float MapLen(const TPageMap& m, double mm);
float MapFont(const TPageMap& m, double pt);

// The page helpers below take millimetres and points and convert with the map.
void PageText(TCanvas& c, const TPageMap& m, double x1, double y1, double x2, double y2,
              const QString& text, quint32 color, TTextAlign hAlign, double pt, bool bold,
              TTextAlign vAlign = TTextAlign::Center, bool wrap = false);
void PageFill(TCanvas& c, const TPageMap& m, double x1, double y1, double x2, double y2,
              quint32 color, double radiusMM = 0);
void PageFrame(TCanvas& c, const TPageMap& m, double x1, double y1, double x2, double y2,
               quint32 color, double thicknessMM, double radiusMM = 0);
void PageLine(TCanvas& c, const TPageMap& m, double x1, double y1, double x2, double y2,
              quint32 color, double thicknessMM);

// The header band with the title left and RightText right.
void DrawPageHeader(TCanvas& c, const TPageMap& m, const QString& title, const QString& rightText);
// The information row at Y mm: one column per label with its value below it.
void DrawInfoRow(TCanvas& c, const TPageMap& m, const QStringList& labels,
                 const QStringList& values, double y);
// The footer rule, LeftText, and PageText followed by the moment of printing.
void DrawPageFooter(TCanvas& c, const TPageMap& m, const QString& leftText,
                    const QString& pageText);
// The node's name, "-" for none.
QString NodeNameOrDash(const TDocNode* n);
// "Rangiro – " followed by the path of N from its site, separated by " / ".
QString PageFooterText(const TDocNode* n);
// "Stand: " followed by today's date (dd.mm.yyyy).
QString PageDateText();
// Fills the whole of R with white: every page starts so.
void PageBackground(TCanvas& c, const QRectF& r);
