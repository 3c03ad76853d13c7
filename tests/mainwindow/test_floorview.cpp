// SPDX-License-Identifier: GPL-3.0-or-later
// The floor view: placing, dragging, panning and zooming with synthetic pointer events, loading
// and removing plans, the hint line, the outlet list with its filter and search, the keyboard,
// and references into the document that go away while the view holds them.
#include "fixture.h"

#include "../common/solidgif.h"
#include "draw/images.h"
#include "draw/planview.h"
#include "draw/primitives.h"
#include "draw/qtcanvas.h"
#include "mainwindow/actions.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/floorview.h"
#include "mainwindow/outletlist.h"
#include "mainwindow/porttable.h"
#include "tests/common/testpaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QSplitter>
#include <QThreadPool>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <random>

using namespace Qt::StringLiterals;

namespace {

const QString kChooseHint =
    u"Dose rechts auswählen und in den Grundriss klicken. Dosen ziehen zum Verschieben, Mausrad "
    u"= Zoom, freie Fläche ziehen = verschieben, Doppelklick auf Dose = Patchpanel öffnen."_s;

// A 1000 × 500 plan, red left of x = 500 and blue right of it.
QByteArray TwoColourPlan()
{
    QImage img(1000, 500, QImage::Format_RGB32);
    img.fill(0xFFFF0000);
    QPainter(&img).fillRect(500, 0, 500, 500, QColor(0xFF0000FF));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Site "Nord", building "Haus" with the floors EG (1000 × 500 plan), OG (800 × 800 plan), DG (no
// plan) and Keller (plan bytes that do not decode); in EG's rack R1 the copper panel P1 (48
// ports), the fibre panel P2 (4), the switch S1 (8) and a blank plate B1. Placed: P1 port 3 on
// EG at (0.2, 0.2), P1 port 6 on OG, P2 port 2 on a floor that no longer exists, S1 port 1 on EG.
// Building "Halle" has the floor H-EG with a plan and no devices.
class FloorViewTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TSite s;
        s.Name = u"Nord"_s;
        auto* haus = AddNode<TBuilding>(&s, u"Haus"_s);
        auto* eg = AddNode<TFloor>(haus, u"EG"_s);
        eg->SetPlan(TwoColourPlan(), u".png"_s);
        auto* og = AddNode<TFloor>(haus, u"OG"_s);
        og->SetPlan(EncodedImage(800, 800, 0xFFFFFFFF), u".png"_s);
        AddNode<TFloor>(haus, u"DG"_s);
        auto* keller = AddNode<TFloor>(haus, u"Keller"_s);
        keller->SetPlan("kein Bild", u".png"_s);
        auto* rack = AddNode<TRack>(AddNode<TRoom>(eg, u"Technik"_s), u"R1"_s);
        TPatchPanel* p1 = AddPanel(rack, u"P1"_s, 10, 48);
        TPatchPanel* p2 = AddPanel(rack, u"P2"_s, 5, 4, pkFiber);
        TPatchPanel* s1 = AddPanel(rack, u"S1"_s, 3, 8, pkSwitch);
        AddPanel(rack, u"B1"_s, 1, 0, pkBlank);
        p1->Port(4)->Caption = u"Büro 12"_s;
        p1->Port(4)->Target = u"Raum 1.05"_s;
        Place(p1->Port(2), eg->Id, 0.2f, 0.2f);
        Place(p1->Port(5), og->Id, 0.5f, 0.5f);
        Place(p2->Port(1), u"{00000000-0000-0000-0000-000000000000}"_s, 0.5f, 0.5f);
        Place(s1->Port(0), eg->Id, 0.8f, 0.8f);
        auto* halle = AddNode<TBuilding>(&s, u"Halle"_s);
        AddNode<TFloor>(halle, u"H-EG"_s)->SetPlan(EncodedImage(300, 300, 0xFFFFFFFF), u".png"_s);
        SaveSite(s, DefaultFolder());

        Start();
        Form().resize(1440, 880);
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        ASSERT_TRUE(FPrompts.Calls.empty());
        Show(u"EG"_s);
    }

    static void Place(TPort* port, const QString& floor, float x, float y)
    {
        port->PlanFloor = floor;
        port->PlanX = x;
        port->PlanY = y;
    }

    TDocNode* Node(const QString& name) const
    {
        TDocNode* found = nullptr;
        ForEachNode(Form().Workspace().Root(), [&](TDocNode* n) {
            if (!found && n->Name == name)
                found = n;
        });
        return found;
    }
    TMainForm& Form() const { return *FForm; }
    TFloor* Floor(const QString& name) const { return static_cast<TFloor*>(Node(name)); }
    TPatchPanel* Panel(const QString& name) const { return static_cast<TPatchPanel*>(Node(name)); }
    TPort* Port(const QString& panel, int number) const { return Panel(panel)->Port(number - 1); }
    TFloorView& View() const { return *Form().FloorView(); }
    QWidget* Box() const { return View().PlanBox(); }
    QListWidget* List() const { return View().OutletList()->PortList(); }

    // "Grundriss laden…" and the end of the load it starts on a worker.
    void LoadPlan()
    {
        TriggerCommand("loadPlan");
        WaitForPlanLoad();
    }
    void WaitForPlanLoad()
    {
        QDeadlineTimer deadline(60000);
        while (View().PlanLoading() && !deadline.hasExpired())
            QTest::qWait(5);
        ASSERT_FALSE(View().PlanLoading());
    }
    QPushButton* CancelButton() const
    {
        for (QPushButton* b : View().findChildren<QPushButton*>())
            if (b->text() == u"Abbrechen"_s)
                return b;
        return nullptr;
    }

    // Selects Node in the tree and lets the plan box paint (which fits a new floor's plan).
    void Show(const QString& name)
    {
        Form().SelectNode(Node(name));
        QApplication::processEvents();
        Box()->grab();
    }
    // The plan-box point at the fractions of the image rectangle.
    QPointF At(double fx, double fy) const
    {
        const QRectF r = View().PlanImageRect();
        return {r.left() + fx * r.width(), r.top() + fy * r.height()};
    }
    void Mouse(QEvent::Type type, const QPointF& p, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
        QMouseEvent e(type, p, Box()->mapToGlobal(p),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(Box(), &e);
    }
    void Press(const QPointF& p, Qt::MouseButton b = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonPress, p, b);
    }
    void Move(const QPointF& p) { Mouse(QEvent::MouseMove, p); }
    void Release(const QPointF& p, Qt::MouseButton b = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonRelease, p, b);
    }
    void Click(const QPointF& p)
    {
        Press(p);
        Release(p);
    }
    bool Wheel(const QPointF& p, int delta)
    {
        QWheelEvent e(p, Box()->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        e.setAccepted(false);
        QApplication::sendEvent(Box(), &e);
        return e.isAccepted();
    }
    // Selects the outlet's row in the list, as a click on it does.
    void Choose(const QString& panel, int number)
    {
        const auto& refs = View().OutletList()->Refs();
        for (size_t i = 0; i < refs.size(); ++i)
            if (refs[i].Port == Port(panel, number)) {
                List()->setCurrentRow(static_cast<int>(i));
                return;
            }
        ADD_FAILURE() << "no row for " << panel.toStdString() << " " << number;
    }
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < List()->count(); ++i)
            rows.append(List()->item(i)->text());
        return rows;
    }
    QString CurrentRow() const
    {
        return List()->currentItem() && List()->currentItem()->isSelected()
                   ? List()->currentItem()->text()
                   : QString();
    }
    QString Hint() const { return View().PlanHint()->text(); }
    TPort* Sel() const { return View().PlanSel().Port; }
    bool Modified() const { return Site(0)->Modified; }
    void TriggerCommand(const char* id)
    {
        Form().Actions().Find(QString::fromLatin1(id))->trigger();
    }
    QString TempFile(const QString& name) const { return Home(name); }

    // Paints the plan box until its plan comes from the sharp copy built on a worker.
    QImage PaintSharp()
    {
        QDeadlineTimer deadline(60000);
        QImage img = Box()->grab().toImage();
        while (!View().ScaledPlan().Sharp() && !deadline.hasExpired()) {
            QTest::qWait(5);
            img = Box()->grab().toImage();
        }
        EXPECT_TRUE(View().ScaledPlan().Sharp());
        return img;
    }
    void WaitForBuilds()
    {
        QDeadlineTimer deadline(60000);
        while (View().ScaledPlan().Building() && !deadline.hasExpired())
            QTest::qWait(5);
        ASSERT_FALSE(View().ScaledPlan().Building());
    }
    // The plan box's paint, into an image of its size.
    QImage PaintBox()
    {
        QImage img(Box()->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(0xFF808080);
        QPainter p(&img);
        View().PaintPlan(p, img.rect());
        return img;
    }
    // H-EG with a plan of black and white pixels at random, shown: scaled down smoothly it is
    // grey, sampled it is black and white, and copies for two zooms differ.
    void ShowNoisePlan()
    {
        QImage img(2000, 1000, QImage::Format_RGB32);
        std::mt19937 rnd(5);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                line[x] = rnd() % 2 ? 0xFF000000 : 0xFFFFFFFF;
        }
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        Floor(u"H-EG"_s)->SetPlan(bytes, u".png"_s);
        Show(u"H-EG"_s);
    }
    // The plan as a fresh copy for the view's zoom and pan paints it, built to the end.
    QImage ReferencePlan()
    {
        TScaledPlan fresh;
        QImage img(Box()->size(), QImage::Format_ARGB32_Premultiplied);
        for (int round = 0; round < 3; ++round) {
            img.fill(0xFF808080);
            QPainter p(&img);
            fresh.Draw(p, View().PlanImageRect(), *PlanBitmap(View().PlanFloor()), img.rect());
            if (fresh.Sharp())
                return img;
            QDeadlineTimer deadline(60000);
            while (fresh.Building() && !deadline.hasExpired())
                QTest::qWait(5);
        }
        return QImage();
    }
    // The plan part of a paint of the box.
    static QImage PlanPart(const QImage& paint, const QRectF& r)
    {
        return paint.copy(r.toAlignedRect().adjusted(1, 1, -1, -1).intersected(paint.rect()));
    }
};

