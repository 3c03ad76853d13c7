// SPDX-License-Identifier: GPL-3.0-or-later
#include "appearance/sample.h"

#include "draw/primitives.h"
#include "draw/qtcanvas.h"
#include "model/rack.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// Builds a demonstration site in memory: a tree of building, floors, rooms, racks and devices,
// plus a floor plan drawn in code and encoded as PNG. SampleSite works from the top down; Add
// hands each new node to its parent and returns a plain pointer for filling it in, while the
// returned site owns the whole tree. The outlet positions in FillOfficePorts are fractions of the
// 1600 × 1000 drawing made by SamplePlanImage, so walls and positions must be changed together.
template <class T> T* Add(TDocNode* parent, const QString& name)
{
    auto n = std::make_unique<T>();
    n->Name = name;
    return parent->AddChild(std::move(n));
}

TPatchPanel* AddDevice(TRack* rack, const QString& name, TPanelKind kind, int posHE, int ports,
                       TRackWidth width = rw19)
{
    TPatchPanel* p = Add<TPatchPanel>(rack, name);
    p->Kind = kind;
    p->PosHE = posHE;
    p->Width = width;
    p->SetPortCount(ports);
    return p;
}

// Ports 1 to 16: two outlets per office, placed in that office on the generated plan.
void FillOfficePorts(TPatchPanel* p, const QString& floorId)
{
    // Needs a panel with at least 16 ports; on the 24-port sample panel the last eight stay
    // unassigned.
    for (int n = 1; n <= 16; ++n) {
        TPort* port = p->Port(n - 1);
        // r counts the offices from 0 to 7 and s the outlets 1 and 2 within one. Port 4 gives r =
        // 1 and s = 2, hence the caption "E.11-2" and the target "Büro E.011 Dose 2".
        const int r = (n - 1) / 2;
        const int s = (n - 1) % 2 + 1;
        port->Caption = u"E.%1-%2"_s.arg(r + 10, 2, 10, QLatin1Char('0')).arg(s);
        port->Target = u"Büro E.%1 Dose %2"_s.arg(r + 10, 3, 10, QLatin1Char('0')).arg(s);
        port->CableType = u"Cat6A"_s;
        port->Color = u"Blau"_s;
        port->PlanFloor = floorId;
        // The five upper offices are 300 px wide and start at x = 50. Port 4 lies at 300 + 160 +
        // 80 = 540 px, inside the room from 350 to 650, and is stored as 0.3375. The height 0.09
        // is 90 px, just inside the outer wall at 50.
        if (r <= 4) {
            port->PlanX = static_cast<float>(r * 300 + s * 80 + 80) / 1600.0f;
            port->PlanY = 0.09f;
        } else {
            // The lower offices start at 450, right of the server room, and are 400 px wide: r = 5
            // gives 580 and 660 px. The last one is just 300 px wide and has its own offset,
            // giving 1340 and 1420 px.
            if (r <= 6)
                port->PlanX = static_cast<float>(r * 400 + s * 80 - 1500) / 1600.0f;
            else
                port->PlanX = static_cast<float>(s * 80 + 1260) / 1600.0f;
            port->PlanY = 0.91f;
        }
    }
}

void PlanLabel(TCanvas& c, double l, double t, double r, double b, const QString& text, float size)
{
    DrawText(c, LTRB(l, t, r, b), text, 0xFF8090A0, TTextAlign::Center, TTextAlign::Center, size,
             true, true);
}

} // namespace

