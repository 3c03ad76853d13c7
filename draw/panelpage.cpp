// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/panelpage.h"

#include "draw/frontview.h"
#include "draw/images.h"
#include "draw/primitives.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// Lays out and draws the printed pages of one rack device: header, information row, front picture
// on the first page, and the port table. PanelPictureHeight decides where the first table starts,
// RowsThatFit turns the space left into rows, and PortPageLayout splits the ports over pages from
// both. PanelPageCount and DrawPanelPage rely on that same layout, so the counted and the drawn
// pages agree. Positions are millimetres until the page map converts them. Apart from the constant
// column lists nothing is kept between calls, so pages can be drawn in any order.
const std::vector<TColDef>& PortTableColumns()
{
    static const std::vector<TColDef> kCols = {
        {u"Nr."_s, 10, 0},         {u"Bezeichnung"_s, 42, 1},
        {u"Ziel / Dose"_s, 55, 2}, {u"Gegenstelle (Switch/Port)"_s, 50, 3},
        {u"Kabel"_s, 20, 4},       {u"Farbe"_s, 20, 5},
        {u"VLAN"_s, 16, 6},        {u"Bemerkung"_s, 64, 7},
    };
    return kCols;
}

const std::vector<TColDef>& NarrowPortTableColumns()
{
    // Two of these tables and a gap of 4 mm fill the 277 mm of the wide table: 2 × 136.5 + 4.
    // DrawPanelPage places the second table with the same 136.5, so a changed width has to be
    // changed there too.
    static const std::vector<TColDef> kCols = {
        {u"Nr."_s, 8, 0},          {u"Bezeichnung"_s, 27, 1}, {u"Ziel / Dose"_s, 36, 2},
        {u"Gegenstelle"_s, 30, 3}, {u"Kabel"_s, 15, 4},       {u"Farbe"_s, 20.5f, 5},
    };
    return kCols;
}

// The numbers are the Field values of the column lists. DrawPortTable gives 0 and 5 a special
// look, so renumbering touches all three places.
QString PortFieldText(const TPort* port, int field)
{
    switch (field) {
    case 0: return QString::number(port->Number);
    case 1: return port->Caption;
    case 2: return port->Target;
    case 3: return port->Remote;
    case 4: return port->CableType;
    case 5: return port->Color;
    case 6: return port->VLAN;
    case 7: return port->Notes;
    default: break;
    }
    return QString();
}