// The mean grey of the pixels in R of Img, 0..255.
double MeanGrey(const QImage& img, const QRect& r)
{
    double sum = 0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++n)
            sum += qGray(img.pixel(x, y));
    return n ? sum / n : 0;
}

// The largest difference of one colour channel between the 8 × 8 blocks of A and B, each block
// averaged: markers half a pixel apart stay close, a marker out of place does not.
int BlockDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int by = 0; by + 8 <= a.height(); by += 8)
        for (int bx = 0; bx + 8 <= a.width(); bx += 8) {
            int sa[3] = {}, sb[3] = {};
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) {
                    const QRgb pa = a.pixel(x, y);
                    const QRgb pb = b.pixel(x, y);
                    sa[0] += qRed(pa), sa[1] += qGreen(pa), sa[2] += qBlue(pa);
                    sb[0] += qRed(pb), sb[1] += qGreen(pb), sb[2] += qBlue(pb);
                }
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(sa[c] - sb[c]) / 64);
        }
    return worst;
}

TEST_F(FloorViewTest, ControlsHaveTheirNamesAndTheLayoutItsSizes)
{
    EXPECT_EQ(Box()->accessibleName(), u"Grundriss"_s);
    EXPECT_EQ(List()->accessibleName(), u"Dosen"_s);
    EXPECT_EQ(View().OutletList()->Search()->accessibleName(), u"Suchen"_s);
    EXPECT_EQ(View().OutletList()->Search()->placeholderText(),
              u"Suchen (Panel, Bezeichnung, Ziel) …"_s);
    QCheckBox* chk = View().OutletList()->ChkUnplaced();
    EXPECT_EQ(chk->accessibleName(), u"Nur nicht platzierte Dosen anzeigen"_s);
    EXPECT_FALSE(chk->isChecked());
    EXPECT_EQ(Box()->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(View().ToolStrip()->height(), 36);
    EXPECT_EQ(View().OutletList()->width(), 330);
    EXPECT_EQ(View().Splitter()->handleWidth(), 6);
    for (const auto& [caption, width] :
         {std::pair{u"Grundriss laden…"_s, 150}, std::pair{u"Grundriss entfernen"_s, 161},
          std::pair{u"Einpassen"_s, 92}, std::pair{u"Platzierung entfernen"_s, 172}}) {
        QAbstractButton* b = Form().FindButton(caption);
        ASSERT_NE(b, nullptr) << caption.toStdString();
        EXPECT_EQ(b->width(), width) << caption.toStdString();
    }
}

TEST_F(FloorViewTest, ListShowsEveryOutletOfTheBuildingWithWhereItIsPlaced)
{
    const QStringList rows = Rows();
    ASSERT_EQ(rows.size(), 48 + 4); // the switch and the blank plate are never listed
    EXPECT_EQ(rows[0], u"○ P1 · Port 1"_s);
    EXPECT_EQ(rows[2], u"✓ P1 · Port 3   [hier]"_s);
    EXPECT_EQ(rows[4], u"○ P1 · Port 5  Büro 12  (Raum 1.05)"_s);
    EXPECT_EQ(rows[5], u"✓ P1 · Port 6   [OG]"_s);
    EXPECT_EQ(rows[48], u"○ P2 · Port 1"_s);
    EXPECT_EQ(rows[49], u"✓ P2 · Port 2   [?]"_s);

    Show(u"OG"_s);
    EXPECT_EQ(List()->item(2)->text(), u"✓ P1 · Port 3   [EG]"_s);
    EXPECT_EQ(List()->item(5)->text(), u"✓ P1 · Port 6   [hier]"_s);

    Show(u"H-EG"_s); // a building without patch panels
    EXPECT_EQ(List()->count(), 0);
}

struct TSearchCase {
    const char16_t* Query;
    QStringList Expected; // the row texts without their mark
};

TEST_F(FloorViewTest, SearchFiltersByUpperCasedSubstringOfTheListText)
{
    QStringList port3 = {u"P1 · Port 3"_s};
    for (int n = 30; n <= 39; ++n)
        port3.append(u"P1 · Port %1"_s.arg(n));
    port3.append(u"P2 · Port 3"_s);
    const TSearchCase cases[] = {
        {u"port 3", port3},
        {u"  port 3  ", port3},
        {u"\tPORT 3 ", port3},
        {u"büro", {u"P1 · Port 5  Büro 12  (Raum 1.05)"_s}},
        {u"BÜRO 12  (RAUM", {u"P1 · Port 5  Büro 12  (Raum 1.05)"_s}},
        {u"12 (raum", {}},
        {u"hier", {}}, // the floor in brackets is not searched
        {u"P2 · Port 4", {u"P2 · Port 4"_s}},
    };
    for (const TSearchCase& c : cases) {
        View().OutletList()->Search()->setText(QString::fromUtf16(c.Query));
        QStringList got;
        for (const QString& row : Rows())
            got.append(row.mid(2).section(u"   ["_s, 0, 0));
        EXPECT_EQ(got, c.Expected) << QString::fromUtf16(c.Query).toStdString();
    }
}

TEST_F(FloorViewTest, SelectionFollowsListAndPlanBothWaysAndSurvivesFiltering)
{
    Choose(u"P1"_s, 3);
    EXPECT_EQ(Sel(), Port(u"P1"_s, 3));
    EXPECT_EQ(Hint(), u"Ausgewählte Dose ist hier platziert – zum Verschieben ziehen."_s);

    QTest::keyClicks(View().OutletList()->Search(), u"port 3"_s);
    EXPECT_EQ(CurrentRow(), u"✓ P1 · Port 3   [hier]"_s);
    View().OutletList()->Search()->setText(u"port 4"_s);
    EXPECT_EQ(CurrentRow(), QString());
    EXPECT_EQ(Sel(), Port(u"P1"_s, 3)); // still highlighted in the plan
    View().OutletList()->Search()->clear();
    EXPECT_EQ(CurrentRow(), u"✓ P1 · Port 3   [hier]"_s);

    // A click on the switch's marker selects it though it has no row.
    Click(At(0.8, 0.8));
    EXPECT_EQ(Sel(), Port(u"S1"_s, 1));
    EXPECT_EQ(CurrentRow(), QString());
    Click(At(0.2, 0.2));
    EXPECT_EQ(CurrentRow(), u"✓ P1 · Port 3   [hier]"_s);
    EXPECT_FALSE(Modified());
}

struct THintCase {
    const char16_t* Floor;
    const char16_t* Panel; // none: nothing selected
    int Number;
    QString Hint;
};

// In a window 1440 px wide the longest hint wraps to three lines: the strip grows for them and
// the plan starts below; a hint of one line leaves the strip at the buttons' 36 px.
TEST_F(FloorViewTest, HintIsWholeAndThePlanBelowIt)
{
    QLabel* hint = View().PlanHint();
    QWidget* strip = hint->parentWidget();
    const auto top = [&](const QWidget* w) { return w->mapTo(&View(), QPoint(0, 0)).y(); };
    // A new hint reaches the floor view's layout over a few rounds of posted layout requests.
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    Form().resize(1440, 900);
    settle();
    ASSERT_EQ(Hint(), kChooseHint);
    ASSERT_GT(hint->heightForWidth(hint->width()), 36) << "the text must need more than 36 px";
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    EXPECT_GE(top(hint), 0);
    EXPECT_GE(top(Box()), top(hint) + hint->height());
    EXPECT_GE(top(List()), top(hint) + hint->height());
    EXPECT_EQ(top(Box()), strip->height()) << "the plan box takes the rest";
    EXPECT_EQ(Box()->height(), View().height() - strip->height());

    Choose(u"P1"_s, 3);
    settle();
    ASSERT_EQ(Hint(), u"Ausgewählte Dose ist hier platziert – zum Verschieben ziehen."_s);
    EXPECT_EQ(strip->height(), 36);
    EXPECT_EQ(top(Box()), 36);
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
}

TEST_F(FloorViewTest, HintSaysWhatAClickWillDo)
{
    const THintCase cases[] = {
        {u"DG", nullptr, 0, u"Noch kein Grundriss – laden Sie ein Bild (PNG, JPG, BMP)."_s},
        {u"EG", nullptr, 0, kChooseHint},
        {u"EG", u"P1", 3, u"Ausgewählte Dose ist hier platziert – zum Verschieben ziehen."_s},
        {u"EG", u"P1", 6,
         u"Dose ist auf Etage \"OG\" platziert. Klick in den Plan verschiebt sie hierher."_s},
        {u"EG", u"P2", 2, u"Klicken Sie in den Grundriss, um die Dose zu platzieren."_s},
        {u"EG", u"P1", 1,
         u"Klicken Sie in den Grundriss, um die ausgewählte Dose zu platzieren."_s},
    };
    for (const THintCase& c : cases) {
        Show(QString::fromUtf16(c.Floor));
        if (c.Panel)
            Choose(QString::fromUtf16(c.Panel), c.Number);
        EXPECT_EQ(Hint(), c.Hint) << QString::fromUtf16(c.Floor).toStdString() << c.Number;
        Show(u"R1"_s);
    }
}

TEST_F(FloorViewTest, ClickPlacesTheSelectedOutletAndSelectsTheNextUnplacedOne)
{
    Choose(u"P1"_s, 2);
    Click(At(0.25, 0.75));
    EXPECT_EQ(Port(u"P1"_s, 2)->PlanFloor, Floor(u"EG"_s)->Id);
    EXPECT_NEAR(Port(u"P1"_s, 2)->PlanX, 0.25, 1e-4);
    EXPECT_NEAR(Port(u"P1"_s, 2)->PlanY, 0.75, 1e-4);
    EXPECT_TRUE(Modified());
    EXPECT_EQ(Sel(), Port(u"P1"_s, 4)); // port 3 is placed already
    EXPECT_EQ(CurrentRow(), u"○ P1 · Port 4"_s);
    EXPECT_EQ(List()->item(1)->text(), u"✓ P1 · Port 2   [hier]"_s);

    Choose(u"P1"_s, 48); // the next one lies in the next panel
    Click(At(0.5, 0.5));
    EXPECT_EQ(Sel(), Port(u"P2"_s, 1));

    Choose(u"P2"_s, 4); // nothing after it, and no wrap-around to the start
    Click(At(0.6, 0.5));
    EXPECT_TRUE(Port(u"P2"_s, 4)->IsPlaced());
    EXPECT_EQ(Sel(), nullptr);
    EXPECT_EQ(CurrentRow(), QString());
    EXPECT_EQ(Hint(), kChooseHint);

    // An outlet placed on a floor that no longer exists is placed without a question.
    Choose(u"P2"_s, 2);
    Click(At(0.4, 0.4));
    EXPECT_EQ(Port(u"P2"_s, 2)->PlanFloor, Floor(u"EG"_s)->Id);
    EXPECT_TRUE(FPrompts.Calls.empty());
}

TEST_F(FloorViewTest, WithOnlyUnplacedShownPlacingRemovesTheRowAndSelectsTheNext)
{
    View().OutletList()->ChkUnplaced()->setChecked(true);
    EXPECT_EQ(List()->count(), 52 - 3);
    Choose(u"P1"_s, 1);
    Click(At(0.1, 0.1));
    EXPECT_EQ(List()->count(), 52 - 4);
    EXPECT_EQ(List()->item(0)->text(), u"○ P1 · Port 2"_s);
    EXPECT_EQ(CurrentRow(), u"○ P1 · Port 2"_s);
    Show(u"OG"_s); // the filter survives a change of floor
    EXPECT_TRUE(View().OutletList()->ChkUnplaced()->isChecked());
    EXPECT_EQ(List()->count(), 52 - 4);
}

TEST_F(FloorViewTest, OutletOfAnotherFloorIsMovedOnlyAfterYes)
{
    Choose(u"P1"_s, 6);
    const QPointF pan = View().Pan();
    FPrompts.ConfirmAnswers = {false};
    Press(At(0.3, 0.3));
    Move(At(0.3, 0.3) + QPointF(40, 30));
    Release(At(0.3, 0.3) + QPointF(40, 30));
    EXPECT_EQ(
        FPrompts.Texts(TPromptCall::Confirm),
        QStringList{u"Die Dose ist bereits auf Etage \"OG\" platziert. Hierher verschieben?"_s});
    EXPECT_EQ(Port(u"P1"_s, 6)->PlanFloor, Floor(u"OG"_s)->Id);
    EXPECT_EQ(View().Pan(), pan); // No does not start panning either
    EXPECT_FALSE(Modified());

    FPrompts.ConfirmAnswers = {true};
    Click(At(0.3, 0.3));
    EXPECT_EQ(Port(u"P1"_s, 6)->PlanFloor, Floor(u"EG"_s)->Id);
    EXPECT_NEAR(Port(u"P1"_s, 6)->PlanX, 0.3, 1e-4);
    EXPECT_TRUE(Modified());
}

struct TEdgeCase {
    const char* Name;
    double X, Y;   // fractions of the image rectangle
    double Dx, Dy; // pixels added to them
    bool Places;
};

TEST_F(FloorViewTest, ClickOnTheRightOrBottomEdgePansInsteadOfPlacing)
{
    const TEdgeCase cases[] = {
        {"left edge", 0, 0.5, 0, 0, true},        {"top edge", 0.5, 0, 0, 0, true},
        {"right edge", 1, 0.5, 0, 0, false},      {"bottom edge", 0.5, 1, 0, 0, false},
        {"inside right", 1, 0.5, -0.01, 0, true}, {"left of it", 0, 0.5, -0.01, 0, false},
    };
    for (const TEdgeCase& c : cases) {
        Port(u"P1"_s, 1)->ClearPlacement();
        Show(u"R1"_s);
        Show(u"EG"_s);
        TriggerCommand("fitPlan");
        Box()->grab();
        Choose(u"P1"_s, 1);
        const QPointF p = At(c.X, c.Y) + QPointF(c.Dx, c.Dy);
        const QPointF pan = View().Pan();
        Press(p);
        Move(p + QPointF(10, 5));
        Release(p + QPointF(10, 5));
        EXPECT_EQ(Port(u"P1"_s, 1)->IsPlaced(), c.Places) << c.Name;
        const QPointF moved = c.Places ? QPointF() : QPointF(10, 5);
        EXPECT_NEAR(View().Pan().x(), pan.x() + moved.x(), 1e-3) << c.Name;
        EXPECT_NEAR(View().Pan().y(), pan.y() + moved.y(), 1e-3) << c.Name;
        EXPECT_EQ(View().AutoFit(), c.Places) << c.Name;
    }
}

TEST_F(FloorViewTest, DraggedMarkerFollowsThePointerAndIsPinnedToTheImage)
{
    struct TDrag {
        double Dx, Dy; // pixels from the marker's start at (0.2, 0.2)
        float X, Y;    // -1: computed from the pointer
    };
    const QRectF r = View().PlanImageRect();
    const TDrag drags[] = {
        {-5000, -5000, 0, 0}, {5000, 0, 1, -1}, {0, 5000, -1, 1},
        {5000, 5000, 1, 1},   {30, 20, -1, -1},
    };
    for (const TDrag& d : drags) {
        Place(Port(u"P1"_s, 3), Floor(u"EG"_s)->Id, 0.2f, 0.2f);
        const QPointF start = At(0.2, 0.2);
        Press(start);
        Move(start + QPointF(d.Dx, d.Dy));
        Release(start + QPointF(d.Dx, d.Dy));
        const float ex = d.X >= 0 ? d.X : static_cast<float>(0.2 + d.Dx / r.width());
        const float ey = d.Y >= 0 ? d.Y : static_cast<float>(0.2 + d.Dy / r.height());
        EXPECT_NEAR(Port(u"P1"_s, 3)->PlanX, ex, 1e-4) << d.Dx << "," << d.Dy;
        EXPECT_NEAR(Port(u"P1"_s, 3)->PlanY, ey, 1e-4) << d.Dx << "," << d.Dy;
        EXPECT_EQ(Port(u"P1"_s, 3)->PlanFloor, Floor(u"EG"_s)->Id);
    }
    EXPECT_TRUE(Modified());
}

TEST_F(FloorViewTest, ClickOnAMarkerWithoutMovingSelectsItAndChangesNothing)
{
    const int builds = View().ScaledPlan().Builds();
    Press(At(0.2, 0.2) + QPointF(12.9, 0)); // within 9 + 4 of the centre
    Release(At(0.2, 0.2) + QPointF(12.9, 0));
    EXPECT_EQ(Sel(), Port(u"P1"_s, 3));
    EXPECT_NEAR(Port(u"P1"_s, 3)->PlanX, 0.2, 1e-6);
    EXPECT_FALSE(Modified());

    // A drag repaints from the scaled copy of the plan; it is not scaled again.
    Press(At(0.2, 0.2));
    for (int i = 1; i <= 5; ++i) {
        Move(At(0.2, 0.2) + QPointF(i * 3, i * 2));
        Box()->grab();
    }
    Release(At(0.2, 0.2) + QPointF(15, 10));
    EXPECT_EQ(View().ScaledPlan().Builds(), builds);
}

TEST_F(FloorViewTest, WheelZoomKeepsThePointUnderThePointerAndStopsAtTheLimits)
{
    struct TWheel {
        int Delta;
        double Fx, Fy; // pointer at these fractions of the image before the notch
        float Zoom;    // expected zoom; 0: zoom before × 1.15^(delta / 120)
    };
    const TWheel steps[] = {
        {120, 0.3, 0.4, 0},        {-240, 0.9, 0.1, 0}, {60, 0.5, 0.5, 0},
        {120 * 100, 0.2, 0.7, 20}, {120, 0.2, 0.7, 20}, {-120 * 200, 0.6, 0.6, 0.02f},
        {-120, 0.6, 0.6, 0.02f},
    };
    for (const TWheel& s : steps) {
        const QPointF m = At(s.Fx, s.Fy);
        const float before = View().Zoom();
        const QPointF imagePt = (m - View().Pan()) / before;
        EXPECT_TRUE(Wheel(m, s.Delta));
        const float want =
            s.Zoom > 0 ? s.Zoom : static_cast<float>(before * std::pow(1.15, s.Delta / 120.0));
        EXPECT_NEAR(View().Zoom(), want, want * 1e-5) << s.Delta;
        const QPointF after = View().Pan() + imagePt * View().Zoom();
        EXPECT_NEAR(after.x(), m.x(), 1e-2) << s.Delta;
        EXPECT_NEAR(after.y(), m.y(), 1e-2) << s.Delta;
        EXPECT_FALSE(View().AutoFit());
    }
    EXPECT_FALSE(Modified()); // zoom and pan never modify the site
}

TEST_F(FloorViewTest, ZoomAndPanAreKeptForTheSameFloorAndAnotherFloorIsFitted)
{
    Wheel(At(0.5, 0.5), 240);
    Press(At(0.1, 0.9), Qt::RightButton);
    Move(At(0.1, 0.9) + QPointF(-20, 15));
    Release(At(0.1, 0.9) + QPointF(-20, 15), Qt::RightButton);
    Choose(u"P1"_s, 3);
    const float zoom = View().Zoom();
    const QPointF pan = View().Pan();

    Show(u"R1"_s);
    Show(u"EG"_s);
    EXPECT_EQ(View().Zoom(), zoom);
    EXPECT_EQ(View().Pan(), pan);
    EXPECT_FALSE(View().AutoFit());
    EXPECT_EQ(Sel(), Port(u"P1"_s, 3));

    Show(u"OG"_s);
    EXPECT_TRUE(View().AutoFit());
    EXPECT_EQ(Sel(), nullptr);
    // Fitted: the 800 × 800 plan fills the plan box's height less 12 on each side.
    EXPECT_NEAR(View().PlanImageRect().height(), Box()->height() - 24, 0.5);

    TriggerCommand("fitPlan");
    EXPECT_TRUE(View().AutoFit());
}

struct TLoadCase {
    const char* Name;
    QString File;
    QByteArray Bytes;
    QSize StoredSize;
    QString Ext;
    bool ByteForByte;
};

TEST_F(FloorViewTest, LoadPlanStoresFittingJpegPngBmpAsTheyAreAndAnythingElseAsPng)
{
    const TLoadCase cases[] = {
        {"7000 × 3500 PNG", u"gross.png"_s, EncodedImage(7000, 3500, 0xFFFFFFFF), QSize(6000, 3000),
         u".png"_s, false},
        {"GIF", u"plan.gif"_s, SolidGif(300, 200), QSize(300, 200), u".png"_s, false},
        {"2000 px JPEG", u"plan.JPG"_s, EncodedImage(2000, 1000, 0xFF808080, "JPEG"),
         QSize(2000, 1000), u".jpg"_s, true},
        {"BMP", u"plan.bmp"_s, EncodedImage(100, 50, 0xFF808080, "BMP"), QSize(100, 50), u".bmp"_s,
         true},
    };
    Show(u"DG"_s);
    for (const TLoadCase& c : cases) {
        WriteFile(TempFile(c.File), c.Bytes);
        FPrompts.FileAnswers = {TempFile(c.File)};
        LoadPlan();
        TFloor* dg = Floor(u"DG"_s);
        EXPECT_EQ(dg->PlanExt, c.Ext) << c.Name;
        QBuffer buf(&dg->PlanData);
        QImageReader reader(&buf);
        EXPECT_EQ(reader.size(), c.StoredSize) << c.Name;
        if (c.Ext == u".png"_s) {
            EXPECT_EQ(reader.format(), "png") << c.Name;
        }
        EXPECT_EQ(dg->PlanData == c.Bytes, c.ByteForByte) << c.Name;
        EXPECT_TRUE(View().AutoFit());
    }
    // DG has no placed outlets: no message about replaced plans, only the file dialogs.
    EXPECT_TRUE(FPrompts.Messages().isEmpty());
    ASSERT_FALSE(FPrompts.Calls.empty());
    EXPECT_EQ(FPrompts.Calls[0].Text, u"Grundriss für \"DG\" laden"_s);
    EXPECT_EQ(FPrompts.Calls[0].Extra,
              u"Bilder (*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff)|*.png;*.jpg;*.jpeg;*.bmp;"
              u"*.gif;*.tif;*.tiff|Alle Dateien (*.*)|*.*"_s);
    EXPECT_TRUE(Modified());
    EXPECT_EQ(Hint(), kChooseHint);
}

TEST_F(FloorViewTest, ReplacingAPlanKeepsTheFractionsAndSaysSo)
{
    WriteFile(TempFile(u"neu.png"_s), EncodedImage(400, 300, 0xFFFFFFFF));
    FPrompts.FileAnswers = {TempFile(u"neu.png"_s)};
    LoadPlan();
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"Der Grundriss wurde ersetzt. Bereits platzierte Dosen behalten ihre "
                          u"relative Position – bitte kontrollieren."_s});
    EXPECT_EQ(PlanBitmap(Floor(u"EG"_s))->size(), QSize(400, 300));
    EXPECT_NEAR(Port(u"P1"_s, 3)->PlanX, 0.2, 1e-6);
    EXPECT_NEAR(Port(u"P1"_s, 3)->PlanY, 0.2, 1e-6);
}

