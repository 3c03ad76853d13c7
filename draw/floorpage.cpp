// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/floorpage.h"

#include "draw/images.h"
#include "draw/pageframe.h"
#include "draw/planview.h"
#include "draw/primitives.h"

using namespace Qt::StringLiterals;

// Paints one floor as a page: header, information row, then the plan with its outlets or a hint in
// its place, and the footer. All positions and sizes go through the map made from r, so the same
// layout serves every target size. Without a floor only the background is painted.
void DrawFloorPage(TCanvas& c, const QRectF& r, TFloor* f, const QString& pageText)
{
    PageBackground(c, r);
    if (!f)
        return;
    const TPageMap m = PageMap(r);
    const std::vector<TPortRef> outlets = PortsOnFloor(f);
    DrawPageHeader(c, m, u"Grundriss: "_s + f->Name, PageDateText());

    // Labels and values are matched by position, six of each, so a new entry has to go into both
    // lists at the same place.
    const QStringList labels = {u"Standort"_s,       u"Gebäude"_s,       u"Etage"_s,
                                u"Kürzel / Ebene"_s, u"Dosen im Plan"_s, u"Bemerkung"_s};
    const QStringList values = {NodeNameOrDash(f->Ancestor(ntSite)),
                                NodeNameOrDash(f->Ancestor(ntBuilding)),
                                f->Name,
                                f->Level,
                                QString::number(outlets.size()),
                                f->Notes};
    DrawInfoRow(c, m, labels, values, 24);

    const QRectF area = MapRect(m, 10, 38, 287, 198);
    if (PlanBitmap(f)) {
        const QSize px = PlanImageSize(f);
        // The plan keeps its proportions inside the area, and the frame below follows the fitted
        // plan, not the area.
        const QRectF plan =
            FitRect(area, static_cast<float>(px.width()), static_cast<float>(px.height()));
        DrawFloorPlan(c, plan, f, nullptr, true, MapLen(m, 1.4), MapFont(m, 6), true);
        // Drawn after the plan, so that the picture does not cover the line.
        FrameBox(c, plan, 0xFF909090, MapLen(m, 0.25), 0);
    } else {
        FrameBox(c, area, 0xFFB0B0B0, MapLen(m, 0.3), 0);
        DrawText(c, area, u"Für diese Etage ist kein Grundriss hinterlegt."_s, 0xFF606060,
                 TTextAlign::Center, TTextAlign::Center, MapFont(m, 12), false, false);
    }
    DrawPageFooter(c, m, PageFooterText(f), pageText);
}
