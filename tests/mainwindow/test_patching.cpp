// SPDX-License-Identifier: GPL-3.0-or-later
// The "Extras" commands on connections: patching in bulk through its window as one undo step,
// clearing both sides, the check window's jump to a port and the utilisation window.
#include "devicefixture.h"

#include "mainwindow/checkwindow.h"
#include "mainwindow/patchwindow.h"
#include "mainwindow/renamewindow.h"
#include "mainwindow/utilisationwindow.h"
#include "model/connectioncheck.h"
#include "storage/jsonio.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// Adds the 48-port switch "SW-Core-01" at units 40–41 of "R1" and shows "Patchfeld A".
class PatchingTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        AddPanel(R1(), u"SW-Core-01"_s, 40, 48, pkSwitch, 2);
        // Reported, so that the history's steps hold the switch.
        FForm->NodeChanged(R1());
        // Rebuilds the tree with the new switch in it and makes "Patchfeld A" the current node,
        // which the last assertion confirms.
        FForm->RefreshTree(PanelA());
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        ASSERT_EQ(FForm->Current(), PanelA());
    }
    // The switch is added behind the fixture's two devices, hence index 2. The cast is unchecked,
    // so anything a test adds to "R1" has to come after it.
    TPatchPanel* Switch() const { return static_cast<TPatchPanel*>(R1()->Child(2)); }
    // The whole site as one string: comparing two of them shows a leftover in either device, not
    // just in the ports a test looks at.
    std::string SiteJson() const { return ToJSON(*Nord()).dump(); }

    // Chooses rows First … Last of the port table.
    void SelectRows(int first, int last)
    {
        // setRangeSelected adds to what is selected, so rows from an earlier call have to go
        // first.
        Table()->clearSelection();
        Table()->setCurrentCell(first, TPortTable::colCaption);
        // Both bounds are inclusive and count from 0: SelectRows(0, 3) means ports 1 to 4.
        Table()->setRangeSelected(
            QTableWidgetSelectionRange(first, TPortTable::colCaption, last, TPortTable::colCaption),
            true);
    }
    // Gives nullptr when the command opened no window. The window is a child of the form, so after
    // closing it has to be gone from there once Settle has run.
    TPatchWindow* OpenPatchWindow()
    {
        RunAction("connectPorts");
        return FForm->findChild<TPatchWindow*>();
    }
    // Reads a row as displayed, from left to right. The row must exist and have an item in each
    // column, since item() returns nullptr otherwise; callers check rowCount() first.
    static QStringList PreviewRow(const TPatchWindow* w, int row)
    {
        QStringList cells;
        for (int c = 0; c < w->Preview()->columnCount(); ++c)
            cells << w->Preview()->item(row, c)->text();
        return cells;
    }
};

} // namespace

TEST_F(PatchingTest, ExtrasMenuAndContextMenuShowTheCommands)
{
    QMenu* extras = nullptr;
    QStringList menus;
    for (QAction* a : FForm->menuBar()->actions()) {
        menus << a->text();
        if (a->text() == u"E&xtras"_s)
            extras = a->menu();
    }
    // Stops here when the menu is missing, as its actions are read below.
    ASSERT_NE(extras, nullptr);
    EXPECT_EQ(menus.indexOf(u"E&xtras"_s), menus.indexOf(u"&Bearbeiten"_s) + 1);
    QStringList items;
    // Separators are left out, so a group line between two commands does not disturb the order
    // compared below.
    for (QAction* a : extras->actions())
        if (!a->isSeparator())
            items << a->text();
    // The menu is shared with other commands (the whole of it: the window test); these stand
    // together in this order.
    EXPECT_EQ(items.mid(items.indexOf(u"Ports &verbinden…"_s), 5),
              (QStringList{u"Ports &verbinden…"_s, u"Verbindung &lösen"_s, u"&Umbenennen…"_s,
                           u"Verbindungen &prüfen"_s, u"&Belegung…"_s}));
    // The same actions in the port table's context menu.
    const QList<QAction*> context = Table()->actions();
    EXPECT_TRUE(context.contains(FForm->Actions().Find(u"connectPorts"_s)));
    EXPECT_TRUE(context.contains(FForm->Actions().Find(u"disconnectPorts"_s)));
}