TEST_F(FloorViewTest, UnreadablePlanFilesLeaveTheFloorAsItWas)
{
    const QByteArray before = Floor(u"EG"_s)->PlanData;
    WriteFile(TempFile(u"kaputt.png"_s), "\x89PNG\r\n\x1a\n kein Bild");
    WriteFile(TempFile(u"leer.png"_s), QByteArray());
    {
        QFile big(TempFile(u"riesig.tif"_s)); // sparse: takes no room on the disk
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(kMaxImageFileBytes + 1));
    }
    const QString images = TestDataPath(u"images/");
    FPrompts.FileAnswers = {TempFile(u"kaputt.png"_s),
                            TempFile(u"leer.png"_s),
                            TempFile(u"riesig.tif"_s),
                            images + u"claims-60000x40000.png"_s,
                            images + u"claims-65535x65535.gif"_s,
                            QString()};
    for (int i = 0; i < 6; ++i)
        LoadPlan();
    const QStringList messages = FPrompts.Messages();
    ASSERT_EQ(messages.size(), 5);
    EXPECT_TRUE(messages[0].startsWith(u"Das Bild konnte nicht gelesen werden: "_s));
    EXPECT_TRUE(
        messages[0].endsWith(u"\nTipp: PDF-Pläne bitte vorher als PNG oder JPG exportieren."_s));
    EXPECT_EQ(messages[1], u"Das Bild ist leer oder wird nicht unterstützt."_s);
    EXPECT_TRUE(messages[2].startsWith(u"Das Bild konnte nicht gelesen werden: "_s));
    // Headers that claim more pixels than can be decoded: too large, not damaged.
    EXPECT_EQ(messages[3],
              u"Das Bild „claims-60000x40000.png“ ist zu groß (60000 × 40000 Pixel)."_s);
    EXPECT_EQ(messages[4],
              u"Das Bild „claims-65535x65535.gif“ ist zu groß (65535 × 65535 Pixel)."_s);
    EXPECT_EQ(Floor(u"EG"_s)->PlanData, before);
    EXPECT_FALSE(Modified());
}

