// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mainwindow/scaledplan.h"
#include "model/rack.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <memory>

class QLabel;
class QPainter;
class QSplitter;
class TButtonBar;
class TFillRect;
class TFloor;
class TFloorView;
class TMainForm;
class TOutletList;

// The paint box of the plan (FPlanBox): hands its paint, pointer, wheel and key events to the
// floor view, which keeps all of the state.
class TPlanBox : public QWidget {
    Q_OBJECT
public:
    TPlanBox(TFloorView& view, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TFloorView& FView;
};

// The floor view (FPlanArea) shown for a floor: the floor plan editor with its tool strip and
// hint, the plan box and the outlet list. Owns the shown floor, the selected outlet, zoom, pan
// and the pointer state for the whole run, so returning to a floor finds it as it was left.
// Every change of a placement goes through TMainForm::MarkChanged/NodeChanged. Used by
// TMainForm; its code lives in floorview.cpp (layout, commands, hint) and floorpointer.cpp
// (painting, pointer, wheel and keys).
class TFloorView : public QWidget {
    Q_OBJECT
public:
    TFloorView(TMainForm& form, QWidget* parent);
    ~TFloorView() override;

    // Shows the view for Floor; another floor than the last one starts fitted, with nothing
    // selected.
    void ShowFloor(TFloor* floor);
    // Forgets every reference into the document (before nodes are freed or replaced).
    void ForgetPlanSelection();
    // Floor replaces the shown floor of the same id (rebuilt by undo): zoom and pan stay.
    void KeepViewFor(TFloor* floor);
    // "Im Grundriss zeigen" for the port in Row of Device.
    void ShowPortInPlan(TPatchPanel* device, int row);
    // The background colour of the plan area, which follows the skin.
    void SetBackground(quint32 argb);
    quint32 Background() const;

    // The commands of the tool strip. LoadPlan reads and decodes the picture on a worker; the
    // floor gets it when the worker is done, if it is still there.
    void LoadPlan();
    // Drops the running load: the floor stays as it was.
    void CancelPlanLoad();
    bool PlanLoading() const { return FLoad != nullptr; }
    void RemovePlan();
    void RemovePlacement();
    void FitClick();

    // Places Port (of Panel) at the plan-box point P on the shown floor and selects the next
    // outlet of the building still to be placed.
    void PlacePort(const TPortRef& ref, const QPointF& p);
    void SelectPlanPort(const TPortRef& ref);
    void UpdatePlanHint();
    void FillOutletList();
    void FitPlan();
    // The image rectangle in plan-box coordinates; empty without a decodable plan.
    QRectF PlanImageRect() const;

    // Pointer, wheel and keys of the plan box (floorpointer.cpp). Press gets DoubleClick for
    // the second press of a double click. Wheel and Key return whether they used the event.
    void PlanPress(Qt::MouseButton button, bool doubleClick, const QPointF& p);
    void PlanMove(const QPointF& p);
    void PlanRelease();
    bool PlanWheel(double delta, const QPointF& p);
    bool PlanKey(int key, Qt::KeyboardModifiers mods);
    // Paints the plan box's picture; Clip is the part that needs painting.
    void PaintPlan(QPainter& painter, const QRect& clip);

    // The state, for tests, benchmarks and the code of later versions.
    TFloor* PlanFloor() const { return FPlanFloor; }
    // The selected outlet; an empty pair when there is none or it no longer exists.
    TPortRef PlanSel() const;
    float Zoom() const { return FZoom; }
    QPointF Pan() const { return {FPanX, FPanY}; }
    bool AutoFit() const { return FAutoFit; }
    // Sets zoom and pan as a wheel or a drag would (no fitting on the next paint).
    void SetZoomPan(float zoom, float panX, float panY);
    TPlanBox* PlanBox() const { return FPlanBox; }
    QLabel* PlanHint() const { return FPlanHint; }
    TOutletList* OutletList() const { return FList; }
    QSplitter* Splitter() const { return FSplitter; }
    TButtonBar* ToolStrip() const { return FTools; }
    const TScaledPlan& ScaledPlan() const { return FScaled; }
    const TPlanMarkers& Markers() const { return FMarkers; }

private:
    // Port of Ref when it still belongs to Ref's device (ports go when the port count shrinks).
    static TPort* Live(const TPortRef& ref);
    TPortRef DragRef() const;
    void PlaceSelectedAt(const QPointF& p);
    void Nudge(double dx, double dy);
    void ZoomAbout(double factor, const QPointF& m);

    TMainForm& FForm;
    struct TPlanLoad;
    void FinishPlanLoad();
    void UpdateLoadProgress();

    TFloor* FPlanFloor = nullptr; // not owned
    TPortRef FPlanSel;            // not owned; checked with Live before use
    float FZoom = 1.0f;
    float FPanX = 0;
    float FPanY = 0;
    bool FAutoFit = true;
    TPortRef FDragPort; // not owned
    bool FDragMoved = false;
    bool FPanning = false;
    QPointF FLastPt;
    QPointF FMousePt;
    TScaledPlan FScaled;
    TLabelCache FLabels;
    TPlanMarkers FMarkers;

    TButtonBar* FTools;
    QLabel* FPlanHint;
    QSplitter* FSplitter;
    TFillRect* FPlanBack;
    TPlanBox* FPlanBox;
    TOutletList* FList;
    QWidget* FLoadStrip; // "Grundriss wird geladen …" with its progress and "Abbrechen"
    std::unique_ptr<TPlanLoad> FLoad;
};