TEST_F(PatchingTest, PatchesSelectedRowsInOneUndoStep)
{
    // Taken before the window opens, as the state that undo has to restore exactly.
    const std::string before = SiteJson();
    SelectRows(0, 3);
    TPatchWindow* w = OpenPatchWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->ConnectButton()->isEnabled()) << "no device chosen yet";
    EXPECT_EQ(w->Note()->text(), u"Bitte das Gerät der Gegenseite wählen."_s);
    ASSERT_TRUE(w->ChooseDevice(Switch()));
    // The far port is start + row × step: rows 0 to 3 give 5, 7, 9 and 11.
    w->SetStart(5);
    w->SetStep(2);
    ASSERT_EQ(w->Preview()->rowCount(), 4);
    // From left: the own port, the text written there, the far port it resolves to, the text
    // written back at the far side, what is occupied already, and the state.
    EXPECT_EQ(PreviewRow(w, 0), (QStringList{u"1"_s, u"SW-Core-01/5"_s, u"SW-Core-01 · Port 5"_s,
                                             u"Patchfeld A/1"_s, QString(), u"neu"_s}));
    EXPECT_EQ(PreviewRow(w, 3)[2], u"SW-Core-01 · Port 11"_s);
    EXPECT_EQ(w->Note()->text(), u"4 Verbindungen werden geschrieben."_s);
    ASSERT_TRUE(w->ConnectButton()->isEnabled());
    w->ConnectButton()->click();
    Settle();
    EXPECT_EQ(FForm->findChild<TPatchWindow*>(), nullptr) << "closed after connecting";

    EXPECT_EQ(PanelA()->Port(0)->Remote, u"SW-Core-01/5"_s);
    EXPECT_EQ(PanelA()->Port(3)->Remote, u"SW-Core-01/11"_s);
    // Index 6 is port 7, the second target (5 + 2), and it names the second chosen port in return.
    EXPECT_EQ(Switch()->Port(6)->Remote, u"Patchfeld A/2"_s);
    EXPECT_TRUE(PanelA()->Port(4)->Remote.isEmpty());
    EXPECT_TRUE(Nord()->Modified);
    EXPECT_EQ(Cell(0, TPortTable::colRemote), u"SW-Core-01/5"_s) << "the table is filled anew";
    // Each connection is entered at both ends, so the check finds nothing one-sided or
    // contradictory.
    EXPECT_TRUE(CheckConnections(Nord()).Findings.empty());
    const QString undoText = FForm->Actions().Find(u"undo"_s)->text();
    EXPECT_EQ(undoText, u"&Rückgängig: Ports verbinden"_s);

    // One step takes back both devices.
    const std::string after = SiteJson();
    // The patch wrote to the panel and the switch; a single undo has to bring the site back in
    // full, and a single redo has to repeat it.
    FForm->Actions().Find(u"undo"_s)->trigger();
    Settle();
    EXPECT_EQ(SiteJson(), before);
    FForm->Actions().Find(u"redo"_s)->trigger();
    Settle();
    EXPECT_EQ(SiteJson(), after);
}