TEST_F(FloorViewTest, LoadingRunsBesideTheWindowAndTheFirstPaintDecodesNothing)
{
    WriteFile(TempFile(u"gross.png"_s), EncodedImage(7000, 3500, 0xFFFFFFFF));
    Show(u"DG"_s);
    FPrompts.FileAnswers = {TempFile(u"gross.png"_s)};
    TriggerCommand("loadPlan");
    // Nothing has been stored yet; the floor shows the progress with "Abbrechen".
    ASSERT_TRUE(View().PlanLoading());
    EXPECT_FALSE(Floor(u"DG"_s)->HasPlan());
    ASSERT_NE(CancelButton(), nullptr);
    EXPECT_TRUE(CancelButton()->isVisibleTo(&View()));
    // Another floor meanwhile: no progress there; back on DG it shows again.
    Show(u"OG"_s);
    EXPECT_FALSE(CancelButton()->isVisibleTo(&View()));
    Show(u"DG"_s);
    EXPECT_EQ(CancelButton()->isVisibleTo(&View()), View().PlanLoading());

    WaitForPlanLoad();
    EXPECT_FALSE(CancelButton()->isVisibleTo(&View()));
    TFloor* dg = Floor(u"DG"_s);
    ASSERT_TRUE(dg->HasPlan());
    EXPECT_TRUE(Modified());
    // The picture decoded on the worker is the one drawn: painting decodes nothing again.
    const int decodes = ImageDecodeCount();
    Box()->grab();
    EXPECT_EQ(ImageDecodeCount(), decodes);
    ASSERT_NE(PlanBitmap(dg), nullptr);
    EXPECT_EQ(PlanBitmap(dg)->size(), QSize(6000, 3000));
    EXPECT_EQ(PlanImageSize(dg), QSize(7000, 3500));
    EXPECT_TRUE(FPrompts.Messages().isEmpty());
}

