// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/rack.h"

#include <QRectF>
#include <QSizeF>
#include <QWidget>

class TCanvas;
class TDeviceType;

// Where the preview of a type editor draws a front in a paint box of Box: a 19-inch front of
// the type's height fitted into the box (inset by 4, at most 260 high) and moved to the left
// edge; a 10-inch front is narrowed to its share of that width, so both show at one scale.
QRectF TypePreviewRect(const QSizeF& box, TRackWidth width, int heightHE);

// Draws the front of T through Tmp, a device outside every site that takes T's values; nothing
// without a type.
void PaintTypePreview(TCanvas& c, const QSizeF& box, TDeviceType* t, TPatchPanel& tmp);

// The paint box of the type editor that shows the front of the type being edited.
class TTypePreview : public QWidget {
    Q_OBJECT
public:
    // Tmp stays owned by the caller and must outlive the preview's painting.
    TTypePreview(TPatchPanel& tmp, QWidget* parent);
    void SetType(TDeviceType* t);
    TDeviceType* Type() const { return FType; }
    // Paints what paintEvent paints, for tests.
    void Paint(TCanvas& c);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TPatchPanel& FTmp;
    TDeviceType* FType = nullptr;
};