TEST_F(PatchingTest, RangesOccupiedRowsAndRefusedDevices)
{
    Switch()->Port(1)->Remote = u"Drucker"_s; // typed by hand
    // A second "sw-core-01" in another rack of the site cannot be chosen, and nor can the first.
    auto* r2 = AddNode<TRack>(R1()->Parent(), u"R2"_s);
    AddPanel(r2, u"PP-R2"_s, 1, 12);
    FForm->RefreshTree(PanelA());
    TPatchWindow* w = OpenPatchWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->ChooseDevice(Switch()));
    QTreeWidgetItem* group = w->DeviceList()->topLevelItem(0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(0), u"R1  –  Technik"_s);
    QStringList devices;
    for (int i = 0; i < group->childCount(); ++i)
        devices << group->child(i)->text(0);
    EXPECT_EQ(devices, (QStringList{u"Patchfeld A  (24 Ports)  –  das gezeigte Gerät selbst"_s,
                                    u"SW-Core-01  (48 Ports)"_s}));
    // The search ignores case and looks at the rack: "r2" hides the group "R1" and keeps "R2".
    w->SearchField()->setText(u"r2"_s);
    EXPECT_TRUE(group->isHidden());
    EXPECT_FALSE(w->DeviceList()->topLevelItem(1)->isHidden());
    w->SearchField()->clear();

    // Without chosen rows the whole device is the range; 24 ports from 30 on reach past 48.
    w->SetStart(30);
    // 30 + 24 - 1 = 53, but the switch ends at 48. Nothing can be connected then, and the note
    // names the first port that does not exist, 49.
    EXPECT_FALSE(w->ConnectButton()->isEnabled());
    EXPECT_TRUE(w->Note()->text().startsWith(u"Port 49 gibt es an \"SW-Core-01\" nicht"_s));
    // Ports 1 to 3 now face ports 1 to 3, with the occupied port 2 in the middle.
    w->UseRange(1, 3);
    w->SetStart(1);
    ASSERT_EQ(w->Preview()->rowCount(), 3);
    EXPECT_EQ(PreviewRow(w, 1)[4], u"dort \"Drucker\""_s);
    EXPECT_EQ(PreviewRow(w, 1)[5], u"belegt – wird übersprungen"_s);
    EXPECT_TRUE(w->Preview()->item(1, 0)->font().bold());
    EXPECT_EQ(w->Note()->text(), u"2 Verbindungen werden geschrieben, 1 belegte übersprungen."_s);
    w->SetReplace(true);
    EXPECT_EQ(PreviewRow(w, 1)[5], u"belegt – wird ersetzt"_s);
    // Switched back before connecting, so that the skipping is what gets tested.
    w->SetReplace(false);
    w->Connect();
    Settle();
    EXPECT_EQ(Switch()->Port(1)->Remote, u"Drucker"_s);
    // A skipped row still uses up its number: port 3 goes to port 3 and does not move up to the
    // occupied 2.
    EXPECT_EQ(Switch()->Port(2)->Remote, u"Patchfeld A/3"_s);
    // Skipping leaves the own side empty too, so no half connection arises.
    EXPECT_TRUE(PanelA()->Port(1)->Remote.isEmpty());

    // A twin name is refused in the list, with the reason.
    AddPanel(r2, u"sw-core-01"_s, 3, 8, pkSwitch);
    // The two names differ only in case, which is enough to make a remote text ambiguous within
    // the site.
    FForm->RefreshTree(PanelA());
    w = OpenPatchWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->ChooseDevice(Switch()));
    EXPECT_EQ(w->DeviceList()->topLevelItem(0)->child(1)->text(0),
              u"SW-Core-01  (48 Ports)  –  Name im Standort nicht eindeutig"_s);
    w->close();
    Settle();
}

TEST_F(PatchingTest, DisconnectClearsBothSidesAfterTheQuestion)
{
    // Port 1 is entered on both sides, port 2 only at the switch, and port 6 is connected but
    // stays outside the selection.
    PanelA()->Port(0)->Remote = u"SW-Core-01/1"_s;
    Switch()->Port(0)->Remote = u"Patchfeld A/1"_s;
    Switch()->Port(1)->Remote = u"Patchfeld A/2"_s;
    PanelA()->Port(5)->Remote = u"SW-Core-01/6"_s;
    FForm->RefreshTree(PanelA());
    SelectRows(0, 1);
    // Answers are used up in order: the first run is declined, the second accepted.
    FPrompts.ConfirmAnswers = {false, true};
    RunAction("disconnectPorts");
    // The question lists each entry to be deleted, not each connection: two for port 1, and one
    // for port 2, whose own side is empty.
    const QString question = u"Verbindung lösen: diese Einträge der Spalte \"Gegenstelle\" "
                             u"löschen?\nPatchfeld A · Port 1: \"SW-Core-01/1\"\n"
                             u"SW-Core-01 · Port 1: \"Patchfeld A/1\"\n"
                             u"SW-Core-01 · Port 2: \"Patchfeld A/2\""_s;
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm), QStringList{question});
    EXPECT_EQ(PanelA()->Port(0)->Remote, u"SW-Core-01/1"_s) << "No changes nothing";
    SelectRows(0, 1);
    RunAction("disconnectPorts");
    EXPECT_TRUE(PanelA()->Port(0)->Remote.isEmpty());
    EXPECT_TRUE(Switch()->Port(0)->Remote.isEmpty());
    EXPECT_TRUE(Switch()->Port(1)->Remote.isEmpty());
    // Port 6 was not chosen and keeps its entry.
    EXPECT_EQ(PanelA()->Port(5)->Remote, u"SW-Core-01/6"_s);
    EXPECT_EQ(FForm->Actions().Find(u"undo"_s)->text(), u"&Rückgängig: Verbindung lösen"_s);

    // Rows without any connection are said so.
    FPrompts.ClearCalls();
    SelectRows(10, 11);
    RunAction("disconnectPorts");
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"Bei den gewählten Ports ist keine Gegenstelle eingetragen."_s});
}

