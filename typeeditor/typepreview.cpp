// SPDX-License-Identifier: GPL-3.0-or-later
#include "typeeditor/typepreview.h"

#include "draw/frontview.h"
#include "draw/primitives.h"
#include "draw/qtcanvas.h"
#include "model/devicetype.h"

#include <QPainter>

namespace {

// Draws the front of the edited type by copying the type into a stand-by device and letting the
// normal front drawing paint that. The copy is made at each paint, so after an edit of the type a
// plain update() is enough to show it.
constexpr double kInset = 4;
constexpr double kMaxHeight = 260;

} // namespace

QRectF TypePreviewRect(const QSizeF& box, TRackWidth width, int heightHE)
{
    const QRectF a = Inset(QRectF(QPointF(0, 0), box), kInset);
    QRectF b = a;
    b.setHeight(std::min(b.height(), kMaxHeight));
    // Always the 19-inch proportion first, so a 10-inch front keeps the same scale.
    float w19 = 0;
    float h = 0;
    FrontSizeMM(rw19, heightHE, w19, h);
    QRectF f = FitRect(b, w19, h);
    f.moveLeft(kInset);
    if (width == rw10) {
        float w10 = 0;
        // Only the width is scaled; h is overwritten here but was already used for the fit above.
        FrontSizeMM(rw10, heightHE, w10, h);
        f.setWidth(f.width() * w10 / w19);
    }
    return f;
}

void PaintTypePreview(TCanvas& c, const QSizeF& box, TDeviceType* t, TPatchPanel& tmp)
{
    if (!t)
        return;
    tmp.Name = t->Name;
    tmp.ApplyType(t);
    DrawPanelFront(c, TypePreviewRect(box, t->Width, t->HeightHE), &tmp, false, -1);
}

TTypePreview::TTypePreview(TPatchPanel& tmp, QWidget* parent) : QWidget(parent), FTmp(tmp) {}

void TTypePreview::SetType(TDeviceType* t)
{
    FType = t;
    // Repaints even for the same pointer, since ShowType also comes here after the type's picture
    // was changed.
    update();
}

void TTypePreview::Paint(TCanvas& c)
{
    PaintTypePreview(c, QSizeF(size()), FType, FTmp);
}

void TTypePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    TQtCanvas c(p);
    Paint(c);
}
