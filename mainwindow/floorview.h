// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class TFillRect;
class TFloor;
class TMainForm;
class TPatchPanel;

// The floor view (FPlanArea) shown for a floor: the floor plan editor with its outlet list.
// Owns the plan selection, zoom and pan. Used by TMainForm.
class TFloorView : public QWidget {
    Q_OBJECT
public:
    TFloorView(TMainForm& form, QWidget* parent);

    // Shows the view for Floor.
    void ShowFloor(TFloor* floor);
    // Forgets every reference into the document (before nodes are freed or replaced).
    void ForgetPlanSelection();
    // "Im Grundriss zeigen" for the port in Row of Device.
    void ShowPortInPlan(TPatchPanel* device, int row);
    // The background colour of the plan area, which follows the skin.
    void SetBackground(quint32 argb);
    quint32 Background() const;

private:
    TMainForm& FForm;
    TFillRect* FPlanBack;
};