TEST_F(FloorViewTest, CancelledOrOrphanedLoadsStoreNothing)
{
    WriteFile(TempFile(u"neu.png"_s), EncodedImage(400, 300, 0xFFFFFFFF));
    enum TWhat { Cancel, DeleteFloor, OtherFolder };
    for (TWhat what : {Cancel, DeleteFloor, OtherFolder}) {
        SCOPED_TRACE(int(what));
        Show(u"OG"_s);
        const QByteArray before = Floor(u"OG"_s)->PlanData;
        bool modifiedAfterSwitch = false;
        FPrompts.ClearCalls();
        FPrompts.FileAnswers = {TempFile(u"neu.png"_s)};
        TriggerCommand("loadPlan");
        ASSERT_TRUE(View().PlanLoading());
        if (what == Cancel) {
            CancelButton()->click();
        } else if (what == DeleteFloor) {
            FPrompts.ConfirmAnswers = {true};
            TriggerCommand("delete");
            ASSERT_EQ(Node(u"OG"_s), nullptr);
        } else {
            FPrompts.YesNoCancelAnswers = {TAnswer::No};
            FPrompts.FolderAnswers = {Home(u"anderer"_s)};
            MainWindowTest::Click(u"Datenordner…"_s);
            ASSERT_NE(Form().Workspace().Folder(), DefaultFolder());
            modifiedAfterSwitch = Modified();
        }
        // Let the worker end and its result arrive.
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        EXPECT_FALSE(View().PlanLoading());
        EXPECT_TRUE(FPrompts.Messages().isEmpty());
        if (what == Cancel) {
            EXPECT_EQ(Floor(u"OG"_s)->PlanData, before);
            EXPECT_FALSE(Modified());
            EXPECT_FALSE(CancelButton()->isVisibleTo(&View()));
        } else if (what == DeleteFloor) {
            // The deletion undone: OG is back as it was before the load.
            TriggerCommand("undo");
            ASSERT_NE(Node(u"OG"_s), nullptr);
            EXPECT_EQ(Floor(u"OG"_s)->PlanData, before);
        } else {
            // The new folder's sample site is left as the switch left it.
            EXPECT_EQ(Node(u"OG"_s), nullptr);
            EXPECT_EQ(Modified(), modifiedAfterSwitch);
        }
    }
}