void DrawPortTable(TCanvas& c, const TPageMap& m, const TPatchPanel* p,
                   const std::vector<TColDef>& cols, int fromIdx, int toIdx, double x, double y,
                   double rowH)
{
    const int n = toIdx - fromIdx + 1;
    double totalW = 0;
    for (const TColDef& col : cols)
        totalW += col.W;
    // The font shrinks with the row: 4.6 mm gives 7.13, capped at 7 pt, while 3.7 mm gives about
    // 5.7 pt.
    const double fs = std::min(7.0, 1.55 * rowH);

    PageFill(c, m, x, y, x + totalW, y + rowH, 0xFF1F3B5C);
    double cx = x;
    for (const TColDef& col : cols) {
        PageText(c, m, cx + 1, y, cx + col.W - 0.5, y + rowH, col.Title, 0xFFFFFFFF,
                 TTextAlign::Leading, 6.5, true);
        cx += col.W;
    }

    for (int k = 0; k < n; ++k) {
        const int idx = fromIdx + k;
        // An index outside the device leaves its row blank; the rows after it keep their places
        // because t depends on k alone.
        if (idx < 0 || idx >= p->PortCount())
            continue;
        const TPort* port = p->Port(idx);
        const double t = y + (k + 1) * rowH;
        if (k % 2 == 1)
            PageFill(c, m, x, t, x + totalW, t + rowH, 0xFFF3F6FA);
        cx = x;
        for (const TColDef& col : cols) {
            const QString text = PortFieldText(port, col.Field);
            if (col.Field == 5 && !text.isEmpty()) {
                const quint32 argb = ColorValue(text);
                // A colour text whose value has zero alpha gets no swatch. Its text still starts
                // at cx + 5, so the column stays aligned.
                if ((argb >> 24) != 0) {
                    PageFill(c, m, cx + 1, t + 1, cx + 4, t + rowH - 1, argb, 0.4);
                    PageFrame(c, m, cx + 1, t + 1, cx + 4, t + rowH - 1, 0xFF707070, 0.15, 0.4);
                }
                PageText(c, m, cx + 5, t, cx + col.W - 0.5, t + rowH, text, 0xFF000000,
                         TTextAlign::Leading, fs, false);
            } else if (col.Field == 0) {
                PageText(c, m, cx + 1, t, cx + col.W - 1, t + rowH, text, 0xFF000000,
                         TTextAlign::Center, fs, true);
            } else {
                PageText(c, m, cx + 1, t, cx + col.W - 0.5, t + rowH, text, 0xFF000000,
                         TTextAlign::Leading, fs, false);
            }
            cx += col.W;
        }
        PageLine(c, m, x, t + rowH, x + totalW, t + rowH, 0xFFD0D4DA, 0.15);
    }

    // The title row counts too: 24 ports at 4.44 mm end 25 rows, or 111 mm, below y.
    const double bottom = y + rowH * (n + 1);
    cx = x;
    // The last column gets no separator, since the outer frame draws that edge. Writing i + 1 <
    // size also keeps an empty list from wrapping around below zero.
    for (size_t i = 0; i + 1 < cols.size(); ++i) {
        cx += cols[i].W;
        PageLine(c, m, cx, y + rowH, cx, bottom, 0xFFD0D4DA, 0.15);
    }
    PageFrame(c, m, x, y, x + totalW, bottom, 0xFF707880, 0.25);
}

// PortPageLayout and DrawPanelPage both call this, which keeps the table clear of the picture.
float PanelPictureHeight(const TPatchPanel* p)
{
    if (PanelBitmap(p)) {
        float w = 0;
        float h = 0;
        FrontSizeMM(p->Width, p->HeightHE, w, h);
        // Scaled as if a 482.6 mm front filled the 277 mm page width, whatever the device's own
        // width: 1 HE is 43.65 mm high and becomes about 25 mm.
        return static_cast<float>(std::clamp(h * 277.0 / 482.6, 10.0, 62.0));
    }
    // Two port rows give 44 mm and three give 59; from four on the limit of 62 holds.
    if (p->HasPorts())
        return static_cast<float>(std::min(p->PortRows() * 15 + 14, 62));
    return 18;
}

int RowsThatFit(float top, float rowH)
{
    const double rows = (199.0 - static_cast<double>(top)) / static_cast<double>(rowH);
    return std::max(1, static_cast<int>(std::trunc(rows)) - 1);
}

// Walks the pages from the first one, because each page's First depends on the ports the earlier
// pages took. RowsThatFit returns at least 1, so every round with ports left takes some and the
// loop ends.
TPortPageLayout PortPageLayout(const TPatchPanel* p, int subPage)
{
    TPortPageLayout l;
    int remaining = p->PortCount();
    int first = 0;
    int i = 0;
    // The picture starts at 39 mm; the 5 mm below it hold the notes line.
    const float pictureTop = PanelPictureHeight(p) + 44;
    do {
        l = TPortPageLayout();
        l.First = first;
        l.Top = i == 0 ? pictureTop : 39.0f;
        const int fit46 = RowsThatFit(l.Top, 4.6f);
        const int fit37 = RowsThatFit(l.Top, 3.7f);
        // One wide table is kept as long as rows of 3.7 mm suffice. With the title row at 88 mm,
        // 28 ports still fit in one table; 48 ports become two tables of 24 rows, each 111 / 25 =
        // 4.44 mm high.
        if (remaining > fit37) {
            l.Columns = 2;
            // Rounded up so that the left table takes the odd port: 29 ports give 15 rows, 15
            // ports left and 14 right.
            l.Rows = std::min((remaining + 1) / 2, fit37);
            l.Count = std::min(remaining, 2 * l.Rows);
            l.RowH = std::min(4.6f, (199.0f - l.Top) / static_cast<float>(l.Rows + 1));
        } else {
            l.Columns = 1;
            l.Rows = remaining;
            l.Count = remaining;
            l.RowH =
                remaining > fit46 ? (199.0f - l.Top) / static_cast<float>(remaining + 1) : 4.6f;
        }
        if (i == subPage)
            return l;
        first += l.Count;
        remaining -= l.Count;
        ++i;
    } while (remaining > 0 && i <= subPage);
    // The ports ran out before page SubPage.
    TPortPageLayout none;
    none.First = first;
    none.Top = 39;
    return none;
}

