// SPDX-License-Identifier: GPL-3.0-or-later
// Painting the plan box, and its pointer, wheel and keys: placing, dragging, panning, zooming.
#include "mainwindow/floorview.h"

#include "appearance/apptheme.h"
#include "draw/images.h"
#include "draw/planview.h"
#include "draw/primitives.h"
#include "draw/qtcanvas.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/mainform.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Draws the floor plan with its outlet markers and turns pointer, wheel and key input into changes
// of zoom, pan and placement. TPlanBox only forwards its events; the state is in TFloorView.
// Painting, hit testing and placing share the rectangle from PlanImageRect, and outlet positions
// are fractions of it, so they do not depend on the zoom. A drag runs through PlanPress, PlanMove
// and PlanRelease, and is reported to the form only at the release.
constexpr float kMarkerRadius = 9;
constexpr float kLabelSize = 12;
constexpr float kMinZoom = 0.02f;
constexpr float kMaxZoom = 20;

// The canvas of the plan box: the plan image comes from the scaled copy instead of being
// stretched from the full picture on every paint.
// The marker labels, single lines centred in their boxes, come laid out from the label cache.
class TPlanCanvas final : public TQtCanvas {
public:
    TPlanCanvas(QPainter& painter, TScaledPlan& scaled, TLabelCache& labels, const QRect& clip)
        : TQtCanvas(painter), FPainter(painter), FScaled(scaled), FLabels(labels), FClip(clip)
    {
    }
    void Image(const QRectF& r, const QImage& image) override
    {
        FScaled.Draw(FPainter, r, image, FClip);
    }
    float TextWidth(const QString& text, float size, bool bold) override
    {
        return FLabels.Width(text, size, bold, FPainter.device());
    }
    void Text(const QRectF& r, const QString& text, quint32 color, TTextAlign hAlign,
              TTextAlign vAlign, float size, bool bold, bool wrap) override
    {
        // The code below handles only unwrapped text centred both ways; other text goes to the
        // base class.
        if (wrap || hAlign != TTextAlign::Center || vAlign != TTextAlign::Center) {
            TQtCanvas::Text(r, text, color, hAlign, vAlign, size, bold, wrap);
            return;
        }
        // Labels outside the area to repaint are dropped before any layout is looked up.
        if (!r.intersects(QRectF(FClip)))
            return;
        const QStaticText& st = FLabels.Layout(text, size, bold, FPainter.device());
        // The font has to match the one the text was laid out with, or QStaticText works out its
        // layout again.
        FPainter.setFont(FLabels.Font(size, bold, FPainter.device()));
        FPainter.setPen(QColor::fromRgba(color));
        // drawStaticText takes the top left corner, so half the size is subtracted: a label 40
        // wide in a box centred at x = 100 starts at 80.
        const QSizeF s = st.size();
        FPainter.drawStaticText(
            QPointF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2), st);
    }

private:
    QPainter& FPainter;
    TScaledPlan& FScaled;
    TLabelCache& FLabels;
    QRect FClip;
};

} // namespace

TPlanBox::TPlanBox(TFloorView& view, QWidget* parent) : QWidget(parent), FView(view)
{
    setAccessibleName(u"Grundriss"_s);
    setAccessibleDescription(
        u"Eingabetaste setzt die ausgewählte Dose in die Mitte des sichtbaren Plans, "
        u"Pfeiltasten verschieben eine ausgewählte platzierte Dose (mit Umschalt um 10 Pixel), "
        u"sonst den Plan; Plus und Minus zoomen."_s);
    setFocusPolicy(Qt::StrongFocus);
    // Moves arrive without a pressed button too, which keeps FMousePt current.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TPlanBox::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    FView.PaintPlan(painter, e->rect());
}

void TPlanBox::mousePressEvent(QMouseEvent* e)
{
    FView.PlanPress(e->button(), false, e->position());
}

void TPlanBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt sends this event in place of the second press, so the press has to be handled here as
    // well.
    FView.PlanPress(e->button(), true, e->position());
}

