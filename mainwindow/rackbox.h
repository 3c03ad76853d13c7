// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>
#include <QWidget>

class TMainForm;
class TRack;

// The rack elevation of the shown rack (FRackBox): painted by the drawing code; a click on a
// device selects it, a double click on a free unit places a new device there. Used by
// TMainForm, which shows it for racks.
class TRackBox : public QWidget {
    Q_OBJECT
public:
    TRackBox(TMainForm& form, QWidget* parent);

    // The rack drawing area: the bounds inset by 10 on every side.
    QRectF DrawingArea() const;
    // What a press at Pt does; DoubleClick for the second press of a double click.
    void RackPress(const QPointF& pt, bool doubleClick);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    TRack* ShownRack() const;
    TMainForm& FForm;
};
