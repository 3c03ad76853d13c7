// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "draw/canvas.h"
#include "model/rack.h"

#include <QStringList>

#include <vector>

// Marker colour of an outlet: its cable colour, blue when it has none or is white.
quint32 PlanMarkerColor(const TPort* port);

// The plan image of F stretched into R (which the caller gives the plan's aspect ratio) and every
// outlet placed on F as a marker, in the order of PortsOnFloor. Used by the floor plan editor and
// the floor page.
// With LabelsInside a label that would leave R is placed left of its marker resp. moved up or
// down into R (the printed plan has a frame that labels must not cross).
void DrawFloorPlan(TCanvas& c, const QRectF& r, TFloor* f, const TPort* selected, bool labels,
                   float radius, float fontSize, bool labelsInside = false);

// One outlet marker centred on Centre, with a name label right of it when Text is not empty;
// with Bounds given the label is kept inside them.
void DrawPlanMarker(TCanvas& c, const QPointF& centre, quint32 color, const QString& text,
                    bool selected, float radius, float fontSize, const QRectF* bounds = nullptr);
// The same with the label in Box (from PlanLabelBoxes).
void DrawPlanMarkerAt(TCanvas& c, const QPointF& centre, quint32 color, const QString& text,
                      const QRectF& box, bool selected, float radius, float fontSize);

// The label alone, its box filled and framed and Text centred in it.
void DrawPlanLabel(TCanvas& c, const QRectF& box, const QString& text, float fontSize);

// The label boxes of markers at Centres with Texts (empty: no label, an empty box), in that
// order. A label goes right of its marker (inside Bounds as DrawPlanMarker keeps it); one that
// would cover another marker or an earlier label takes the first free place around its marker:
// left, above, below, then small shifts along the sides. With no free place it keeps its first.
std::vector<QRectF> PlanLabelBoxes(TCanvas& c, const std::vector<QPointF>& centres,
                                   const QStringList& texts, float radius, float fontSize,
                                   const QRectF* bounds = nullptr);

// The outlet whose marker is nearest to Pt within Radius + 4; of equally near ones the later.
// An empty pair when none is hit.
TPortRef PlanMarkerAt(const QRectF& r, TFloor* f, const QPointF& pt, float radius);

// Centre of a placed port's marker on a plan drawn into R.
QPointF PlanMarkerCentre(const QRectF& r, const TPort* port);
