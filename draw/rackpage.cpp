// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/rackpage.h"

#include "draw/pageframe.h"
#include "draw/rackview.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Lays out the page of one rack in page millimetres and paints it through the shared page helpers.
// DrawRackPage builds one TPageMap from the target rectangle and uses it for the header,
// information row, elevation, device list and footer, so that they all scale together. The device
// list takes its columns from a fixed table and its row height from RackListRowHeight, which makes
// the rows lower as devices are added.
struct TListCol {
    const char16_t* Title;
    double W;
};

// The widths add up to 167, exactly the span from x0 = 120 to x1 = 287 in DrawDeviceList; widening
// one column means narrowing another.
const TListCol kListCols[] = {{u"HE", 18},    {u"Bezeichnung", 42}, {u"Typ", 26},
                              {u"Ports", 15}, {u"Belegt", 15},      {u"Bemerkung", 51}};

// Sums over the devices that have ports: 10 of 24 and 20 of 48 give "30 von 72". Without such a
// device it reads "0 von 0".
QString PortsBelegt(const TRack* rack)
{
    int used = 0;
    int count = 0;
    for (const TPatchPanel* p : rack->SortedPanels()) {
        if (!p->HasPorts())
            continue;
        used += p->UsedPorts();
        count += p->PortCount();
    }
    return u"%1 von %2"_s.arg(used).arg(count);
}

void DrawDeviceList(TCanvas& c, const TPageMap& m, const TRack* rack)
{
    const double x0 = 120;
    const double x1 = 287;
    const double y0 = 39;
    const std::vector<TPatchPanel*> panels = rack->SortedPanels();
    const int n = static_cast<int>(panels.size());
    const double v = RackListRowHeight(n);
    // The text shrinks with the rows: 4.6 would give 7.36 and is capped at 7, while 47 devices
    // give rows of 3.33 and a size of 5.33.
    const double fs = std::min(7.0, 1.6 * v);

    PageFill(c, m, x0, y0, x1, y0 + v, 0xFF1F3B5C);
    double cx = x0;
    for (const TListCol& col : kListCols) {
        PageText(c, m, cx + 1, y0, cx + col.W, y0 + v, QString::fromUtf16(col.Title), 0xFFFFFFFF,
                 TTextAlign::Leading, fs, true);
        cx += col.W;
    }

    for (int k = 0; k < n; ++k) {
        const TPatchPanel* p = panels[static_cast<size_t>(k)];
        // Row 0 is the heading, so device k starts k + 1 rows below y0.
        const double t = y0 + (k + 1) * v;
        if (k % 2 == 1)
            PageFill(c, m, x0, t, x1, t + v, 0xFFF3F6FA);
        // Must have the order and number of kListCols, because the loop below uses one index for
        // both.
        const QString cells[] = {
            p->HERangeText(),
            p->Name,
            p->TypeShort(),
            p->HasPorts() ? QString::number(p->PortCount()) : u"-"_s,
            p->HasPorts() ? QString::number(p->UsedPorts()) : u"-"_s,
            p->Notes,
        };
        cx = x0;
        for (size_t i = 0; i < std::size(kListCols); ++i) {
            const double w = kListCols[i].W;
            // A conflict marks only the HE cell, in bold red with an exclamation mark.
            if (i == 0 && rack->HasConflict(p))
                PageText(c, m, cx + 1, t, cx + w, t + v, cells[i] + u" !"_s, 0xFFD00000,
                         TTextAlign::Leading, fs, true);
            else
                PageText(c, m, cx + 1, t, cx + w - 0.5, t + v, cells[i], 0xFF000000,
                         TTextAlign::Leading, fs, false);
            cx += w;
        }
        PageLine(c, m, x0, t + v, x1, t + v, 0xFFD0D4DA, 0.15);
    }

    // The heading counts as a row, so a rack without devices still gets a framed heading.
    const double bottom = y0 + v * (n + 1);
    PageFrame(c, m, x0, y0, x1, bottom, 0xFF707880, 0.25);
    if (!rack->Notes.isEmpty())
        PageText(c, m, x0, bottom + 2, x1, bottom + 12, u"Bemerkung: "_s + rack->Notes, 0xFF606060,
                 TTextAlign::Leading, 7, false, TTextAlign::Leading, true);
}

} // namespace

double RackListRowHeight(int n)
{
    if (n <= 0)
        return 4.6;
    // Heading and rows share the 160 mm from 39 to 199. Up to 33 devices keep the full 4.6; with
    // 34 the height becomes 160 / 35 = 4.57.
    return std::min(4.6, (199.0 - 39.0) / (n + 1));
}

void DrawRackPage(TCanvas& c, const QRectF& r, const TRack* rack, const QString& pageText)
{
    // Painted before the null check, so a missing rack gives an empty page with its background.
    PageBackground(c, r);
    if (!rack)
        return;
    const TPageMap m = PageMap(r);
    DrawPageHeader(c, m, u"Netzwerkschrank: "_s + rack->Name, PageDateText());

    // Labels and values are paired by position; a change to one list needs the same change in the
    // other.
    const QStringList labels = {u"Gebäude"_s,       u"Etage"_s,      u"Raum"_s,
                                u"Breite / Höhe"_s, u"Belegte HE"_s, u"Hersteller / Typ"_s,
                                u"Ports belegt"_s};
    const QStringList values = {
        NodeNameOrDash(rack->Ancestor(ntBuilding)),
        NodeNameOrDash(rack->Ancestor(ntFloor)),
        NodeNameOrDash(rack->Ancestor(ntRoom)),
        u"%1 / %2 HE"_s.arg(WidthText(rack->Width)).arg(rack->HeightHE),
        u"%1 von %2"_s.arg(rack->UsedHE()).arg(rack->HeightHE),
        rack->Manufacturer,
        PortsBelegt(rack),
    };
    DrawInfoRow(c, m, labels, values, 24);

    // DrawRack works in canvas coordinates, so the millimetres are mapped first. The right edge at
    // 115 stays clear of the list, which begins at 120.
    DrawRack(c, MapRect(m, 10, 39, 115, 198), rack, true);
    DrawDeviceList(c, m, rack);
    DrawPageFooter(c, m, PageFooterText(rack), pageText);
}
