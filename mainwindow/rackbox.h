// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>
#include <QWidget>

class TMainForm;
class TRack;

// The rack elevation of the shown rack (FRackBox): painted by the drawing code; a click on a
// device selects it, a double click on a free unit places a new device there. From the
// keyboard, the arrow keys move a unit cursor, Space acts as a click and Enter as a double
// click on it. Used by TMainForm, which shows it for racks.
class TRackBox : public QWidget {
    Q_OBJECT
public:
    TRackBox(TMainForm& form, QWidget* parent);

    // The rack drawing area: the bounds inset by 10 on every side.
    QRectF DrawingArea() const;
    // What a press at Pt does; DoubleClick for the second press of a double click.
    void RackPress(const QPointF& pt, bool doubleClick);
    // The unit of the keyboard cursor (1 … rack height), 0 without a rack.
    int CursorHE() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    TRack* ShownRack() const;
    // What a click (DoubleClick: a double click) on unit HE of Rack does.
    void UnitPressed(TRack* rack, int he, bool doubleClick);
    void MoveCursor(TRack* rack, int he);
    TMainForm& FForm;
    // The cursor belongs to the rack with this Id; another rack starts at its top unit.
    QString FCursorRack;
    int FCursorHE = 0;
};
