// SPDX-License-Identifier: GPL-3.0-or-later
// "Etiketten…": one command in the menu "Extras" and the port table's context menu, the rows
// chosen in the table, the remembered choices, PDF, CSV and printing.
#include "devicefixture.h"

#include "mainwindow/labelwindow.h"
#include "printwindow/printing.h"
#include "tests/support/pdfprinters.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>

using namespace Qt::StringLiterals;

namespace {

// Opens the label window, sets its boxes as a user would and compares the labels, report, preview,
// remembered settings and written files with exact expectations. Most tests go through the
// "labels" command and then find the window among the visible top-level widgets, so one that was
// closed but not yet deleted is passed over; with none visible the lookup gives nullptr. The last
// test builds the window itself to hand it a printer object of its own. File dialogs take their
// answers from a queue in the fixture's prompts, which has to be filled before the click that
// asks.
TLabelWindow* OpenLabelWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<TLabelWindow*>(w); l && l->isVisible())
            return l;
    return nullptr;
}

} // namespace

// "Patchfeld A" with a switch: port 1 cabled to the switch's port 3, port 2 to a port the switch
// does not have.
class LabelWindowTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        auto sw = std::make_unique<TPatchPanel>();
        sw->Name = u"SW-Core-01"_s;
        sw->Kind = pkSwitch;
        sw->PosHE = 40;
        sw->SetPortCount(24);
        R1()->AddChild(std::move(sw));
        PanelA()->Port(0)->Caption = u"E.10-1"_s;
        PanelA()->Port(0)->Remote = u"SW-Core-01/3"_s;
        // Port 99 lies beyond the 24 set above, so this text cannot be resolved: it becomes "?" on
        // the label and a line in the report.
        PanelA()->Port(1)->Remote = u"SW-Core-01/99"_s;
        // A fatal failure inside ShowWith only leaves ShowWith; the wrapper makes it end SetUp
        // too.
        ASSERT_NO_FATAL_FAILURE(ShowWith(PanelA()));
    }
    void TearDown() override
    {
        // The window is closed first and the events run next, while the form still exists; the
        // base class comes last.
        if (TLabelWindow* w = OpenLabelWindow())
            w->close();
        Settle();
        DeviceTest::TearDown();
    }
};

TEST_F(LabelWindowTest, OneCommandInExtrasAndThePortTable)
{
    QAction* labels = FForm->Actions().Find(u"labels"_s);
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(FForm->FindMenuItem(u"&Etiketten…"_s), labels);
    QStringList menus;
    for (QAction* a : FForm->menuBar()->actions())
        menus << a->text();
    ASSERT_GE(menus.indexOf(u"E&xtras"_s), 0);
    // A missing "&Bearbeiten" would give -1 + 1 = 0, so this proves the order only together with
    // the check above.
    EXPECT_EQ(menus.indexOf(u"E&xtras"_s), menus.indexOf(u"&Bearbeiten"_s) + 1);
    EXPECT_TRUE(Table()->actions().contains(labels));
    // With this policy Qt builds the context menu from the widget's own actions, which is why the
    // action list above stands for the menu.
    EXPECT_EQ(Table()->contextMenuPolicy(), Qt::ActionsContextMenu);
}

TEST_F(LabelWindowTest, RowsChosenInTheTableAndTheReport)
{
    Table()->setFocus();
    Table()->setCurrentCell(0, 1);
    // Two rows by two columns are four cells, yet the window has to count 2: rows matter, not
    // cells.
    Table()->setRangeSelected(QTableWidgetSelectionRange(0, 1, 1, 2), true);
    RunAction("labels");
    TLabelWindow* w = OpenLabelWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(w->PortsBox()->currentText(), u"Ausgewählte Zeilen (2)"_s);
    w->KindBox()->setCurrentIndex(static_cast<int>(lkCable));
    ASSERT_EQ(w->Labels().Labels.size(), 2u);
    // A port's caption names its end of the cable; port 2 has none and falls back to device and
    // number, "Patchfeld A/2".
    EXPECT_EQ(w->Labels().Labels[0].QrText, u"E.10-1 <-> SW-Core-01/3"_s);
    EXPECT_EQ(w->Labels().Labels[1].QrText, u"Patchfeld A/2 <-> ?"_s);
    const QString report = w->ReportText();
    EXPECT_TRUE(report.startsWith(u"2 von 2 Etiketten, 2 Seite(n)."_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"Patchfeld A · Port 2 (Patchfeld A/2): Gegenstelle "
                                u"\"SW-Core-01/99\" – Port nicht gefunden"_s))
        << report.toStdString();
    EXPECT_EQ(w->Preview()->Origins().size(), 2u);
    EXPECT_GT(w->Preview()->height(), 0);

    // All ports of the device instead: 24 outlet labels.
    w->KindBox()->setCurrentIndex(static_cast<int>(lkOutlet));
    w->PortsBox()->setCurrentIndex(0);
    EXPECT_EQ(w->Labels().Labels.size(), 24u);
    EXPECT_EQ(w->Labels().Labels[2].Lines, QStringList{u"Uplink"_s});
    EXPECT_FALSE(w->QrBox()->isEnabled());
    EXPECT_FALSE(Nord()->Modified);
}

