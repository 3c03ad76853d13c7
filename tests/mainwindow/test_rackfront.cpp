// SPDX-License-Identifier: GPL-3.0-or-later
// The rack view (clicks, double clicks, keyboard) and the device front (height rules, 10-inch
// width, the framed port).
#include "devicefixture.h"

#include "draw/rackview.h"
#include "mainwindow/nodeeditor.h"
#include "model/devicetype.h"

#include <QBuffer>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class RackViewTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(ShowWith(R1()));
        ASSERT_EQ(FForm->Current(), R1());
        ASSERT_FALSE(FForm->RackBox()->isHidden());
        FStatusBefore = FForm->StatusLabel()->text();
    }
    TRackBox* Box() const { return FForm->RackBox(); }
    // The middle of unit He in the rack view.
    QPoint UnitPoint(int he) const
    {
        const TRackLayout l = RackLayout(Box()->DrawingArea(), R1(), false);
        return QPointF(l.Frame.center().x(), l.Frame.bottom() - (he - 0.5) * l.U).toPoint();
    }
    QString FStatusBefore;
};

TEST_F(RackViewTest, ClickOnAFreeUnitTellsAndTheDoubleClickPlacesADeviceThere)
{
    QTest::mouseClick(Box(), Qt::LeftButton, {}, UnitPoint(7));
    EXPECT_EQ(FForm->StatusLabel()->text(),
              u"HE 7 ist frei – Doppelklick legt hier ein Patchpanel an."_s);
    EXPECT_EQ(FForm->Current(), R1());
    EXPECT_EQ(R1()->ChildCount(), 2);
    EXPECT_FALSE(Nord()->Modified);

    QTest::mouseDClick(Box(), Qt::LeftButton, {}, UnitPoint(7));
    ASSERT_EQ(R1()->ChildCount(), 3);
    auto* added = static_cast<TPatchPanel*>(R1()->Child(2));
    EXPECT_EQ(added->PosHE, 7);
    EXPECT_EQ(added->Name, u"PP-03"_s);
    EXPECT_EQ(added->PortCount(), 24);
    EXPECT_EQ(FForm->Current(), added);
    EXPECT_TRUE(Nord()->Modified);
}