void TPlanBox::mouseMoveEvent(QMouseEvent* e)
{
    FView.PlanMove(e->position());
}

void TPlanBox::mouseReleaseEvent(QMouseEvent*)
{
    FView.PlanRelease();
}

void TPlanBox::wheelEvent(QWheelEvent* e)
{
    // An unused wheel event stays unaccepted and goes on to the parent.
    e->setAccepted(FView.PlanWheel(e->angleDelta().y(), e->position()));
}

void TPlanBox::keyPressEvent(QKeyEvent* e)
{
    if (!FView.PlanKey(e->key(), e->modifiers()))
        QWidget::keyPressEvent(e);
}

QRectF TFloorView::PlanImageRect() const
{
    const QImage* img = PlanBitmap(FPlanFloor);
    if (!img)
        return QRectF();
    // Pan is the top left corner of the image in the box and zoom is box pixels per image pixel.
    // An image of 2000 x 1000 at zoom 0.25 and pan (10, 20) gives a rectangle of 500 x 250 at (10,
    // 20).
    return QRectF(FPanX, FPanY, img->width() * static_cast<double>(FZoom),
                  img->height() * static_cast<double>(FZoom));
}

void TFloorView::FitPlan()
{
    const QImage* img = PlanBitmap(FPlanFloor);
    if (!img || FPlanBox->width() < 20)
        return;
    // A margin of 12 pixels stays free on each side, so a box 1000 wide leaves 976 for the plan.
    const QRectF a = QRectF(FPlanBox->rect()).adjusted(12, 12, -12, -12);
    const QRectF f =
        FitRect(a, static_cast<float>(img->width()), static_cast<float>(img->height()));
    FZoom = static_cast<float>(f.width() / img->width());
    FPanX = static_cast<float>(f.left());
    FPanY = static_cast<float>(f.top());
}

void TFloorView::SetZoomPan(float zoom, float panX, float panY)
{
    FZoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    FPanX = panX;
    FPanY = panY;
    // With the flag still set, the next paint would fit the plan again and overwrite these values.
    FAutoFit = false;
    FPlanBox->update();
}

void TFloorView::PaintPlan(QPainter& painter, const QRect& clip)
{
    if (!FPlanFloor)
        return;
    TPlanCanvas canvas(painter, FScaled, FLabels, clip);
    if (const QImage* img = PlanBitmap(FPlanFloor)) {
        // While FAutoFit is set, each paint fits the plan anew, so it follows a resized box
        // without a resize handler. This must come before PlanImageRect, which reads the zoom and
        // pan set here.
        if (FAutoFit)
            FitPlan();
        const QRectF r = PlanImageRect();
        // A translucent black shadow, 4 pixels to the right and down. The white box over it keeps
        // the shadow from showing through transparent parts of the image.
        FillBox(canvas, LTRB(r.left() + 4, r.top() + 4, r.right() + 4, r.bottom() + 4), 0x40000000,
                0);
        // As DrawFloorPlan draws it, with the markers from their cached layout.
        FillBox(canvas, r, 0xFFFFFFFF, 0);
        canvas.Image(r, *img);
        FMarkers.Paint(painter, canvas, r, FPlanFloor, PlanSel().Port, kMarkerRadius, kLabelSize,
                       clip);
    } else {
        DrawText(canvas, QRectF(FPlanBox->rect()),
                 u"Kein Grundriss vorhanden.\n„Grundriss laden…“ wählt ein Bild aus."_s,
                 IsDarkSkin() ? 0xFFA8B0B8 : 0xFF404850, TTextAlign::Center, TTextAlign::Center, 16,
                 false, true);
    }
}

