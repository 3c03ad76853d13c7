// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/rackbox.h"

#include "draw/qtcanvas.h"
#include "draw/rackview.h"
#include "mainwindow/mainform.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

// Draws the rack currently selected in the main form and turns mouse and keyboard input into
// actions on its units. The rack is looked up again through ShownRack() for each event, while only
// the rack's Id and a unit number are remembered for the cursor. Both input paths first call
// MoveCursor() and then UnitPressed(), which selects the device on the unit, adds one on a double
// click, or shows a hint.
TRackBox::TRackBox(TMainForm& form, QWidget* parent) : QWidget(parent), FForm(form)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(u"Schrankansicht"_s);
}

TRack* TRackBox::ShownRack() const
{
    TDocNode* n = FForm.Current();
    return n && n->NodeType() == ntRack ? static_cast<TRack*>(n) : nullptr;
}

// Painting and hit testing both use this area; if they differed, clicks would land on the wrong
// unit.
QRectF TRackBox::DrawingArea() const
{
    return QRectF(rect()).adjusted(10, 10, -10, -10);
}

void TRackBox::paintEvent(QPaintEvent*)
{
    const TRack* rack = ShownRack();
    if (!rack)
        return;
    QPainter painter(this);
    TQtCanvas canvas(painter);
    DrawRack(canvas, DrawingArea(), rack, false);
    if (!hasFocus())
        return;
    // The keyboard cursor: a dashed frame across the unit's row.
    const TRackLayout l = RackLayout(DrawingArea(), rack, false);
    const int he = CursorHE();
    // Units count upwards from the bottom of the frame: with the bottom at 500 and U = 20, unit 3
    // spans 440 to 460.
    const QRectF unit(l.Frame.left(), l.Frame.bottom() - he * l.U, l.Frame.width(), l.U);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DashLine));
    // The 2 pixel pen is centred on the line, so the inset by 1 keeps the frame inside its row.
    painter.drawRect(unit.adjusted(1, 1, -1, -1));
}

void TRackBox::mousePressEvent(QMouseEvent* e)
{
    RackPress(e->position(), false);
}

// Qt delivers the first press of a double click to mousePressEvent(), so the single-click action
// has already run by now.
void TRackBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    RackPress(e->position(), true);
}

void TRackBox::RackPress(const QPointF& pt, bool doubleClick)
{
    TRack* rack = ShownRack();
    if (!rack)
        return;
    const int he = RackHEAt(DrawingArea(), rack, pt);
    // 0 means the point is on no unit; the cursor then stays where it is.
    if (he == 0)
        return;
    MoveCursor(rack, he);
    UnitPressed(rack, he, doubleClick);
}

void TRackBox::UnitPressed(TRack* rack, int he, bool doubleClick)
{
    FForm.RunGuarded([&] {
        if (TPatchPanel* device = rack->PanelAtHE(he))
            FForm.SelectNode(device);
        else if (doubleClick)
            FForm.AddDeviceAt(rack, he);
        else
            FForm.ShowStatusText(
                u"HE %1 ist frei – Doppelklick legt hier ein Patchpanel an."_s.arg(he));
    });
}

int TRackBox::CursorHE() const
{
    const TRack* rack = ShownRack();
    if (!rack)
        return 0;
    // At least 1, because std::clamp needs a lower bound not above the upper one. A remembered
    // unit 45 in a rack of 42 gives 42.
    const int top = std::max(rack->HeightHE, 1);
    return rack->Id == FCursorRack ? std::clamp(FCursorHE, 1, top) : top;
}

// Callers may overshoot: Page Up from unit 38 of 42 asks for 48 and ends at 42.
void TRackBox::MoveCursor(TRack* rack, int he)
{
    FCursorRack = rack->Id;
    FCursorHE = std::clamp(he, 1, std::max(rack->HeightHE, 1));
    setAccessibleDescription(u"HE %1"_s.arg(FCursorHE));
    update();
}

void TRackBox::keyPressEvent(QKeyEvent* e)
{
    TRack* rack = ShownRack();
    if (!rack) {
        QWidget::keyPressEvent(e);
        return;
    }
    const int he = CursorHE();
    switch (e->key()) {
    case Qt::Key_Up: MoveCursor(rack, he + 1); break;
    case Qt::Key_Down: MoveCursor(rack, he - 1); break;
    case Qt::Key_PageUp: MoveCursor(rack, he + 10); break;
    case Qt::Key_PageDown: MoveCursor(rack, he - 10); break;
    case Qt::Key_Home: MoveCursor(rack, rack->HeightHE); break;
    case Qt::Key_End: MoveCursor(rack, 1); break;
    case Qt::Key_Space:
        // Stores the position even if it was only the default top unit so far.
        MoveCursor(rack, he);
        UnitPressed(rack, he, false);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        MoveCursor(rack, he);
        UnitPressed(rack, he, true);
        break;
    default: QWidget::keyPressEvent(e);
    }
}

// The cursor frame is painted only with focus, so gaining or losing it needs a repaint.
void TRackBox::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    update();
}

void TRackBox::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    update();
}