QByteArray SamplePlanImage()
{
    QImage img(1600, 1000, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved below.
        QPainter painter(&img);
        TQtCanvas c(painter);
        for (int x = 0; x <= 1600; x += 50)
            DrawLine(c, 0xFFEEF2F6, static_cast<float>(x), 0, static_cast<float>(x), 1000, 1);
        for (int y = 0; y <= 1000; y += 50)
            DrawLine(c, 0xFFEEF2F6, 0, static_cast<float>(y), 1600, static_cast<float>(y), 1);

        // Drawn over the grid but before the walls, whose lines then cover the edges of the
        // corridor.
        FillBox(c, LTRB(50, 450, 1550, 550), 0xFFF4F1E8, 0);

        const quint32 wall = 0xFF303030;
        FrameBox(c, LTRB(50, 50, 1550, 950), wall, 8, 0);
        DrawLine(c, wall, 50, 450, 1550, 450, 8);
        DrawLine(c, wall, 50, 550, 1550, 550, 8);
        for (float x : {350.0f, 650.0f, 950.0f, 1250.0f})
            DrawLine(c, wall, x, 50, x, 450, 8);
        for (float x : {450.0f, 850.0f, 1250.0f})
            DrawLine(c, wall, x, 550, x, 950, 8);

        const float doors[][2] = {{200, 450}, {500, 450}, {800, 450},  {1100, 450}, {1400, 450},
                                  {250, 550}, {650, 550}, {1050, 550}, {1400, 550}};
        // A door is a white gap of 80 px painted over a finished wall, so this must follow the
        // walls. Its width of 10 covers the wall's 8 completely.
        for (const auto& d : doors)
            DrawLine(c, 0xFFFFFFFF, d[0] - 40, d[1], d[0] + 40, d[1], 10);

        // The room numbers here and below must agree with the targets written by FillOfficePorts.
        for (int k = 0; k <= 4; ++k)
            PlanLabel(c, 50 + 300 * k, 200, 350 + 300 * k, 300,
                      u"Büro E.%1"_s.arg(10 + k, 3, 10, QLatin1Char('0')), 30);
        PlanLabel(c, 50, 700, 450, 800, u"Serverraum E.001"_s, 30);
        PlanLabel(c, 450, 700, 850, 800, u"Büro E.015"_s, 30);
        PlanLabel(c, 850, 700, 1250, 800, u"Büro E.016"_s, 30);
        PlanLabel(c, 1250, 700, 1550, 800, u"Büro E.017"_s, 30);
        PlanLabel(c, 50, 450, 1550, 550, u"Flur"_s, 24);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

std::unique_ptr<TSite> SampleSite()
{
    auto site = std::make_unique<TSite>();
    site->Name = u"Hauptsitz"_s;
    site->ShortName = u"HS"_s;
    site->Address = u"Musterstraße 1, 12345 Musterstadt"_s;
    site->Contact = u"IT-Abteilung"_s;
    site->Modified = true;

    TBuilding* building = Add<TBuilding>(site.get(), u"Hauptgebäude"_s);
    building->Address = u"Musterstraße 1"_s;

    TFloor* ground = Add<TFloor>(building, u"Erdgeschoss"_s);
    ground->Level = u"EG"_s;
    // The extension has to name the format that SamplePlanImage encodes.
    ground->SetPlan(SamplePlanImage(), u".png"_s);
    TRoom* server = Add<TRoom>(ground, u"Serverraum"_s);
    server->RoomNo = u"E.001"_s;
    TRack* rack = Add<TRack>(server, u"Rack A1"_s);
    rack->Width = rw19;
    rack->HeightHE = 42;
    rack->Manufacturer = u"Beispiel 800x1000"_s;
    TPatchPanel* pp = AddDevice(rack, u"PP-A1-01"_s, pkCopper, 42, 24);
    // The floor's Id ties the outlets to the plan they are placed on.
    FillOfficePorts(pp, ground->Id);
    AddDevice(rack, u"KM-01"_s, pkCableMgmt, 41, 0);
    AddDevice(rack, u"SW-Core-01"_s, pkSwitch, 40, 54);

    TFloor* upper = Add<TFloor>(building, u"1. Obergeschoss"_s);
    upper->Level = u"OG1"_s;
    TRoom* tech = Add<TRoom>(upper, u"Technik"_s);
    tech->RoomNo = u"1.05"_s;
    TRack* wall = Add<TRack>(tech, u"Wandverteiler 1.05"_s);
    wall->Width = rw10;
    wall->HeightHE = 9;
    // The width is passed explicitly because AddDevice assumes rw19, while this rack is rw10.
    AddDevice(wall, u"PP-OG1-01"_s, pkCopper, 9, 12, rw10);
    return site;
}