TEST_F(PatchingTest, CheckWindowListsAContradictionAndJumpsToItsPort)
{
    // Panel port 5 names switch port 5, which names panel port 6: a contradiction. Panel port 6 is
    // empty, so that second entry also counts as one-sided, as does switch port 10. Port 11 names
    // a device that does not exist. This makes the four lines expected below.
    PanelA()->Port(4)->Remote = u"SW-Core-01/5"_s;
    Switch()->Port(4)->Remote = u"Patchfeld A/6"_s;
    Switch()->Port(9)->Remote = u"Patchfeld A/10"_s;
    Switch()->Port(10)->Remote = u"SW-Core-99/1"_s;
    // The check is started from the site, so that both devices fall within it.
    FForm->SelectNode(Nord());
    RunAction("checkConnections");
    auto* w = FForm->findChild<TCheckWindow*>();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Lines()->count(), 4);
    EXPECT_EQ(w->Lines()->item(0)->text(),
              u"Nicht auflösbar: SW-Core-01 · Port 11 (R1, HE 40-41): Gegenstelle "
              u"\"SW-Core-99/1\": Gerät nicht gefunden"_s);
    EXPECT_EQ(w->Lines()->item(1)->text(),
              u"Widerspruch: Patchfeld A · Port 5 (R1, HE 1): nennt SW-Core-01 · Port 5 "
              u"(R1, HE 40-41), dort steht aber \"Patchfeld A/6\" (Patchfeld A · Port 6 (R1, "
              u"HE 1))"_s);
    EXPECT_EQ(w->Note()->text(),
              u"1 Widerspruch, 1 nicht auflösbar, 0 doppelt genannt, 2 nur einseitig."_s);
    w->ChooseLine(1);
    Settle();
    EXPECT_EQ(FForm->findChild<TCheckWindow*>(), nullptr);
    EXPECT_EQ(FForm->Current(), PanelA());
    EXPECT_EQ(Area()->SelectedRow(), 4);
}

TEST_F(PatchingTest, UtilisationWindowShowsBarsAndSelectsTheDevice)
{
    // 12 of 48 ports are 25 %, against about 8 % for the panel, which puts the switch first.
    for (int i = 0; i < 12; ++i)
        Switch()->Port(i)->Target = u"Dose %1"_s.arg(i);
    PanelA()->Port(0)->Caption = u"E.01"_s; // with "Uplink" on port 3: 2 of 24
    FForm->SelectNode(Switch());
    RunAction("utilisation");
    auto* w = FForm->findChild<TUtilisationWindow*>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Numbers().Node, R1()) << "a device shows its rack";
    QTreeWidget* v = w->View();
    // The total and the rack's own row, which holds the devices.
    ASSERT_EQ(v->topLevelItemCount(), 2);
    const QTreeWidgetItem* total = v->topLevelItem(0);
    EXPECT_EQ(total->text(0), u"Gesamt: R1"_s);
    // 48 + 24 = 72 ports, 12 + 2 = 14 used, 58 free.
    EXPECT_EQ(total->text(TUtilisationWindow::colPorts), u"72"_s);
    EXPECT_EQ(total->text(TUtilisationWindow::colUsed), u"14"_s);
    EXPECT_EQ(total->text(TUtilisationWindow::colFree), u"58"_s);
    EXPECT_EQ(total->text(TUtilisationWindow::colPlaced), u"2"_s);
    QTreeWidgetItem* rack = v->topLevelItem(1);
    // "R1" holds three devices, but "Blende" has no ports and gets no row.
    ASSERT_EQ(rack->childCount(), 2);
    EXPECT_EQ(rack->child(0)->text(0), u"SW-Core-01"_s) << "the fullest first";
    EXPECT_EQ(rack->child(0)->text(TUtilisationWindow::colBar), u"25 %"_s);
    EXPECT_EQ(rack->child(1)->text(0), u"Patchfeld A"_s);
    // Painting the bars in the skin's colours does not fail.
    v->grab();
    w->ChooseItem(rack); // a total row selects nothing
    EXPECT_NE(FForm->findChild<TUtilisationWindow*>(), nullptr);
    w->ChooseItem(rack->child(1));
    Settle();
    EXPECT_EQ(FForm->findChild<TUtilisationWindow*>(), nullptr);
    EXPECT_EQ(FForm->Current(), PanelA());

    // With no node selected there is nothing to add up, so the command answers with a message.
    FForm->SelectNode(nullptr);
    FPrompts.ClearCalls();
    RunAction("utilisation");
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"Bitte zuerst einen Standort, ein Gebäude, eine Etage, einen Raum "
                          u"oder einen Schrank auswählen."_s});
}

