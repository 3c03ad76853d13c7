// SPDX-License-Identifier: GPL-3.0-or-later
#include "appearance/sample.h"
#include "draw/canvas.h"
#include "draw/images.h"
#include "model/rack.h"
#include "storage/jsonio.h"
#include "storage/jsonwrite.h"
#include "storage/undohistory.h"

#include <QImage>
#include <QSet>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// Checks the built-in sample site and its floor plan picture against literal expectations. The
// fixture builds a site and looks up the building, both floors and both racks through ChildAs,
// which yields null for a child of another type; SetUp asserts on that. The tests then read
// fields, devices and ports through these pointers. The outlet test ties ports and plan together:
// positions must fall into the rooms of the picture whose pixels the plan test probes. The last
// test compares the JSON tree with the text from WriteJson and with the site restored from a
// snapshot.
template <class T> T* ChildAs(TDocNode* n, int i)
{
    EXPECT_LT(i, n->ChildCount());
    return dynamic_cast<T*>(n->Child(i));
}

class SampleSiteTest : public ::testing::Test {
protected:
    // Owns the whole tree; the raw pointers below merely point into it. GoogleTest makes a new
    // fixture object for each test, so the snapshot test can empty its site without affecting the
    // others.
    std::unique_ptr<TSite> Site = SampleSite();
    TBuilding* Building = nullptr;
    TFloor* Ground = nullptr;
    TFloor* Upper = nullptr;
    TRack* RackA1 = nullptr;
    TRack* Wall = nullptr;

    // A failed ASSERT leaves SetUp and the test body is then not run, so the tests can use the
    // pointers without checking them again. The child counts are asserted before the children are
    // fetched by index.
    void SetUp() override
    {
        ASSERT_EQ(Site->ChildCount(), 1);
        Building = ChildAs<TBuilding>(Site.get(), 0);
        ASSERT_NE(Building, nullptr);
        ASSERT_EQ(Building->ChildCount(), 2);
        Ground = ChildAs<TFloor>(Building, 0);
        Upper = ChildAs<TFloor>(Building, 1);
        ASSERT_TRUE(Ground && Upper);
        ASSERT_EQ(Ground->ChildCount(), 1);
        ASSERT_EQ(Upper->ChildCount(), 1);
        RackA1 = ChildAs<TRack>(Ground->Child(0), 0);
        Wall = ChildAs<TRack>(Upper->Child(0), 0);
        ASSERT_TRUE(RackA1 && Wall);
    }

    // i counts the children of the rack, not height units or ports. Switch and cable management
    // are TPatchPanel objects too and differ in Kind, so one accessor serves them all.
    TPatchPanel* Device(TRack* r, int i) { return ChildAs<TPatchPanel>(r, i); }
};

} // namespace

TEST_F(SampleSiteTest, NodesAndFields)
{
    EXPECT_EQ(Site->Name, u"Hauptsitz"_s);
    EXPECT_EQ(Site->ShortName, u"HS"_s);
    EXPECT_EQ(Site->Address, u"Musterstraße 1, 12345 Musterstadt"_s);
    EXPECT_EQ(Site->Contact, u"IT-Abteilung"_s);
    EXPECT_TRUE(Site->Modified);
    EXPECT_TRUE(Site->FileName.isEmpty());
    EXPECT_EQ(Building->Name, u"Hauptgebäude"_s);
    EXPECT_EQ(Building->Address, u"Musterstraße 1"_s);
    EXPECT_EQ(Ground->Name, u"Erdgeschoss"_s);
    EXPECT_EQ(Ground->Level, u"EG"_s);
    EXPECT_EQ(Ground->PlanExt, u".png"_s);
    EXPECT_EQ(Ground->PlanData, SamplePlanImage());
    EXPECT_EQ(Upper->Name, u"1. Obergeschoss"_s);
    EXPECT_EQ(Upper->Level, u"OG1"_s);
    EXPECT_FALSE(Upper->HasPlan());

    auto* server = static_cast<TRoom*>(Ground->Child(0));
    EXPECT_EQ(server->Name, u"Serverraum"_s);
    EXPECT_EQ(server->RoomNo, u"E.001"_s);
    auto* tech = static_cast<TRoom*>(Upper->Child(0));
    EXPECT_EQ(tech->Name, u"Technik"_s);
    EXPECT_EQ(tech->RoomNo, u"1.05"_s);

    EXPECT_EQ(RackA1->Name, u"Rack A1"_s);
    EXPECT_EQ(RackA1->Width, rw19);
    EXPECT_EQ(RackA1->HeightHE, 42);
    EXPECT_EQ(RackA1->Manufacturer, u"Beispiel 800x1000"_s);
    EXPECT_EQ(Wall->Name, u"Wandverteiler 1.05"_s);
    EXPECT_EQ(Wall->Width, rw10);
    EXPECT_EQ(Wall->HeightHE, 9);

    // Every node has its own id.
    QSet<QString> ids;
    int nodes = 0;
    ForEachNode(Site.get(), [&](TDocNode* n) {
        ++nodes;
        EXPECT_FALSE(n->Id.isEmpty());
        ids.insert(n->Id);
    });
    // The root is visited too, ports are not: 1 site, 1 building, 2 floors, 2 rooms, 2 racks and 3
    // + 1 devices make 12. The set drops duplicates, so equal sizes mean that no id occurs twice.
    EXPECT_EQ(nodes, 12);
    EXPECT_EQ(ids.size(), nodes);
}

