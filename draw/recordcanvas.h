// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "draw/canvas.h"

#include <QSize>
#include <QStringList>

#include <functional>
#include <vector>

// One recorded canvas call; only the members that call uses are set.
struct TDrawOp {
    enum TKind { FillRect, StrokeRect, Line, FillEllipse, StrokeEllipse, Text, Image, Gradient };
    TKind Kind = FillRect;
    QRectF Rect;
    QPointF P1, P2;
    quint32 Color = 0;
    quint32 Color2 = 0; // gradient bottom
    float Thickness = 0;
    float Radius = 0;
    QString Str;
    TTextAlign HAlign = TTextAlign::Center;
    TTextAlign VAlign = TTextAlign::Center;
    float Size = 0;
    bool Bold = false;
    bool Wrap = false;
    QSize ImageSize;
};

// A canvas that paints nothing and keeps every call in order, so that tests of the views and
// print pages can check the rectangles, colours and texts the layout rules produce. Text widths
// are a fixed 0.5 × size per character (0.6 bold), which keeps measured layouts predictable.
class TRecordCanvas : public TCanvas {
public:
    std::vector<TDrawOp> Ops;

    void FillRect(const QRectF& r, quint32 color, float radius) override;
    void StrokeRect(const QRectF& r, quint32 color, float thickness, float radius) override;
    void Line(const QPointF& a, const QPointF& b, quint32 color, float thickness) override;
    void FillEllipse(const QRectF& r, quint32 color) override;
    void StrokeEllipse(const QRectF& r, quint32 color, float thickness) override;
    void Text(const QRectF& r, const QString& text, quint32 color, TTextAlign hAlign,
              TTextAlign vAlign, float size, bool bold, bool wrap) override;
    float TextWidth(const QString& text, float size, bool bold) override;
    void Image(const QRectF& r, const QImage& image) override;
    void FillGradient(const QRectF& r, quint32 top, quint32 bottom) override;

    void Clear() { Ops.clear(); }
    // The recorded calls that satisfy Pred, in order.
    std::vector<TDrawOp> Select(const std::function<bool(const TDrawOp&)>& pred) const;
    std::vector<TDrawOp> OfKind(TDrawOp::TKind kind) const;
    // The first text call with exactly this text; nullptr when there is none.
    const TDrawOp* FindText(const QString& text) const;
    // All drawn texts, in order.
    QStringList Texts() const;
};