TEST_F(PatchingTest, RenameWindowRenamesChildrenAndTheirRemoteTextsInOneStep)
{
    Switch()->Port(0)->Remote = u"Patchfeld A/1"_s;
    // As in SetUp, a direct change to the model has to be reported, or the undo below could return
    // to a state without this text.
    FForm->NodeChanged(Switch());
    FForm->SelectNode(R1());
    RunAction("renamePattern");
    auto* w = FForm->findChild<TRenameWindow*>();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Children()->count(), 3);
    w->Children()->item(1)->setCheckState(Qt::Unchecked); // "Blende" keeps its name
    w->SetPattern(u"{schrank}-{nr:02}"_s);
    w->SetStart(1);
    // Unchecked children use up no number: the panel becomes 01 and the switch 03, although
    // "Blende" stands between them.
    w->SetStep(2);
    ASSERT_TRUE(w->Plan().Ok()) << w->Plan().Error.toStdString();
    // Two devices and one remote text: the text at the switch names the panel and has to follow
    // its new name, or it would no longer resolve.
    ASSERT_EQ(w->Preview()->rowCount(), 3);
    EXPECT_EQ(w->Preview()->item(0, 2)->text(), u"R1-01"_s);
    EXPECT_EQ(w->Preview()->item(1, 2)->text(), u"R1-03"_s);
    EXPECT_EQ(w->Preview()->item(2, 1)->text(), u"Patchfeld A/1"_s);
    EXPECT_EQ(w->Preview()->item(2, 2)->text(), u"R1-01/1"_s);
    // A name a sibling keeps is refused, with the reason.
    w->SetPattern(u"Blende"_s);
    EXPECT_FALSE(w->RenameButton()->isEnabled());
    EXPECT_TRUE(w->Note()->text().startsWith(u"Der Name \"Blende\" käme zweimal vor"_s));
    // The valid pattern is set again, since the refused one leaves the plan unusable.
    w->SetPattern(u"{schrank}-{nr:02}"_s);
    const std::string before = SiteJson();
    w->Rename();
    Settle();
    EXPECT_EQ(PanelA()->Name, u"R1-01"_s);
    EXPECT_EQ(Switch()->Name, u"R1-03"_s);
    EXPECT_EQ(Blank()->Name, u"Blende"_s);
    // Only the device part of the text is replaced; the port number behind the slash stays.
    EXPECT_EQ(Switch()->Port(0)->Remote, u"R1-01/1"_s);
    EXPECT_EQ(FForm->Actions().Find(u"undo"_s)->text(), u"&Rückgängig: Umbenennen"_s);
    FForm->Actions().Find(u"undo"_s)->trigger();
    Settle();
    EXPECT_EQ(SiteJson(), before);
}

TEST_F(PatchingTest, RenameWindowFillsTheChosenPortsField)
{
    // Rows 1 and 2 are ports 2 and 3, so the numbering starts at port 2 and not at the top of the
    // table.
    SelectRows(1, 2);
    RunAction("renamePattern");
    auto* w = FForm->findChild<TRenameWindow*>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Children(), nullptr) << "a device renames its ports";
    w->SetField(1); // "Ziel / Dose"
    // The floor's name "EG" fills the first placeholder, and the number is padded to three digits:
    // 10 and 11 become "010" and "011".
    w->SetPattern(u"E.{etage}.{nr:03}"_s);
    w->SetStart(10);
    ASSERT_EQ(w->Preview()->rowCount(), 2);
    EXPECT_EQ(w->Preview()->item(0, 0)->text(), u"Port 2"_s);
    EXPECT_EQ(w->Preview()->item(1, 2)->text(), u"E.EG.011"_s);
    w->Rename();
    Settle();
    EXPECT_EQ(PanelA()->Port(1)->Target, u"E.EG.010"_s);
    EXPECT_EQ(PanelA()->Port(2)->Target, u"E.EG.011"_s);
    // Only the chosen field is written; the caption of the same port stays.
    EXPECT_EQ(PanelA()->Port(2)->Caption, u"Uplink"_s);
    EXPECT_EQ(Cell(2, TPortTable::colTarget), u"E.EG.011"_s);

    // Nothing to rename: said so.
    FForm->SelectNode(Blank());
    FPrompts.ClearCalls();
    RunAction("renamePattern");
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"Bitte zuerst ein Element mit Unterelementen oder ein Gerät mit Ports "
                          u"auswählen."_s});
}