TEST_F(SampleSiteTest, Devices)
{
    struct Case {
        TRack* Rack;
        int Index;
        const char16_t* Name;
        TPanelKind Kind;
        int PosHE, Ports;
        TRackWidth Width;
    } cases[] = {
        {RackA1, 0, u"PP-A1-01", pkCopper, 42, 24, rw19},
        {RackA1, 1, u"KM-01", pkCableMgmt, 41, 0, rw19},
        {RackA1, 2, u"SW-Core-01", pkSwitch, 40, 54, rw19},
        {Wall, 0, u"PP-OG1-01", pkCopper, 9, 12, rw10},
    };
    for (const Case& c : cases) {
        TPatchPanel* p = Device(c.Rack, c.Index);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Name, QString::fromUtf16(c.Name));
        EXPECT_EQ(p->Kind, c.Kind);
        EXPECT_EQ(p->PosHE, c.PosHE);
        EXPECT_EQ(p->HeightHE, 1);
        EXPECT_EQ(p->PortCount(), c.Ports);
        EXPECT_EQ(p->Width, c.Width);
        EXPECT_TRUE(p->TypeId.isEmpty());
        EXPECT_FALSE(c.Rack->HasConflict(p)) << p->Name.toStdString();
    }
    EXPECT_EQ(RackA1->ChildCount(), 3);
    EXPECT_EQ(Wall->ChildCount(), 1);
    EXPECT_EQ(Device(RackA1, 2)->UsedPorts(), 0);
    EXPECT_EQ(Device(Wall, 0)->UsedPorts(), 0);
}

TEST_F(SampleSiteTest, SixteenOutletsPlacedInTheirOffices)
{
    struct Case {
        int Port;
        const char16_t* Caption;
        const char16_t* Target;
        double X, Y;
    } cases[] = {
        {1, u"E.10-1", u"Büro E.010 Dose 1", 0.1, 0.09},
        {2, u"E.10-2", u"Büro E.010 Dose 2", 0.15, 0.09},
        {3, u"E.11-1", u"Büro E.011 Dose 1", 0.2875, 0.09},
        {4, u"E.11-2", u"Büro E.011 Dose 2", 0.3375, 0.09},
        {5, u"E.12-1", u"Büro E.012 Dose 1", 0.475, 0.09},
        {6, u"E.12-2", u"Büro E.012 Dose 2", 0.525, 0.09},
        {7, u"E.13-1", u"Büro E.013 Dose 1", 0.6625, 0.09},
        {8, u"E.13-2", u"Büro E.013 Dose 2", 0.7125, 0.09},
        {9, u"E.14-1", u"Büro E.014 Dose 1", 0.85, 0.09},
        {10, u"E.14-2", u"Büro E.014 Dose 2", 0.9, 0.09},
        {11, u"E.15-1", u"Büro E.015 Dose 1", 0.3625, 0.91},
        {12, u"E.15-2", u"Büro E.015 Dose 2", 0.4125, 0.91},
        {13, u"E.16-1", u"Büro E.016 Dose 1", 0.6125, 0.91},
        {14, u"E.16-2", u"Büro E.016 Dose 2", 0.6625, 0.91},
        {15, u"E.17-1", u"Büro E.017 Dose 1", 0.8375, 0.91},
        {16, u"E.17-2", u"Büro E.017 Dose 2", 0.8875, 0.91},
    };
    // Office rooms on the plan (inside the walls), by the office number's last digit - 10.
    const QRectF offices[] = {
        LTRB(54, 54, 346, 446),    LTRB(354, 54, 646, 446),    LTRB(654, 54, 946, 446),
        LTRB(954, 54, 1246, 446),  LTRB(1254, 54, 1546, 446),  LTRB(454, 554, 846, 946),
        LTRB(854, 554, 1246, 946), LTRB(1254, 554, 1546, 946),
    };
    TPatchPanel* pp = Device(RackA1, 0);
    for (const Case& c : cases) {
        // Port() counts from 0, while Number and the table count from 1.
        const TPort* port = pp->Port(c.Port - 1);
        EXPECT_EQ(port->Number, c.Port);
        EXPECT_EQ(port->Caption, QString::fromUtf16(c.Caption));
        EXPECT_EQ(port->Target, QString::fromUtf16(c.Target));
        EXPECT_EQ(port->CableType, u"Cat6A"_s);
        EXPECT_EQ(port->Color, u"Blau"_s);
        EXPECT_EQ(port->PlanFloor, Ground->Id);
        EXPECT_NEAR(port->PlanX, c.X, 1e-6) << c.Port;
        EXPECT_NEAR(port->PlanY, c.Y, 1e-6) << c.Port;
        // Two outlets share an office, so ports 1 and 2 give index 0, and 15 and 16 give index 7.
        // Plan positions are fractions of the 1600 × 1000 picture: port 11 at 0.3625 and 0.91
        // lands on pixel 580, 910, inside the room from 454, 554 to 846, 946.
        const QRectF& office = offices[(c.Port - 1) / 2];
        EXPECT_TRUE(office.contains(QPointF(port->PlanX * 1600, port->PlanY * 1000))) << c.Port;
    }
    for (int i = 16; i < 24; ++i) {
        EXPECT_FALSE(pp->Port(i)->IsUsed()) << i;
        EXPECT_FALSE(pp->Port(i)->IsPlaced()) << i;
        EXPECT_TRUE(pp->Port(i)->CableType.isEmpty());
    }
    EXPECT_EQ(PortsOnFloor(Ground).size(), 16u);
    EXPECT_EQ(PortsOnFloor(Upper).size(), 0u);
    EXPECT_EQ(OutletPorts(Building).size(), 36u) << "24 + 12 patch panel ports, no switch ports";
}