TEST_F(FloorViewTest, RemovePlanAsksWithTheNumberOfPlacedOutlets)
{
    Choose(u"P1"_s, 10);
    Click(At(0.5, 0.5)); // with P1/3 and S1/1: three outlets on EG
    FPrompts.ConfirmAnswers = {false, true};
    TriggerCommand("removePlan");
    EXPECT_TRUE(Floor(u"EG"_s)->HasPlan());
    TriggerCommand("removePlan");
    const QString q = u"Grundriss der Etage \"EG\" entfernen?\nDie Positionen von 3 Dosen werden "
                      u"ebenfalls entfernt."_s;
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm), (QStringList{q, q}));
    EXPECT_FALSE(Floor(u"EG"_s)->HasPlan());
    EXPECT_FALSE(Port(u"P1"_s, 3)->IsPlaced());
    EXPECT_FALSE(Port(u"S1"_s, 1)->IsPlaced());
    EXPECT_TRUE(Port(u"P1"_s, 6)->IsPlaced()); // on OG
    EXPECT_EQ(List()->item(2)->text(), u"○ P1 · Port 3"_s);
    EXPECT_EQ(Hint(), u"Noch kein Grundriss – laden Sie ein Bild (PNG, JPG, BMP)."_s);

    FPrompts.ClearCalls();
    TriggerCommand("removePlan"); // no plan: nothing happens
    EXPECT_TRUE(FPrompts.Calls.empty());

    Show(u"H-EG"_s);
    FPrompts.ConfirmAnswers = {true};
    TriggerCommand("removePlan");
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm),
              QStringList{u"Grundriss der Etage \"H-EG\" entfernen?"_s});
}

TEST_F(FloorViewTest, RemovePlacementNeedsAPlacedSelection)
{
    TriggerCommand("removePlacement");
    Choose(u"P1"_s, 1);
    TriggerCommand("removePlacement");
    EXPECT_EQ(FPrompts.Messages(),
              QStringList(2, u"Bitte zuerst eine platzierte Dose auswählen (im Plan oder in der "
                             u"Liste)."_s));
    EXPECT_FALSE(Modified());

    Choose(u"P1"_s, 6); // placed on another floor: removed all the same
    TriggerCommand("removePlacement");
    EXPECT_FALSE(Port(u"P1"_s, 6)->IsPlaced());
    EXPECT_EQ(Sel(), Port(u"P1"_s, 6));
    EXPECT_EQ(CurrentRow(), u"○ P1 · Port 6"_s);
    EXPECT_TRUE(Modified());
}

TEST_F(FloorViewTest, StoredPlanThatDoesNotDecodeShowsNoPlanButCanBeRemoved)
{
    Show(u"Keller"_s);
    EXPECT_EQ(View().PlanImageRect(), QRectF());
    Choose(u"P1"_s, 1);
    Click(QPointF(Box()->width() / 2.0, Box()->height() / 2.0));
    EXPECT_FALSE(Port(u"P1"_s, 1)->IsPlaced());
    const float zoom = View().Zoom();
    EXPECT_FALSE(Wheel(QPointF(50, 50), 120));
    EXPECT_EQ(View().Zoom(), zoom);
    FPrompts.ConfirmAnswers = {true};
    TriggerCommand("removePlan");
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm),
              QStringList{u"Grundriss der Etage \"Keller\" entfernen?"_s});
    EXPECT_FALSE(Floor(u"Keller"_s)->HasPlan());
}

