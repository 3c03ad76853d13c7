// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "draw/canvas.h"
#include "model/rack.h"

// The drawing primitives and small geometric helpers shared by every view and print page.

// Nothing is drawn for an empty text, a size below 0.5 or a rectangle without positive width
// and height. A one-line text wider than R is cut at its end with "…", whatever its alignment,
// so that it always shows its beginning.
void DrawText(TCanvas& c, const QRectF& r, const QString& text, quint32 color, TTextAlign hAlign,
              TTextAlign vAlign, float size, bool bold, bool wordWrap);
// Text shortened at the end with "…" until it is at most Width wide; Text itself when it fits.
// Keep stays whole after the cut (e.g. " (Fortsetzung)" after a long name).
QString ElideText(TCanvas& c, const QString& text, float size, bool bold, double width,
                  const QString& keep = QString());

void FillBox(TCanvas& c, const QRectF& r, quint32 color, float radius);
void FrameBox(TCanvas& c, const QRectF& r, quint32 color, float thickness, float radius);
void DrawLine(TCanvas& c, quint32 color, float x1, float y1, float x2, float y2, float thickness);
void FillDot(TCanvas& c, const QRectF& r, quint32 color);

// Body colour of a rack device by its kind.
quint32 KindColor(const TPatchPanel* p);
quint32 KindColor(TPanelKind kind);
// Front size in millimetres; a height below 1 HE counts as 1 HE.
void FrontSizeMM(TRackWidth width, int heightHE, float& w, float& h);
// The largest W : H rectangle centred in Area; Area itself when W or H is not positive.
QRectF FitRect(const QRectF& area, float w, float h);
// R inset by D on every side.
QRectF Inset(const QRectF& r, double d);