TEST(SamplePlanImage, GeneratedPlanColours)
{
    const TDecodeResult d = DecodeImage(SamplePlanImage(), 0);
    ASSERT_FALSE(d.Image.isNull());
    const QImage& img = d.Image;
    EXPECT_EQ(img.size(), QSize(1600, 1000));
    // The points follow the wall geometry: one office ends at x = 346 and the next begins at 354,
    // so x = 350 is the middle of a wall. The points 200, 450 and 300, 450 lie on the same
    // corridor wall, which tells a door opening from the wall around it.
    struct Case {
        int X, Y;
        QRgb Color;
        const char* What;
    } cases[] = {
        {75, 75, 0xFFFFFFFF, "office floor"},
        {5, 5, 0xFFFFFFFF, "outside"},
        {120, 480, 0xFFF4F1E8, "corridor"},
        {1500, 520, 0xFFF4F1E8, "corridor"},
        {50, 300, 0xFF303030, "outer wall"},
        {350, 300, 0xFF303030, "office wall"},
        {450, 800, 0xFF303030, "lower office wall"},
        {300, 450, 0xFF303030, "corridor wall"},
        {200, 450, 0xFFFFFFFF, "door"},
        {1400, 552, 0xFFFFFFFF, "door"},
        {1300, 550, 0xFF303030, "wall beside a door"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(img.pixel(c.X, c.Y), c.Color) << c.What << " at " << c.X << ',' << c.Y;
    }
    // Grid lines of width 1 on whole coordinates half-cover two pixel rows: a light blue-grey.
    const QColor grid(img.pixel(75, 100));
    // Red must lie between 0xEE and 0xFE: less than 0xFF shows that a line was drawn on the white
    // floor, and the lower limit that it is still pale.
    EXPECT_LT(grid.red(), 255);
    EXPECT_GT(grid.red(), 0xEE - 1);
    // Labels in 0xFF8090A0 inside their rectangles.
    auto hasLabel = [&img](const QRect& r) {
        // One pixel of exactly the label colour is enough. Antialiased edges of the letters are
        // blended with the floor and do not match, so the text needs at least one fully covered
        // pixel.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (img.pixel(x, y) == 0xFF8090A0)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasLabel(QRect(QPoint(55, 205), QPoint(345, 295))));
    EXPECT_TRUE(hasLabel(QRect(QPoint(55, 705), QPoint(445, 795))));
    EXPECT_TRUE(hasLabel(QRect(QPoint(700, 470), QPoint(900, 530)))) << "Flur";
    // The same office as the first label, but above it. Grid lines run through this area, so the
    // search also shows that they do not pass for a label.
    EXPECT_FALSE(hasLabel(QRect(QPoint(55, 55), QPoint(345, 195))));
}

// The sample site's placed outlets and texts through an undo snapshot and the saved document.
TEST_F(SampleSiteTest, SnapshotAndSavedTextAreThoseOfItsTree)
{
    // Taken before the site is changed, this tree is the reference for both texts and for the
    // restored site.
    const TJson tree = ToJSON(*Site);
    TJsonText compact;
    Site->WriteJson(compact);
    const std::string dump = tree.dump();
    EXPECT_EQ(compact.Take(), QByteArray(dump.data(), static_cast<qsizetype>(dump.size())));
    TJsonText indented(2);
    Site->WriteJson(indented);
    EXPECT_EQ(indented.Take(), FormatJson(tree));

    // The snapshot must come before ClearChildren: the children are then gone from the site, so an
    // equal tree afterwards can only come from the snapshot. From here on the fixture's node
    // pointers are not used.
    const TSnapshotPtr snap = TakeSnapshot(*Site);
    Site->ClearChildren();
    RestoreSnapshot(*Site, *snap);
    EXPECT_EQ(ToJSON(*Site), tree);
}