TEST_F(FloorViewTest, KeyboardPlacesAtTheCentreAndNudgesBySreenPixels)
{
    Choose(u"P1"_s, 1);
    Box()->setFocus();
    QTest::keyClick(Box(), Qt::Key_Return);
    EXPECT_EQ(Port(u"P1"_s, 1)->PlanFloor, Floor(u"EG"_s)->Id);
    EXPECT_NEAR(Port(u"P1"_s, 1)->PlanX, 0.5, 1e-3);
    EXPECT_NEAR(Port(u"P1"_s, 1)->PlanY, 0.5, 1e-3);
    EXPECT_EQ(Sel(), Port(u"P1"_s, 2));

    Choose(u"P1"_s, 1);
    const QRectF r = View().PlanImageRect();
    QTest::keyClick(Box(), Qt::Key_Right);
    QTest::keyClick(Box(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(Box(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_NEAR(Port(u"P1"_s, 1)->PlanX, 0.5 - 9 / r.width(), 1e-4);
    EXPECT_NEAR(Port(u"P1"_s, 1)->PlanY, 0.5 + 10 / r.height(), 1e-4);
    QTest::keyClick(Box(), Qt::Key_Return); // placed here already: Enter does nothing
    EXPECT_NEAR(Port(u"P1"_s, 1)->PlanX, 0.5 - 9 / r.width(), 1e-4);
}

TEST_F(FloorViewTest, NothingBreaksWhenTheDraggedOutletsDeviceIsDeleted)
{
    const QPointF p = At(0.2, 0.2);
    Press(p);
    Move(p + QPointF(10, 10));
    // The rack goes with P1 (a shortcut while the button is still down).
    Form().SelectNode(Node(u"R1"_s));
    FPrompts.ConfirmAnswers = {true};
    TriggerCommand("delete");
    ASSERT_EQ(Node(u"P1"_s), nullptr);
    Move(p + QPointF(20, 20));
    Release(p + QPointF(20, 20));
    Box()->grab();
    EXPECT_EQ(View().PlanFloor(), nullptr);
    EXPECT_TRUE(View().OutletList()->Refs().empty());

    Show(u"EG"_s);
    EXPECT_EQ(Sel(), nullptr);
    EXPECT_EQ(List()->count(), 0);
    EXPECT_TRUE(View().AutoFit());
}

TEST_F(FloorViewTest, SelectedPortThatIsRemovedWithItsPortsIsForgotten)
{
    Choose(u"P1"_s, 40);
    Show(u"P1"_s);
    Panel(u"P1"_s)->SetPortCount(24);
    Show(u"EG"_s);
    EXPECT_EQ(Sel(), nullptr);
    EXPECT_EQ(CurrentRow(), QString());
    EXPECT_EQ(List()->count(), 24 + 4);
    Click(At(0.5, 0.5)); // pans, does not touch the freed port
    Box()->grab();
}

// The plan is painted where PlanImageRect says, at the fitted zoom and zoomed in and panned.
TEST_F(FloorViewTest, PlanIsPaintedAtItsImageRectangle)
{
    struct TView {
        float Zoom;
        double BoundaryX; // plan-box x of the red/blue boundary (image x = 500)
    };
    const TView views[] = {{0, 0}, {4, 300}, {0.3f, 200}, {20, 100}};
    for (const TView& v : views) {
        if (v.Zoom > 0)
            View().SetZoomPan(v.Zoom, static_cast<float>(v.BoundaryX - 500 * v.Zoom),
                              static_cast<float>(Box()->height() / 2.0 - 250 * v.Zoom));
        else
            TriggerCommand("fitPlan");
        const QImage img = Box()->grab().toImage();
        const QRectF r = View().PlanImageRect();
        const int y = static_cast<int>(r.top() + r.height() / 2);
        const int x = static_cast<int>(std::lround(r.left() + r.width() / 2));
        // Smooth scaling blends the two pixels at the boundary over one image pixel.
        const int d = 3 + static_cast<int>(std::ceil(View().Zoom()));
        EXPECT_EQ(QColor(img.pixel(x - d, y)), QColor(Qt::red)) << v.Zoom;
        EXPECT_EQ(QColor(img.pixel(x + d, y)), QColor(Qt::blue)) << v.Zoom;
        // Left of the image's left edge only the background (or the shadow) shows.
        if (r.left() > 4) {
            EXPECT_NE(QColor(img.pixel(static_cast<int>(r.left()) - 3, y)), QColor(Qt::red))
                << v.Zoom;
        }
    }
}

} // namespace
TEST_F(FloorViewTest, DoubleClickOnAMarkerOpensTheDeviceAtThePortRow)
{
    const QPointF p = At(0.2, 0.2);
    Click(p);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, p, Box()->mapToGlobal(p), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Box(), &dbl);
    Release(p);
    EXPECT_EQ(Form().Current(), Panel(u"P1"_s));
    EXPECT_EQ(Form().DeviceArea()->SelectedRow(), 2);
    EXPECT_TRUE(View().isHidden());
    EXPECT_FALSE(Modified());
}

// The port table keeps the column it had before the floor was shown, not its first column.
TEST_F(FloorViewTest, DoubleClickOnAMarkerKeepsThePortTablesColumn)
{
    Show(u"P1"_s);
    QTableWidget* table = Form().DeviceArea()->Grid();
    table->setCurrentCell(7, TPortTable::colVLAN);
    Show(u"EG"_s);
    const QPointF p = At(0.2, 0.2);
    Click(p);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, p, Box()->mapToGlobal(p), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Box(), &dbl);
    Release(p);
    ASSERT_EQ(Form().Current(), Panel(u"P1"_s));
    EXPECT_EQ(table->currentRow(), 2);
    EXPECT_EQ(table->currentColumn(), TPortTable::colVLAN);
    EXPECT_EQ(Form().DeviceArea()->SelPort(), 2);
}

TEST_F(FloorViewTest, ShowInPlanSelectsThePortOnItsFloorOrTheFloorAboveTheDevice)
{
    Show(u"P1"_s);
    Form().DeviceArea()->SelectPortRow(5); // port 6, placed on OG
    TriggerCommand("showInPlan");
    EXPECT_EQ(Form().Current(), Floor(u"OG"_s));
    EXPECT_EQ(Sel(), Port(u"P1"_s, 6));
    EXPECT_EQ(CurrentRow(), u"✓ P1 · Port 6   [hier]"_s);

    Show(u"S1"_s); // a switch port is not listed but can be selected and placed
    Form().DeviceArea()->SelectPortRow(3);
    TriggerCommand("showInPlan");
    EXPECT_EQ(Form().Current(), Floor(u"EG"_s));
    EXPECT_EQ(Sel(), Port(u"S1"_s, 4));
    EXPECT_EQ(Hint(), u"Port 4 ist noch nicht platziert – klicken Sie in den Grundriss, um die "
                      u"Dose zu setzen."_s);
    Box()->grab();
    Click(At(0.7, 0.3));
    EXPECT_EQ(Port(u"S1"_s, 4)->PlanFloor, Floor(u"EG"_s)->Id);
    EXPECT_EQ(Sel(), nullptr); // not an outlet: nothing follows it

    Show(u"P1"_s);
    Form().DeviceArea()->SelectPortRow(-1);
    TriggerCommand("showInPlan");
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"Bitte zuerst einen Port in der Tabelle auswählen."_s});
}

TEST_F(FloorViewTest, DragAndPlanRemovalAreUndoneKeepingZoomAndPan)
{
    QAction* undo = Form().Actions().Find(u"undo"_s);
    const auto runUndo = [&] {
        undo->trigger();
        QApplication::processEvents();
        Box()->grab();
    };
    Wheel(At(0.5, 0.5), 240);
    const float zoom = View().Zoom();
    const QPointF pan = View().Pan();
    const QByteArray plan = Floor(u"EG"_s)->PlanData;

    const QPointF start = At(0.2, 0.2);
    Press(start);
    Move(start + QPointF(15, 10));
    Move(start + QPointF(30, 20));
    Release(start + QPointF(30, 20));
    ASSERT_GT(Port(u"P1"_s, 3)->PlanX, 0.2f);
    EXPECT_EQ(undo->text(), u"&Rückgängig: Dose verschieben"_s);
    runUndo();
    EXPECT_FLOAT_EQ(Port(u"P1"_s, 3)->PlanX, 0.2f) << "the whole drag is one step";
    EXPECT_FLOAT_EQ(Port(u"P1"_s, 3)->PlanY, 0.2f);
    EXPECT_FALSE(Modified());
    EXPECT_EQ(Form().Current(), Floor(u"EG"_s));
    EXPECT_EQ(View().Zoom(), zoom);
    EXPECT_EQ(View().Pan(), pan);

    FPrompts.ConfirmAnswers = {true};
    TriggerCommand("removePlan");
    ASSERT_FALSE(Floor(u"EG"_s)->HasPlan());
    EXPECT_EQ(undo->text(), u"&Rückgängig: Grundriss entfernen"_s);
    runUndo();
    EXPECT_EQ(Floor(u"EG"_s)->PlanData, plan);
    EXPECT_TRUE(Port(u"P1"_s, 3)->IsPlaced());
    EXPECT_TRUE(Port(u"S1"_s, 1)->IsPlaced());
    EXPECT_FALSE(Modified());
    EXPECT_EQ(Hint().contains(u"Noch kein Grundriss"_s), false);
}