int PanelPageCount(const TPatchPanel* p)
{
    if (!p->HasPorts())
        return 1;
    int i = 0;
    int sum = 0;
    int count = 0;
    // Stops when all ports are listed, when a page comes back empty, or after 21 pages.
    do {
        count = PortPageLayout(p, i).Count;
        sum += count;
        ++i;
    } while (!(sum >= p->PortCount() || count == 0 || i > 20));
    return i;
}

void DrawPanelPage(TCanvas& c, const QRectF& r, const TPatchPanel* p, int subPage,
                   const QString& pageText)
{
    PageBackground(c, r);
    if (!p)
        return;
    // The map is needed before the title, whose width is measured in canvas units.
    const TPageMap m = PageMap(r);
    // A long name is cut, never the mark of a continuation page.
    const QString title = ElideText(c, p->TypeCaption() + u": "_s + p->Name, MapFont(m, 14), true,
                                    MapRect(m, 13, 10, 200, 21).width(),
                                    subPage > 0 ? u" (Fortsetzung)"_s : QString());
    DrawPageHeader(c, m, title, PageDateText());

    // The rack may be missing; NodeNameOrDash then prints "-".
    const TRack* rack = static_cast<const TRack*>(p->Ancestor(ntRack));
    const QStringList labels = {u"Gebäude"_s,  u"Etage"_s,        u"Raum"_s,        u"Schrank"_s,
                                u"Position"_s, u"Breite / Typ"_s, u"Ports belegt"_s};
    const QStringList values = {
        NodeNameOrDash(p->Ancestor(ntBuilding)),
        NodeNameOrDash(p->Ancestor(ntFloor)),
        NodeNameOrDash(p->Ancestor(ntRoom)),
        NodeNameOrDash(rack),
        u"%1 (%2 HE)"_s.arg(p->HERangeText()).arg(p->HeightHE),
        p->TypeShort(),
        u"%1 von %2"_s.arg(p->UsedPorts()).arg(p->PortCount()),
    };
    DrawInfoRow(c, m, labels, values, 24);

    if (subPage == 0) {
        const double ph = PanelPictureHeight(p);
        DrawPanelFront(c, MapRect(m, 10, 39, 287, 39 + ph), p, true, -1);
        if (!p->Notes.isEmpty())
            PageText(c, m, 10, 39 + ph + 0.5, 287, 39 + ph + 4.5, u"Bemerkung: "_s + p->Notes,
                     0xFF606060, TTextAlign::Leading, 7, false);
    }

    if (p->HasPorts()) {
        const TPortPageLayout l = PortPageLayout(p, subPage);
        // Beyond the last page Count is 0, and the page carries header, information row and footer
        // without a table.
        if (l.Count > 0) {
            if (l.Columns == 1) {
                DrawPortTable(c, m, p, PortTableColumns(), l.First, l.First + l.Count - 1, 10,
                              l.Top, l.RowH);
            } else {
                const int firstEnd = std::min(l.First + l.Rows, l.First + l.Count) - 1;
                DrawPortTable(c, m, p, NarrowPortTableColumns(), l.First, firstEnd, 10, l.Top,
                              l.RowH);
                if (l.Count > l.Rows)
                    DrawPortTable(c, m, p, NarrowPortTableColumns(), l.First + l.Rows,
                                  l.First + l.Count - 1, 10 + 136.5 + 4, l.Top, l.RowH);
            }
        }
    }
    DrawPageFooter(c, m, PageFooterText(p), pageText);
}