void TFloorView::PlanPress(Qt::MouseButton button, bool doubleClick, const QPointF& p)
{
    FMousePt = p;
    if (!FPlanFloor || !PlanBitmap(FPlanFloor))
        return;
    // Hit testing uses the same rectangle and marker radius as PaintPlan, so a press hits what is
    // drawn.
    const QRectF r = PlanImageRect();
    const TPortRef hit = PlanMarkerAt(r, FPlanFloor, p, kMarkerRadius);
    if (button == Qt::LeftButton && hit.Port) {
        SelectPlanPort(hit);
        if (doubleClick) {
            FForm.RunGuarded([&] {
                FForm.SelectNode(hit.Panel);
                // The row is selected only if the panel really became the current device. Port
                // numbers start at 1 and rows at 0, so port 5 is row 4.
                if (FForm.CurrentDevice() == hit.Panel) {
                    FForm.DeviceArea()->SelectPortRow(hit.Port->Number - 1);
                    FForm.DeviceArea()->RepaintFront();
                }
            });
            // Leaving before FDragPort is set keeps a double click from starting a drag.
            return;
        }
        FDragPort = hit;
        FDragMoved = false;
        return;
    }
    const TPort* sel = PlanSel().Port;
    const bool inside =
        p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
    // A click places the selected outlet only if it is not on this floor yet and the point lies on
    // the image. An outlet already placed here is moved by dragging, so a click beside it falls
    // through to panning.
    if (button == Qt::LeftButton && sel && sel->PlanFloor != FPlanFloor->Id && inside) {
        PlaceSelectedAt(p);
        return;
    }
    // Reached by the other buttons too, even over a marker.
    FPanning = true;
    FLastPt = p;
}

// A click or Enter on the plan for the selected outlet that is not placed on this floor.
void TFloorView::PlaceSelectedAt(const QPointF& p)
{
    const TPortRef sel = PlanSel();
    if (!sel.Port || !FPlanFloor)
        return;
    if (sel.Port->IsPlaced()) {
        // The stored id may no longer lead to a floor of this site. Then there is nothing to name
        // in a question and the outlet is placed at once.
        const TDocNode* on = FindById(FPlanFloor->Ancestor(ntSite), sel.Port->PlanFloor);
        if (on && on->NodeType() == ntFloor &&
            !FForm.Confirm(u"Die Dose ist bereits auf Etage \""_s + on->Name +
                           u"\" platziert. Hierher verschieben?"_s))
            return;
    }
    // The question may have let events run that changed the document.
    if (TPort* port = Live(sel); port && FPlanFloor)
        PlacePort(sel, p);
}

void TFloorView::PlanMove(const QPointF& p)
{
    FMousePt = p;
    if (FDragPort.Port) {
        // The port can disappear between two moves, so it is checked again each time.
        TPort* port = Live(FDragPort);
        const QRectF r = PlanImageRect();
        if (!port || r.width() <= 0 || r.height() <= 0)
            return;
        // The pointer position becomes a fraction of the image, held between 0 and 1. With the
        // left edge at 100 and a width of 400, x = 200 gives 0.25 and x = 600 gives 1. The port
        // changes at once; PlanRelease reports it.
        port->PlanX = static_cast<float>(std::clamp((p.x() - r.left()) / r.width(), 0.0, 1.0));
        port->PlanY = static_cast<float>(std::clamp((p.y() - r.top()) / r.height(), 0.0, 1.0));
        FDragMoved = true;
        FPlanBox->update();
    } else if (FPanning) {
        FPanX += static_cast<float>(p.x() - FLastPt.x());
        FPanY += static_cast<float>(p.y() - FLastPt.y());
        // Each move adds only the distance since the last one, so the reference point has to move
        // along.
        FLastPt = p;
        FAutoFit = false;
        FPlanBox->update();
    }
}

void TFloorView::PlanRelease()
{
    // A press and release without a move only selects the outlet and must not mark the document as
    // changed.
    if (FDragPort.Port && FDragMoved && FPlanFloor && Live(FDragPort)) {
        FForm.NameStep(u"Dose verschieben"_s);
        FForm.MarkChanged(FPlanFloor);
    }
    // Both kinds of drag end here, whether or not something was reported.
    FDragPort = {};
    FDragMoved = false;
    FPanning = false;
}

