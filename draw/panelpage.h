// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "draw/canvas.h"
#include "draw/pageframe.h"
#include "model/rack.h"

#include <vector>

// One column of a port table: title, width in mm and the port field it shows (see PortFieldText).
struct TColDef {
    QString Title;
    float W = 0;
    int Field = 0;
};

// The eight columns of a table across the page (277 mm).
const std::vector<TColDef>& PortTableColumns();
// The six columns of one of two tables side by side (136.5 mm).
const std::vector<TColDef>& NarrowPortTableColumns();

// 0 number, 1 caption, 2 target, 3 remote, 4 cable type, 5 colour, 6 VLAN, 7 notes; else "".
QString PortFieldText(const TPort* port, int field);

// Ports FromIdx … ToIdx of P as a table at (X, Y) mm with rows of RowH mm under a title row.
void DrawPortTable(TCanvas& c, const TPageMap& m, const TPatchPanel* p,
                   const std::vector<TColDef>& cols, int fromIdx, int toIdx, double x, double y,
                   double rowH);

// Height in mm of the front picture on a device's first page.
float PanelPictureHeight(const TPatchPanel* p);
// Table rows below the title row that fit between Top and 199 mm; at least 1. Single-precision
// arguments, divided in double: 111 / 3.7f stays just below 30 and gives 28 rows.
int RowsThatFit(float top, float rowH);

// Which ports one device page lists and how.
struct TPortPageLayout {
    int First = 0;   // index of the first port on the page
    int Count = 0;   // ports on the page; 0 beyond the device's last page
    int Columns = 1; // 1 table, or 2 narrow tables side by side
    int Rows = 0;    // rows per table
    float Top = 0;   // mm, top of the title row
    float RowH = 0;  // mm
};

TPortPageLayout PortPageLayout(const TPatchPanel* p, int subPage);
// Pages of the device: 1 without ports, else as many as its ports need (at most 21).
int PanelPageCount(const TPatchPanel* p);

// Device page number SubPage (0-based) of P: front picture and port tables. Used by the page
// rendering.
void DrawPanelPage(TCanvas& c, const QRectF& r, const TPatchPanel* p, int subPage,
                   const QString& pageText);
