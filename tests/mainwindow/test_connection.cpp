// SPDX-License-Identifier: GPL-3.0-or-later
// The other end of a port in the port table: the "Verbindung" column, the jump there and back,
// and the trace window with its one printed page.
#include "devicefixture.h"

#include "mainwindow/tracewindow.h"
#include "model/connection.h"
#include "printwindow/printing.h"
#include "tests/support/pdfprinters.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

} // namespace

// Adds the 24-port switch "SW-Core-01" at unit 40 of "R1", its port 3 captioned "Gi1/0/3";
// port 1 of "Patchfeld A" is cabled to that port, port 2 names a port it does not have.
class ConnectionTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        auto sw = std::make_unique<TPatchPanel>();
        sw->Name = u"SW-Core-01"_s;
        sw->Kind = pkSwitch;
        sw->PosHE = 40;
        sw->SetPortCount(24);
        sw->Port(2)->Caption = u"Gi1/0/3"_s;
        R1()->AddChild(std::move(sw));
        PanelA()->Port(0)->Remote = u"SW-Core-01 Gi1/0/3"_s;
        PanelA()->Port(0)->Target = u"Büro 1.01"_s;
        PanelA()->Port(1)->Remote = u"SW-Core-01/99"_s;
        FForm->RefreshTree(PanelA());
        ASSERT_EQ(FForm->Current(), PanelA());
    }
    TPatchPanel* Switch() const { return static_cast<TPatchPanel*>(R1()->Child(2)); }
};

TEST_F(ConnectionTest, ColumnShowsTheResolvedEndOrWhyNotAndFollowsAnEdit)
{
    EXPECT_EQ(Table()->horizontalHeaderItem(TPortTable::colConnection)->text(), u"Verbindung"_s);
    EXPECT_EQ(Cell(0, 4), u"SW-Core-01 · Port 3 (R1, HE 40)"_s);
    EXPECT_EQ(Cell(1, 4), u"? Port nicht gefunden"_s);
    EXPECT_EQ(Cell(2, 4), QString());

    // Editing the Remote text updates the row's other end at once.
    Table()->item(5, 3)->setText(u"sw-core-01 port 7"_s);
    EXPECT_EQ(PanelA()->Port(5)->Remote, u"sw-core-01 port 7"_s);
    EXPECT_EQ(Cell(5, 4), u"SW-Core-01 · Port 7 (R1, HE 40)"_s);
    EXPECT_TRUE(Nord()->Modified);

    // The switch finds its side through the panel's text.
    FForm->SelectNode(Switch());
    EXPECT_TRUE(Cell(2, 4).startsWith(u"Patchfeld A · Port 1"_s)) << Cell(2, 4).toStdString();
    EXPECT_TRUE(Cell(6, 4).startsWith(u"Patchfeld A · Port 6"_s)) << Cell(6, 4).toStdString();
}

