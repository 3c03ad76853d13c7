// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/rackbox.h"

#include "draw/qtcanvas.h"
#include "draw/rackview.h"
#include "mainwindow/mainform.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

TRackBox::TRackBox(TMainForm& form, QWidget* parent) : QWidget(parent), FForm(form)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(u"Schrankansicht"_s);
}

TRack* TRackBox::ShownRack() const
{
    TDocNode* n = FForm.Current();
    return n && n->NodeType() == ntRack ? static_cast<TRack*>(n) : nullptr;
}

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
}

void TRackBox::mousePressEvent(QMouseEvent* e)
{
    RackPress(e->position(), false);
}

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
    if (he == 0)
        return;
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