TEST_F(RackViewTest, ClicksBesideTheRailsOrOutsideTheRackDoNothing)
{
    const TRackLayout l = RackLayout(Box()->DrawingArea(), R1(), false);
    const int y7 = UnitPoint(7).y();
    const QPoint misses[] = {
        {qRound(l.Frame.left() - l.Rail / 2), y7},  // the unit numbers on the left rail
        {qRound(l.Frame.right() + l.Rail / 2), y7}, // the right rail
        {2, 2},                                     // the margin
        {qRound(l.Frame.center().x()), qRound(l.Frame.bottom() + 3)}, // below the lowest unit
    };
    for (const QPoint& p : misses) {
        QTest::mouseClick(Box(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(Box(), Qt::LeftButton, {}, p);
        EXPECT_EQ(FForm->StatusLabel()->text(), FStatusBefore) << p.x() << "," << p.y();
        EXPECT_EQ(FForm->Current(), R1());
        EXPECT_EQ(R1()->ChildCount(), 2);
    }
    EXPECT_FALSE(Nord()->Modified);
}

TEST_F(RackViewTest, AClickOnAnyUnitOfATwoUnitDeviceSelectsIt)
{
    for (int he : {10, 11}) {
        FForm->SelectNode(R1());
        QTest::mouseClick(Box(), Qt::RightButton, {}, UnitPoint(he));
        EXPECT_EQ(FForm->Current(), Blank()) << he;
        EXPECT_EQ(FForm->Tree()->currentItem()->text(0), FForm->TreeItemText(Blank()));
    }
    // A double click on an occupied unit selects as well and never adds.
    FForm->SelectNode(R1());
    QTest::mouseDClick(Box(), Qt::LeftButton, {}, UnitPoint(1));
    EXPECT_EQ(FForm->Current(), PanelA());
    EXPECT_EQ(R1()->ChildCount(), 2);
    EXPECT_FALSE(Nord()->Modified);
}

TEST_F(RackViewTest, KeyboardMovesAUnitCursorSpaceClicksAndEnterDoubleClicks)
{
    EXPECT_EQ(Box()->accessibleName(), u"Schrankansicht"_s);
    EXPECT_EQ(Box()->focusPolicy(), Qt::StrongFocus);
    Box()->setFocus();
    EXPECT_EQ(Box()->CursorHE(), 42); // a rack starts at its top unit
    struct Step {
        Qt::Key Key;
        int Expected;
    };
    const Step steps[] = {{Qt::Key_Up, 42},       {Qt::Key_Down, 41},     {Qt::Key_PageDown, 31},
                          {Qt::Key_End, 1},       {Qt::Key_Down, 1},      {Qt::Key_Up, 2},
                          {Qt::Key_Home, 42},     {Qt::Key_PageDown, 32}, {Qt::Key_PageDown, 22},
                          {Qt::Key_PageDown, 12}, {Qt::Key_Down, 11},     {Qt::Key_Up, 12}};
    for (const Step& s : steps) {
        QTest::keyClick(Box(), s.Key);
        EXPECT_EQ(Box()->CursorHE(), s.Expected) << s.Key;
    }
    // Space on a free unit: the click's text; Enter: a device placed there.
    QTest::keyClick(Box(), Qt::Key_Space);
    EXPECT_EQ(FForm->StatusLabel()->text(),
              u"HE 12 ist frei – Doppelklick legt hier ein Patchpanel an."_s);
    QTest::keyClick(Box(), Qt::Key_Return);
    ASSERT_EQ(R1()->ChildCount(), 3);
    EXPECT_EQ(static_cast<TPatchPanel*>(R1()->Child(2))->PosHE, 12);
    EXPECT_EQ(FForm->Current(), R1()->Child(2));

    // Back in the rack the cursor is where it was; Enter on a device unit selects it.
    FForm->SelectNode(R1());
    Box()->setFocus();
    EXPECT_EQ(Box()->CursorHE(), 12);
    QTest::keyClick(Box(), Qt::Key_Down);
    QTest::keyClick(Box(), Qt::Key_Space);
    EXPECT_EQ(FForm->Current(), Blank());
    FForm->SelectNode(R1());
    QTest::keyClick(Box(), Qt::Key_Return);
    EXPECT_EQ(FForm->Current(), Blank());
    EXPECT_EQ(R1()->ChildCount(), 3);
}

// The front view's height rules, in a window that is not shown so that the area keeps the width
// the case gives it.
TEST_F(DeviceTest, FrontHeightFollowsPictureOrPortRowsOrUnits)
{
    // A 1-unit type with a front picture.
    QImage img(400, 40, QImage::Format_RGB32);
    img.fill(Qt::gray);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    auto type = std::make_unique<TDeviceType>();
    type->Name = u"Mit Bild"_s;
    type->SetImage(png, u".png"_s);
    const QString typeId = type->Id;
    TypeLibrary().Add(std::move(type));

    struct Case {
        const char* Name;
        TPanelKind Kind;
        int Ports;
        int HeightHE;
        TRackWidth Width;
        bool Picture;
        int AreaWidth;
        int Rows;     // port rows of the device, to show what the case is
        int Expected; // height of the front view
    };
    const Case cases[] = {
        {"no ports, no picture, 2 units", pkBlank, 0, 2, rw19, false, 1000, 0, 120},
        {"copper without ports, 3 units", pkCopper, 0, 3, rw19, false, 1000, 0, 160},
        {"1 port row", pkCopper, 24, 1, rw19, false, 1000, 1, 125},
        {"2 port rows", pkCopper, 48, 1, rw19, false, 1000, 2, 220},
        {"5 port rows, limited", pkCopper, 60, 1, rw10, false, 1000, 5, 400},
        // 984 × 43.65 / 482.6 + 16 = 105.0
        {"picture, area 1000", pkCopper, 24, 1, rw19, true, 1000, 1, 105},
        // an area narrower than 200 counts as 900: 900 × 43.65 / 482.6 + 16 = 97.4
        {"picture, area 150", pkCopper, 24, 1, rw19, true, 150, 1, 97},
        // 10-inch devices divide by 482.6 as well: 984 × 43.65 / 482.6 + 16
        {"10-inch picture, area 1000", pkCopper, 12, 1, rw10, true, 1000, 1, 105},
        // 2 units: 984 × 88.1 / 482.6 + 16 = 195.6; 9 units reach the limit 400
        {"picture, 2 units", pkCopper, 24, 2, rw19, true, 1000, 1, 196},
        {"picture, 9 units, limited", pkCopper, 24, 9, rw19, true, 1000, 1, 400},
    };
    for (const Case& c : cases) {
        TPatchPanel* p = PanelA();
        p->Kind = c.Kind;
        p->SetPortCount(c.Ports);
        p->HeightHE = c.HeightHE;
        p->Width = c.Width;
        p->TypeId = c.Picture ? typeId : QString();
        ASSERT_EQ(p->PortRows(), c.Rows) << c.Name;
        Area()->parentWidget()->resize(c.AreaWidth, 700);
        FForm->ShowNode(p);
        EXPECT_EQ(Area()->FrontBox()->maximumHeight(), c.Expected) << c.Name;
        EXPECT_EQ(Area()->FrontBox()->minimumHeight(), c.Expected) << c.Name;
        EXPECT_EQ(Area()->Grid()->isHidden(), c.Ports == 0) << c.Name;
        EXPECT_EQ(Area()->PortTools()->isHidden(), c.Ports == 0) << c.Name;
    }
    // A blank plate keeps ports it was given, but shows neither tools nor table.
    Blank()->SetPortCount(4);
    FForm->ShowNode(Blank());
    EXPECT_TRUE(Area()->Grid()->isHidden());
    EXPECT_TRUE(Area()->PortTools()->isHidden());
    EXPECT_EQ(Area()->FrontBox()->maximumHeight(), 2 * 40 + 40);
}

TEST_F(DeviceTest, TenInchFrontsAreNarrowedAndNineteenInchFrontsUseTheWholeWidth)
{
    const auto ten = [] {
        auto p = std::make_unique<TPatchPanel>();
        p->Width = rw10;
        p->SetPortCount(12);
        return p;
    }();
    const auto nineteen = std::make_unique<TPatchPanel>();
    struct Case {
        int InsetWidth;
        double TenInch;
    };
    const Case cases[] = {{1200, 720}, {700, 520}, {400, 400}, {0, 0}, {2000, 1200}};
    for (const Case& c : cases) {
        Area()->FrontBox()->resize(c.InsetWidth + 16, 150);
        const QRectF r10 = Area()->FrontBox()->DrawingArea(ten.get());
        EXPECT_DOUBLE_EQ(r10.width(), c.TenInch) << c.InsetWidth;
        EXPECT_DOUBLE_EQ(r10.left(), 8) << c.InsetWidth;
        EXPECT_DOUBLE_EQ(r10.top(), 8);
        EXPECT_DOUBLE_EQ(r10.height(), 150 - 16);
        EXPECT_DOUBLE_EQ(Area()->FrontBox()->DrawingArea(nineteen.get()).width(), c.InsetWidth);
    }
}

TEST_F(DeviceTest, ARowOfThePortTableFramesItsPortAndAnotherDeviceStartsWithoutOne)
{
    ASSERT_NO_FATAL_FAILURE(ShowWith(PanelA()));
    EXPECT_EQ(Area()->SelPort(), -1);
    EXPECT_EQ(Area()->SelectedRow(), -1);
    EXPECT_EQ(Area()->FrontBox()->accessibleName(), u"Frontansicht"_s);
    const QImage unframed = Area()->FrontBox()->grab().toImage();

    Table()->setCurrentCell(4, 2);
    EXPECT_EQ(Area()->SelPort(), 4);
    EXPECT_EQ(Area()->SelectedRow(), 4);
    const QImage framed = Area()->FrontBox()->grab().toImage();
    EXPECT_NE(framed, unframed);
    Table()->setCurrentCell(4, 5); // another cell in the same row keeps the port
    EXPECT_EQ(Area()->SelPort(), 4);
    Table()->setCurrentCell(7, 5);
    EXPECT_EQ(Area()->SelPort(), 7);
    EXPECT_NE(Area()->FrontBox()->grab().toImage(), framed);

    // Another device (and the same one shown again) starts with no framed port and no row.
    auto other = std::make_unique<TPatchPanel>();
    other->Name = u"Patchfeld B"_s;
    other->PosHE = 20;
    other->SetPortCount(24);
    TPatchPanel* b = R1()->AddChild(std::move(other));
    FForm->RefreshTree(b);
    EXPECT_EQ(FForm->Current(), b);
    EXPECT_EQ(Area()->SelPort(), -1);
    EXPECT_EQ(Area()->SelectedRow(), -1);
    FForm->SelectNode(PanelA());
    EXPECT_EQ(Area()->SelPort(), -1);
    EXPECT_EQ(Area()->FrontBox()->grab().toImage(), unframed);
    EXPECT_FALSE(Nord()->Modified);
}

// Screen readers announce each field by its caption and each view by its name; the status line
// and the title announce their own text. Tab leads from the editor through the port tools into
// the table.
TEST_F(DeviceTest, FieldsAndViewsAreAnnouncedAndTheTableIsReachedWithTab)
{
    ASSERT_NO_FATAL_FAILURE(ShowWith(PanelA()));
    Settle(); // the rows of the node shown before are gone
    QStringList captions;
    for (QLabel* l : FForm->Editor()->findChildren<QLabel*>()) {
        ASSERT_NE(l->buddy(), nullptr) << l->text().toStdString();
        EXPECT_EQ(l->buddy()->accessibleName(), l->text());
        captions.append(l->text());
    }
    EXPECT_EQ(captions, (QStringList{u"Name"_s, u"Gerätetyp"_s, u"Geräteart"_s, u"Breite"_s,
                                     u"Position (unterste HE)"_s, u"Höhe (HE)"_s, u"Anzahl Ports"_s,
                                     u"Bemerkung"_s}));
    EXPECT_EQ(FForm->Tree()->accessibleName(), u"Standorte"_s);
    EXPECT_EQ(Table()->accessibleName(), u"Ports"_s);
    EXPECT_EQ(FForm->RackBox()->accessibleName(), u"Schrankansicht"_s);
    EXPECT_EQ(Area()->FrontBox()->accessibleName(), u"Frontansicht"_s);
    EXPECT_EQ(FForm->StatusLabel()->accessibleName(), QString());
    EXPECT_EQ(FForm->EditorTitle()->accessibleName(), QString());

    QWidget* notes = FForm->Editor()->FieldOf(u"Bemerkung"_s);
    notes->setFocus();
    QStringList path;
    for (int i = 0; i < 12 && QApplication::focusWidget() != Table(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        path.append(
            w ? QString::fromLatin1(w->metaObject()->className()) + u'/' + w->accessibleName() +
                    (qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text()
                                                       : QString())
              : u"-"_s);
    }
    EXPECT_EQ(QApplication::focusWidget(), Table()) << path.join(u", "_s).toStdString();
}

} // namespace