// A wheel notch paints at once from the copy at hand, stretched; the sharp copy for the new zoom
// comes from a worker and is then painted, as a fresh copy for that zoom paints it.
TEST_F(FloorViewTest, WheelNotchShowsTheCopyAtHandAndThenTheSharpCopy)
{
    ShowNoisePlan();
    const QImage fitted = PaintSharp();
    const QRect middle =
        View().PlanImageRect().toAlignedRect().adjusted(40, 40, -40, -40).intersected(
            Box()->rect());
    // Smoothly scaled down the noise is grey.
    EXPECT_NEAR(MeanGrey(fitted, middle), 127, 20);

    const int builds = View().ScaledPlan().Builds();
    ASSERT_TRUE(Wheel(At(0.5, 0.5), 120));
    const QImage interim = Box()->grab().toImage();
    EXPECT_FALSE(View().ScaledPlan().Sharp());
    EXPECT_TRUE(View().ScaledPlan().Building());
    EXPECT_EQ(View().ScaledPlan().Builds(), builds + 1);

    const QImage sharp = PaintSharp();
    const QImage reference = ReferencePlan();
    ASSERT_FALSE(reference.isNull());
    const QRectF r = View().PlanImageRect();
    EXPECT_EQ(PlanPart(sharp, r), PlanPart(reference, r));
    EXPECT_NE(PlanPart(interim, r), PlanPart(reference, r));
    EXPECT_NEAR(MeanGrey(sharp, middle), 127, 20);
}

// Of the zooms asked for while a copy is built only the last is built next; the copy for the
// first arrives too late and is dropped, and the view ends sharp at the last zoom.
TEST_F(FloorViewTest, StaleSharpCopiesAreDroppedAndSupersededRequestsNeverBuilt)
{
    ShowNoisePlan();
    PaintSharp();
    const int builds = View().ScaledPlan().Builds();
    const int dropped = View().ScaledPlan().Dropped();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Wheel(At(0.5, 0.5), 120));
        Box()->grab();
    }
    // The first notch's copy is being built; the second's request gave way to the third's.
    EXPECT_EQ(View().ScaledPlan().Builds(), builds + 1);
    const QImage sharp = PaintSharp();
    EXPECT_EQ(View().ScaledPlan().Builds(), builds + 2);
    EXPECT_EQ(View().ScaledPlan().Dropped(), dropped + 1);
    const QImage reference = ReferencePlan();
    ASSERT_FALSE(reference.isNull());
    EXPECT_EQ(PlanPart(sharp, View().PlanImageRect()),
              PlanPart(reference, View().PlanImageRect()));
}

// The markers and labels painted from their cached layout look as DrawFloorPlan draws them
// afresh, after a zoom, a pan, a marker drag and a new selection; a layout left stale would not.
TEST_F(FloorViewTest, MarkersFromTheCachedLayoutMatchAFreshDrawing)
{
    TFloor* og = Floor(u"OG"_s); // a white plan, P1/6 in the middle
    Port(u"P1"_s, 7)->Caption = u"E.11-1"_s;
    Port(u"P1"_s, 8)->Caption = u"E.11-2"_s;
    Place(Port(u"P1"_s, 7), og->Id, 0.30f, 0.30f);
    Place(Port(u"P1"_s, 8), og->Id, 0.33f, 0.30f);
    Place(Port(u"P1"_s, 9), og->Id, 0.70f, 0.60f);
    Show(u"OG"_s);
    const auto reference = [&] {
        QImage img(Box()->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(0xFF808080);
        QPainter p(&img);
        TQtCanvas canvas(p);
        const QRectF r = View().PlanImageRect();
        FillBox(canvas, LTRB(r.left() + 4, r.top() + 4, r.right() + 4, r.bottom() + 4), 0x40000000,
                0);
        DrawFloorPlan(canvas, r, og, View().PlanSel().Port, true, 9, 12);
        return img;
    };
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        const QImage painted = PaintBox();
        EXPECT_LE(BlockDifference(painted, reference()), 40);
        // The layout is where the placements are now.
        const std::vector<QPointF> centres = View().Markers().Centres();
        const std::vector<TPortRef> ports = PortsOnFloor(og);
        EXPECT_EQ(centres.size(), ports.size());
        for (size_t i = 0; i < ports.size() && i < centres.size(); ++i) {
            const QPointF want = PlanMarkerCentre(View().PlanImageRect(), ports[i].Port);
            EXPECT_NEAR(centres[i].x(), want.x(), 1e-3);
            EXPECT_NEAR(centres[i].y(), want.y(), 1e-3);
        }
        return painted;
    };
    check("fitted");
    // The two close labels do not cover each other.
    const std::vector<QRectF> boxes = View().Markers().LabelBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_FALSE(boxes[1].intersects(boxes[2]));

    ASSERT_TRUE(Wheel(At(0.5, 0.5), 240));
    check("zoomed");
    const int layouts = View().Markers().Layouts();
    Press(At(0.9, 0.1), Qt::RightButton);
    Move(At(0.9, 0.1) + QPointF(-40, 25));
    Release(At(0.9, 0.1) + QPointF(-40, 25), Qt::RightButton);
    check("panned");
    EXPECT_EQ(View().Markers().Layouts(), layouts) << "a pan moves the layout";

    const QPointF from = At(0.70, 0.60);
    const QImage before = PaintBox();
    Press(from);
    Move(from + QPointF(-60, -30));
    Release(from + QPointF(-60, -30));
    const QImage moved = check("marker moved");
    // A stale layout would have left the marker where it was.
    EXPECT_GT(BlockDifference(moved, before), 40);

    View().SelectPlanPort({Panel(u"P1"_s), Port(u"P1"_s, 6)});
    check("selected");
}

// A floor deleted, or another data folder chosen, while a sharp copy is built: the copy is
// dropped when it arrives, and nothing breaks.
TEST_F(FloorViewTest, SharpCopyArrivingAfterTheFloorWentIsDropped)
{
    enum TWhat { DeleteFloor, OtherFolder };
    for (TWhat what : {DeleteFloor, OtherFolder}) {
        SCOPED_TRACE(int(what));
        Show(u"EG"_s);
        PaintSharp();
        const int dropped = View().ScaledPlan().Dropped();
        ASSERT_TRUE(Wheel(At(0.5, 0.5), 120));
        Box()->grab();
        ASSERT_TRUE(View().ScaledPlan().Building());
        if (what == DeleteFloor) {
            FPrompts.ConfirmAnswers = {true};
            TriggerCommand("delete");
            ASSERT_EQ(Node(u"EG"_s), nullptr);
        } else {
            FPrompts.YesNoCancelAnswers = {TAnswer::No};
            FPrompts.FolderAnswers = {Home(u"anderer"_s)};
            MainWindowTest::Click(u"Datenordner…"_s);
            ASSERT_NE(Form().Workspace().Folder(), DefaultFolder());
        }
        WaitForBuilds();
        QApplication::processEvents();
        EXPECT_EQ(View().ScaledPlan().Dropped(), dropped + 1);
        Box()->grab();
        if (what == DeleteFloor) {
            TriggerCommand("undo");
            ASSERT_NE(Node(u"EG"_s), nullptr);
        }
    }
}