void TFloorView::ZoomAbout(double factor, const QPointF& m)
{
    // The stored zoom and pan may be older than the box's present size, so they are fitted before
    // being scaled.
    if (FAutoFit)
        FitPlan();
    const float z = std::clamp(static_cast<float>(FZoom * factor), kMinZoom, kMaxZoom);
    // The ratio uses the clamped zoom. At a limit it is 1, and the pan does not drift while the
    // zoom stands still.
    const double k = static_cast<double>(z) / FZoom;
    // Keeps the image point under m in place. With m.x = 300, pan 100 and zoom going from 1 to 2,
    // the pan becomes 300 - 200 * 2 = -100; image column 200 is at 300 before and after.
    FPanX = static_cast<float>(m.x() - (m.x() - FPanX) * k);
    FPanY = static_cast<float>(m.y() - (m.y() - FPanY) * k);
    FZoom = z;
    FAutoFit = false;
    FPlanBox->update();
}

bool TFloorView::PlanWheel(double delta, const QPointF& p)
{
    if (!PlanBitmap(FPlanFloor) || delta == 0)
        return false;
    FMousePt = p;
    // A usual wheel notch is 120 and zooms by 1.15, one back by 1 / 1.15. Finer wheels get a
    // matching part: 60 gives about 1.07.
    ZoomAbout(std::pow(1.15, delta / 120.0), FMousePt);
    return true;
}

// Moves the selected marker placed on this floor by screen pixels; without one, the keys pan.
void TFloorView::Nudge(double dx, double dy)
{
    TPort* port = PlanSel().Port;
    const QRectF r = PlanImageRect();
    if (!port || !FPlanFloor || port->PlanFloor != FPlanFloor->Id || r.width() <= 0 ||
        r.height() <= 0) {
        // The image moves against the arrow, so the view travels with it: 20 pixels a key press,
        // 200 with Shift.
        FPanX -= static_cast<float>(dx * 20);
        FPanY -= static_cast<float>(dy * 20);
        FAutoFit = false;
        FPlanBox->update();
        return;
    }
    // A screen pixel is turned into a fraction of the drawn image, 0.002 at a width of 500. The
    // same key therefore moves a marker more finely at a higher zoom.
    port->PlanX = static_cast<float>(std::clamp(port->PlanX + dx / r.width(), 0.0, 1.0));
    port->PlanY = static_cast<float>(std::clamp(port->PlanY + dy / r.height(), 0.0, 1.0));
    FForm.NameStep(u"Dose verschieben"_s, u"nudge"_s);
    FForm.MarkChanged(FPlanFloor);
    FPlanBox->update();
}

bool TFloorView::PlanKey(int key, Qt::KeyboardModifiers mods)
{
    if (!FPlanFloor || !PlanBitmap(FPlanFloor))
        return false;
    // Panning and nudging start from the stored zoom and pan, so a fitted view has to be brought
    // up to date first.
    if (FAutoFit)
        FitPlan();
    const QRectF r = PlanImageRect();
    // Enter aims at the middle of the part of the image that can be seen, not at the middle of the
    // box.
    const QRectF visible = r.intersected(QRectF(FPlanBox->rect()));
    const QPointF centre = visible.isEmpty() ? QRectF(FPlanBox->rect()).center() : visible.center();
    const double step = mods & Qt::ShiftModifier ? 10 : 1;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const TPort* sel = PlanSel().Port;
        // With the image panned out of the box nothing is placed, but the key still counts as
        // used.
        if (sel && sel->PlanFloor != FPlanFloor->Id && !visible.isEmpty())
            PlaceSelectedAt(centre);
        return true;
    }
    case Qt::Key_Left: Nudge(-step, 0); return true;
    case Qt::Key_Right: Nudge(step, 0); return true;
    case Qt::Key_Up: Nudge(0, -step); return true;
    case Qt::Key_Down: Nudge(0, step); return true;
    case Qt::Key_Plus: ZoomAbout(1.15, QRectF(FPlanBox->rect()).center()); return true;
    case Qt::Key_Minus: ZoomAbout(1 / 1.15, QRectF(FPlanBox->rect()).center()); return true;
    default: break;
    }
    return false;
}