TEST_F(ConnectionTest, CtrlEnterAndDoubleClickJumpToTheOtherEndAndBack)
{
    Table()->setFocus();
    Table()->setCurrentCell(0, 1);
    QTest::keyClick(Table(), Qt::Key_Return, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(FForm->Current(), Switch());
    EXPECT_EQ(Area()->SelectedRow(), 2);
    EXPECT_EQ(Area()->SelPort(), 2);
    EXPECT_EQ(Table()->currentColumn(), TPortTable::colConnection);

    // A double click on the column goes back to the panel's port.
    Q_EMIT Table()->cellDoubleClicked(2, TPortTable::colConnection);
    Settle();
    EXPECT_EQ(FForm->Current(), PanelA());
    EXPECT_EQ(Area()->SelectedRow(), 0);
    // A double click elsewhere edits the cell and goes nowhere.
    Q_EMIT Table()->cellDoubleClicked(0, TPortTable::colRemote);
    Settle();
    EXPECT_EQ(FForm->Current(), PanelA());
    EXPECT_TRUE(FPrompts.Calls.empty());

    // No jump where the other end is unknown: the user is told why.
    Table()->setCurrentCell(1, 4);
    QTest::keyClick(Table(), Qt::Key_Return, Qt::ControlModifier);
    Table()->setCurrentCell(2, 4);
    QTest::keyClick(Table(), Qt::Key_Return, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(FForm->Current(), PanelA());
    EXPECT_EQ(
        FPrompts.Messages(),
        (QStringList{u"Die Gegenstelle von Port 2 ist nicht zu finden: ? Port nicht gefunden"_s,
                     u"Für Port 3 ist keine Gegenstelle eingetragen."_s}));
    EXPECT_FALSE(Nord()->Modified);
}

TEST_F(ConnectionTest, TraceWindowShowsTheWayClosesWithEscapeAndPrintsOneLandscapePage)
{
    ASSERT_NE(FForm->FindButton(u"Verbindung zeigen"_s), nullptr);
    RunAction("showTrace");
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"Bitte zuerst einen Port in der Tabelle auswählen."_s});
    EXPECT_EQ(Area()->TraceWindow(), nullptr);

    TPdfPrinters printers;
    QTemporaryDir dir;
    printers.File = dir.filePath(u"trace.pdf"_s);
    Area()->SetPrinters(printers);
    Table()->setCurrentCell(0, 2);
    RunAction("showTrace");
    TTraceWindow* w = Area()->TraceWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    const QString text = w->TextView()->toPlainText();
    EXPECT_EQ(text, TracePort(PanelA(), PanelA()->Port(0)).Text());
    EXPECT_TRUE(text.contains(u"Büro 1.01"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"SW-Core-01"_s)) << text.toStdString();
    EXPECT_EQ(w->TextView()->accessibleName(), u"Verbindung"_s);
    EXPECT_TRUE(w->TextView()->isReadOnly());

    printers.DialogAnswer = false;
    w->PrintButton()->click();
    EXPECT_FALSE(QFile::exists(printers.File));
    printers.DialogAnswer = true;
    w->PrintButton()->click();
    EXPECT_EQ(printers.DialogCalls, 2);
    const QByteArray pdf = ReadFile(printers.File);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(pdf.contains("/Count 1")) << "one page";
    const QRegularExpression box(uR"(/MediaBox \[0 0 ([\d.]+) ([\d.]+)\])"_s);
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_NEAR(m.captured(1).toDouble(), 842, 2); // A4 across
    EXPECT_NEAR(m.captured(2).toDouble(), 595, 2);

    QPointer<TTraceWindow> guard(w);
    QTest::keyClick(w->TextView(), Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(!guard || !guard->isVisible());
    EXPECT_EQ(FPrompts.Messages().size(), 1);
    EXPECT_FALSE(Nord()->Modified);
}

TEST_F(ConnectionTest, TraceWindowWithoutAPrinterSaysSoAsThePreviewDoes)
{
    TPdfPrinters printers;
    printers.Installed = false;
    Area()->SetPrinters(printers);
    Table()->setCurrentCell(0, 2);
    RunAction("showTrace");
    ASSERT_NE(Area()->TraceWindow(), nullptr);
    Area()->TraceWindow()->PrintButton()->click();
    EXPECT_EQ(FPrompts.Messages(), QStringList{u"Es ist kein Drucker installiert."_s});
    EXPECT_EQ(printers.DialogCalls, 0);
}

// The window follows edits of its port made while it is open, also when undo has rebuilt the
// nodes, and keeps its last trace once the device is gone.
TEST_F(ConnectionTest, TraceWindowShowsItsPortAnewAfterAnEdit)
{
    Table()->setCurrentCell(0, 2);
    RunAction("showTrace");
    QPointer<TTraceWindow> w = Area()->TraceWindow();
    ASSERT_NE(w, nullptr);
    const auto shown = [&] { return w->TextView()->toPlainText(); };
    const auto traced = [&] { return TracePort(PanelA(), PanelA()->Port(0)).Text(); };
    const QString first = shown();
    ASSERT_TRUE(first.contains(u"SW-Core-01 · Port 3"_s)) << first.toStdString();

    // Another cable to the switch, entered in the table.
    Table()->item(0, TPortTable::colRemote)->setText(u"SW-Core-01 port 7"_s);
    EXPECT_EQ(shown(), traced());
    EXPECT_TRUE(shown().contains(u"SW-Core-01 · Port 7"_s)) << shown().toStdString();
    EXPECT_FALSE(shown().contains(u"Port 3"_s)) << shown().toStdString();

    // Its caption.
    Table()->item(0, TPortTable::colCaption)->setText(u"Dose 1.01-A"_s);
    EXPECT_EQ(shown(), traced());
    EXPECT_TRUE(shown().contains(u"Dose 1.01-A"_s)) << shown().toStdString();

    // Edits of other ports leave the text and the reader's place in it.
    w->TextView()->moveCursor(QTextCursor::End);
    const int place = w->TextView()->textCursor().position();
    Table()->item(3, TPortTable::colCaption)->setText(u"Drucker"_s);
    EXPECT_EQ(shown(), traced());
    EXPECT_EQ(w->TextView()->textCursor().position(), place);

    // The device renamed in its editor: the title follows too.
    PanelA()->Name = u"Patchfeld B"_s;
    FForm->NodeChanged(PanelA());
    EXPECT_EQ(shown(), traced());
    EXPECT_EQ(w->windowTitle(), u"Verbindung – "_s + PortPlaceText(PanelA(), PanelA()->Port(0)));
    EXPECT_TRUE(w->windowTitle().contains(u"Patchfeld B"_s)) << w->windowTitle().toStdString();

    // Undo rebuilds every node of the site; the window finds its port again.
    QAction* undo = FForm->Actions().Find(u"undo"_s);
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    Settle();
    EXPECT_EQ(PanelA()->Name, u"Patchfeld A"_s);
    EXPECT_EQ(shown(), traced());
    EXPECT_TRUE(w->windowTitle().contains(u"Patchfeld A"_s)) << w->windowTitle().toStdString();

    // Gone: the last trace stays, later edits elsewhere do not reach into freed nodes.
    const QString last = shown();
    FForm->SelectNode(PanelA());
    FPrompts.ConfirmAnswers = {true};
    RunAction("delete");
    Settle();
    ASSERT_EQ(R1()->ChildCount(), 2);
    auto* sw = static_cast<TPatchPanel*>(R1()->Child(1));
    ASSERT_EQ(sw->Name, u"SW-Core-01"_s);
    sw->Name = u"SW-Core-02"_s;
    FForm->NodeChanged(sw);
    ASSERT_TRUE(w);
    EXPECT_EQ(shown(), last);
}