TEST_F(LabelWindowTest, ChoicesAreRememberedInTheirOwnSection)
{
    RunAction("labels");
    TLabelWindow* w = OpenLabelWindow();
    ASSERT_NE(w, nullptr);
    // Opened from the menu: the used ports, not the rows.
    EXPECT_EQ(w->PortsBox()->count(), 2);
    w->KindBox()->setCurrentIndex(static_cast<int>(lkCable));
    w->MediumBox()->setCurrentIndex(1);
    w->PresetBox()->setCurrentIndex(3);
    w->StartBox()->setValue(5);
    w->QrBox()->setChecked(true);
    const TSheetFormat chosen = SheetPresets()[3];
    EXPECT_EQ(w->Options().Sheet.Name(), chosen.Name());
    EXPECT_EQ(w->Options().Medium, lmSheet);
    EXPECT_TRUE(w->Options().QrUsed());
    // The file is read only after closing, so the choices must have reached the disk and not just
    // the window.
    w->close();
    Settle();
    const QByteArray ini = ReadFile(SettingsFile());
    EXPECT_TRUE(ini.contains("[Etiketten]")) << ini.constData();
    EXPECT_TRUE(ini.contains("Ausgabe=Bogen")) << ini.constData();

    RunAction("labels");
    // Looked up afresh, because the old pointer belongs to the closed window.
    w = OpenLabelWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->KindBox()->currentIndex(), static_cast<int>(lkCable));
    EXPECT_EQ(w->MediumBox()->currentIndex(), 1);
    EXPECT_EQ(w->PresetBox()->currentIndex(), 3);
    EXPECT_EQ(w->StartBox()->value(), 5);
    EXPECT_TRUE(w->QrBox()->isChecked());
    EXPECT_EQ(w->Options().Sheet.Name(), chosen.Name());
}

TEST_F(LabelWindowTest, PdfCsvAndPrinting)
{
    QTemporaryDir dir;
    TPdfPrinters printers;
    printers.File = dir.filePath(u"druck.pdf"_s);
    std::vector<TPortRef> none;
    auto* w = new TLabelWindow(R1(), none, false, SettingsFile(), FPrompts, printers, FForm.get());
    w->show();
    w->KindBox()->setCurrentIndex(static_cast<int>(lkCable));
    w->PortsBox()->setCurrentIndex(1);
    w->TapeBox()->setCurrentIndex(w->TapeBox()->findData(12));
    w->QrBox()->setChecked(true);
    // Of the 24 ports only the two with a remote text give a cable label; "Uplink" on port 3 gives
    // none.
    ASSERT_EQ(w->LabelRun().Printed, 2);

    const QString pdf = dir.filePath(u"kabel.pdf"_s);
    FPrompts.FileAnswers.push_back(pdf);
    w->SavePdfClick();
    EXPECT_TRUE(ReadFile(pdf).startsWith("%PDF"));
    const QString csv = dir.filePath(u"kabel.csv"_s);
    FPrompts.FileAnswers.push_back(csv);
    w->SaveCsvClick();
    // The visible text uses the arrow "⇄", the QR text plain ASCII "<->"; lines end in CR LF.
    const QString rows = u"Zeile 1;QR-Code\r\n"
                         u"E.10-1 ⇄ SW-Core-01/3;E.10-1 <-> SW-Core-01/3\r\n"
                         u"Patchfeld A/2 ⇄ ?;Patchfeld A/2 <-> ?\r\n"_s;
    // The file begins with the UTF-8 byte order mark, ahead of the header row.
    EXPECT_EQ(ReadFile(csv), "\xEF\xBB\xBF" + rows.toUtf8());
    // A cancelled dialog writes nothing.
    FPrompts.FileAnswers.push_back(QString());
    w->SavePdfClick();

    w->PrintClick();
    EXPECT_EQ(printers.DialogCalls, 1);
    const QByteArray printed = ReadFile(printers.File);
    // The page tree of a PDF states its number of pages as "/Count".
    EXPECT_TRUE(printed.contains("/Count 2")) << "a page per tape label";
    EXPECT_TRUE(FPrompts.Messages().isEmpty()) << FPrompts.Messages().join(u'\n').toStdString();
    // Closed while the printer object and the temporary folder, both local to this test, still
    // exist.
    w->close();
}
