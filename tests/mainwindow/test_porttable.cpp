// SPDX-License-Identifier: GPL-3.0-or-later
// The port table: columns, filling, cell edits, the pick lists, the port tools, and copying
// and pasting blocks of cells.
#include "devicefixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Exercises the port table of a 24-port panel in the real main window, from keystroke or tool
// action to the TPort fields and back to the cell texts. Most tests set port fields directly, call
// ShowNode to refill the table, act on cells, and then compare model and table. FChanges counts
// ModelChanged signals, which is how the tests tell one stored change from several or from none.
// Rows and Port() count from 0 while port numbers count from 1, so row 4 is port 5. Prompt answers
// are queued before the action that asks for them.
class PortTableTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(ShowWith(PanelA()));
        // The tests address Table() as this panel's table, so a different current device would
        // make their results meaningless.
        ASSERT_EQ(FForm->CurrentDevice(), PanelA());
        // The spy is created last, so signals sent while the window was being set up are not
        // counted.
        FChanges = std::make_unique<QSignalSpy>(FForm.get(), &TMainForm::ModelChanged);
    }
    // Opens the cell's editor as a double click would; nullptr when the cell cannot be edited.
    template <class T> T* OpenEditor(int row, int column)
    {
        Table()->setCurrentCell(row, column);
        Table()->editItem(Table()->item(row, column));
        // A read-only cell opens no editor, so the search finds nothing. An editor of another type
        // than T gives nullptr as well.
        return Table()->viewport()->findChild<T*>();
    }
    void Paste(int row, int column, const QString& text)
    {
        QApplication::clipboard()->setText(text);
        Table()->setCurrentCell(row, column);
        // Ctrl+V is sent as a key press to the table, so the paste takes the same way as a user's;
        // the current cell is the top left corner of the block.
        Table()->setFocus();
        QTest::keyClick(Table(), Qt::Key_V, Qt::ControlModifier);
    }
    std::unique_ptr<QSignalSpy> FChanges;
};

TEST_F(PortTableTest, TenColumnsWithTheirWidthsAndTheTableOptions)
{
    TPortTable* t = Table();
    // The order matters: an entry's position is the column number that the other tests use, such
    // as 4 for "Verbindung" and 9 for "Grundriss".
    const std::pair<const char*, int> columns[] = {
        {"Nr.", 46},          {"Bezeichnung", 140},
        {"Ziel / Dose", 210}, {"Gegenstelle (Switch/Port)", 190},
        {"Verbindung", 220},  {"Kabel", 90},
        {"Farbe", 90},        {"VLAN", 60},
        {"Bemerkung", 220},   {"Grundriss", 130},
    };
    ASSERT_EQ(t->columnCount(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(t->horizontalHeaderItem(i)->text(), QString::fromUtf8(columns[i].first));
        EXPECT_EQ(t->columnWidth(i), columns[i].second) << i;
    }
    EXPECT_EQ(t->accessibleName(), u"Ports"_s);
    EXPECT_TRUE(t->alternatingRowColors());
    EXPECT_TRUE(t->showGrid());
    EXPECT_TRUE(t->tabKeyNavigation());
    EXPECT_EQ(t->selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_FALSE(t->horizontalHeader()->sectionsMovable());
    EXPECT_FALSE(t->horizontalHeader()->sectionsClickable());
    EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(3), QHeaderView::Interactive);
    // The size includes the empty entry at the top, which is how a user clears the field.
    EXPECT_EQ(TPortTable::PickList(5).size(), 11);
    EXPECT_EQ(TPortTable::PickList(6).size(), 12);
    EXPECT_EQ(TPortTable::PickList(6).first(), QString());
    // A column without a pick list returns an empty list, not a list holding one empty entry.
    EXPECT_TRUE(TPortTable::PickList(4).isEmpty());
}

TEST_F(PortTableTest, FillShowsEveryFieldAndWhereAPortIsPlaced)
{
    TPort* p = PanelA()->Port(7);
    p->Caption = u"A-08"_s;
    p->Target = u"Dose 1.08"_s;
    p->Remote = u"SW1/8"_s;
    p->CableType = u"Cat6A"_s;
    p->Color = u"Grün"_s;
    p->VLAN = u"20"_s;
    p->Notes = u"Drucker"_s;
    // Direct writes to a port do not reach the table by themselves; showing the node again refills
    // it.
    FForm->ShowNode(PanelA());
    ASSERT_EQ(Table()->rowCount(), 24);
    // Column 4 is worked out from the remote text. "SW1/8" matches no device in this site, so the
    // cell says so instead of staying empty.
    const QStringList expected{
        u"8"_s,     u"A-08"_s, u"Dose 1.08"_s, u"SW1/8"_s,   u"? Gerät nicht gefunden"_s,
        u"Cat6A"_s, u"Grün"_s, u"20"_s,        u"Drucker"_s, QString()};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(Cell(7, c), expected[c]) << c;
    EXPECT_EQ(Cell(2, 1), u"Uplink"_s);
    // An empty remote text gives an empty cell, as opposed to the not-found text of a remote that
    // cannot be matched.
    EXPECT_EQ(Cell(2, 4), QString()); // nothing recorded
    EXPECT_EQ(Cell(4, 9), u"EG"_s);
    EXPECT_EQ(Cell(5, 9), u"?"_s); // its floor was deleted
    EXPECT_EQ(PlanColumnText(PanelA()->Port(5), PanelA()), u"?"_s);
    EXPECT_EQ(PlanColumnText(PanelA()->Port(4), PanelA()), u"EG"_s);
    // A placement naming a node that is not a floor is no floor either.
    PanelA()->Port(6)->PlanFloor = R1()->Id;
    // The id exists but belongs to a rack, so looking up the id alone would not be enough; the
    // node's type counts too.
    EXPECT_EQ(PlanColumnText(PanelA()->Port(6), PanelA()), u"?"_s);
    // Filling is not an edit.
    EXPECT_EQ(FChanges->count(), 0);
    EXPECT_FALSE(Nord()->Modified);

    // Fewer ports: fewer rows, and the rows left show the ports they stand for.
    PanelA()->SetPortCount(3);
    // The port count was changed behind the table's back, so the grid has to be filled again
    // before its rows are counted.
    Area()->FillPortGrid(PanelA());
    EXPECT_EQ(Table()->rowCount(), 3);
    EXPECT_EQ(Cell(2, 0), u"3"_s);
}

TEST_F(PortTableTest, AFinishedCellEditStoresOnceAndEscapeOrTypingStoresNothing)
{
    auto* edit = OpenEditor<QLineEdit>(4, 2);
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, u"Dose 2.05"_s);
    // While typing, the port is untouched.
    EXPECT_EQ(PanelA()->Port(4)->Target, QString());
    EXPECT_EQ(FChanges->count(), 0);
    QTest::keyClick(edit, Qt::Key_Return);
    Settle(); // the editor commits after the key has been handled
    EXPECT_EQ(PanelA()->Port(4)->Target, u"Dose 2.05"_s);
    EXPECT_EQ(FChanges->count(), 1);
    EXPECT_EQ(Area()->SelPort(), 4);
    EXPECT_TRUE(Nord()->Modified);
    // The tree text is refreshed by the same edit: port 3 had its caption already, and port 5 now
    // has a target, which makes 2 of 24.
    EXPECT_TRUE(FForm->Tree()->currentItem()->text(0).contains(u"2/24"_s))
        << FForm->Tree()->currentItem()->text(0).toStdString();

    // Escape throws the half-written text away.
    Settle();
    auto* again = OpenEditor<QLineEdit>(4, 2);
    ASSERT_NE(again, nullptr);
    // Without the selection the new text would be added to "Dose 2.05" and not replace it.
    again->selectAll();
    QTest::keyClicks(again, u"Dose 9"_s);
    QTest::keyClick(again, Qt::Key_Escape);
    Settle();
    EXPECT_EQ(PanelA()->Port(4)->Target, u"Dose 2.05"_s);
    EXPECT_EQ(Cell(4, 2), u"Dose 2.05"_s);
    // Still the one change from the Return key; a cancelled edit must not send a signal even
    // though the text had differed.
    EXPECT_EQ(FChanges->count(), 1);

    // Every editable column reaches its field.
    const std::pair<int, const char*> fields[] = {{1, "Caption"},   {2, "Target"}, {3, "Remote"},
                                                  {5, "CableType"}, {6, "Color"},  {7, "VLAN"},
                                                  {8, "Notes"}};
    for (const auto& [c, name] : fields) {
        // Setting the item's text reports a cell change without opening an editor, which reaches
        // the store step directly.
        Table()->item(9, c)->setText(QString::fromLatin1(name));
        EXPECT_EQ(*PortField(PanelA()->Port(9), c), QString::fromLatin1(name));
    }
    // One change from the typed target plus one for each of the seven columns.
    EXPECT_EQ(FChanges->count(), 8);
}

TEST_F(PortTableTest, ReadOnlyColumnsCannotBeEditedAndEditsOutsideTheRulesAreIgnored)
{
    for (int column : {0, 4, 9}) {
        EXPECT_EQ(OpenEditor<QLineEdit>(4, column), nullptr) << column;
        // The missing editor could have other causes, so the flag that forbids editing is checked
        // as well.
        EXPECT_FALSE(Table()->item(4, column)->flags() & Qt::ItemIsEditable);
        // Even a report of a finished edit there changes nothing.
        Area()->PortCellEdited(column, 4);
    }
    // Rows outside the ports, and any edit while no device is shown.
    Area()->PortCellEdited(1, -1);
    // Valid rows are 0 to 23, so -1 and 24 are the nearest values outside on either side.
    Area()->PortCellEdited(1, 24);
    FForm->SelectNode(R1());
    // Row 0 would be valid for the panel, but with a rack selected there is no device whose port
    // could be meant.
    Area()->PortCellEdited(1, 0);
    EXPECT_EQ(PanelA()->Port(4)->Number, 5);
    EXPECT_EQ(FChanges->count(), 0);
    EXPECT_FALSE(Nord()->Modified);
}

TEST_F(PortTableTest, PickListsOfferTheirEntriesAndTheEmptyEntryClears)
{
    PanelA()->Port(3)->CableType = u"Cat6"_s;
    PanelA()->Port(3)->Color = u"Cat6a-S"_s; // not an entry: pasted earlier
    // The values were set in the model, so the table must be refilled before the editor can start
    // from them.
    FForm->ShowNode(PanelA());
    auto* cable = OpenEditor<QComboBox>(3, 5);
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(cable->count(), 11);
    EXPECT_FALSE(cable->isEditable());
    EXPECT_EQ(cable->currentText(), u"Cat6"_s);
    EXPECT_EQ(cable->accessibleName(), u"Kabel"_s);
    QStringList entries;
    for (int i = 0; i < cable->count(); ++i)
        entries.append(cable->itemText(i));
    EXPECT_EQ(entries,
              (QStringList{QString(), u"Cat5e"_s, u"Cat6"_s, u"Cat6A"_s, u"Cat7"_s, u"Cat7A"_s,
                           u"Cat8"_s, u"LWL OM3"_s, u"LWL OM4"_s, u"LWL OS2"_s, u"Telefon"_s}));
    // Choosing is storing: two steps up reach the empty entry.
    QTest::keyClick(cable, Qt::Key_Up);
    // No Return has been pressed yet: moving from "Cat6" at index 2 to "Cat5e" at index 1 is
    // stored at once.
    EXPECT_EQ(PanelA()->Port(3)->CableType, u"Cat5e"_s);
    QTest::keyClick(cable, Qt::Key_Up);
    QTest::keyClick(cable, Qt::Key_Return);
    Settle();
    EXPECT_EQ(PanelA()->Port(3)->CableType, QString());
    EXPECT_EQ(Cell(3, 5), QString());
    EXPECT_TRUE(Nord()->Modified);
    const qsizetype changes = FChanges->count();
    // Two steps give at least two changes. Closing the editor may add to that, so the count is
    // kept as the baseline for the colour part.
    EXPECT_GE(changes, 2);

    // A value from outside the list is offered as it is and survives opening and leaving.
    Settle();
    auto* color = OpenEditor<QComboBox>(3, 6);
    ASSERT_NE(color, nullptr);
    // The twelve regular entries plus the foreign value itself; without that extra entry the box
    // could not show it, and leaving the cell would lose it.
    EXPECT_EQ(color->count(), 13);
    EXPECT_EQ(color->currentText(), u"Cat6a-S"_s);
    QTest::keyClick(color, Qt::Key_Return);
    Settle();
    EXPECT_EQ(PanelA()->Port(3)->Color, u"Cat6a-S"_s);
    // Return commits the unchanged text, and storing the same value again must not count as a
    // change.
    EXPECT_EQ(FChanges->count(), changes);
}

// Auto-labelling: the dialog's prompts and start values, and the captions that the answers give.
TEST_F(PortTableTest, AutoLabellingGivesCaptionsByPositionDigitsAndOverwriteAnswer)
{
    // Four ports are enough to tell the rules apart: the first, the one with a caption of its own,
    // the one right after it, and the last.
    struct Case {
        const char* Name;
        QStringList Answers;
        QString Port1;
        QString Port3; // "Uplink" before
        QString Port4;
        QString Port24;
    };
    const QString a = u"Patchfeld A-"_s;
    // The number is the start plus the position from 0, padded with zeros. With start 7 and 3
    // digits, position 3 gives 10, written "010", and position 23 gives "030". In the last case
    // 2147483647 + 3 gives 2147483650, which no longer fits in a 32-bit int, so the sum needs a
    // wider type.
    const Case cases[] = {
        {"start values",
         {a, u"1"_s, u"2"_s, u"nein"_s},
         a + u"01"_s,
         u"Uplink"_s,
         a + u"04"_s,
         a + u"24"_s},
        {"start 7, 3 digits",
         {a, u"7"_s, u"3"_s, u"nein"_s},
         a + u"007"_s,
         u"Uplink"_s,
         a + u"010"_s,
         a + u"030"_s},
        {"JA and a blank overwrites",
         {a, u"1"_s, u"2"_s, u"JA "_s},
         a + u"01"_s,
         a + u"03"_s,
         a + u"04"_s,
         a + u"24"_s},
        {"tab and ja",
         {a, u"1"_s, u"2"_s, u"\tja"_s},
         a + u"01"_s,
         a + u"03"_s,
         a + u"04"_s,
         a + u"24"_s},
        {"j is no",
         {a, u"1"_s, u"2"_s, u"j"_s},
         a + u"01"_s,
         u"Uplink"_s,
         a + u"04"_s,
         a + u"24"_s},
        {"9 digits use 6",
         {a, u"1"_s, u"9"_s, u"nein"_s},
         a + u"000001"_s,
         u"Uplink"_s,
         a + u"000004"_s,
         a + u"000024"_s},
        {"0 digits use 1",
         {a, u"1"_s, u"0"_s, u"nein"_s},
         a + u"1"_s,
         u"Uplink"_s,
         a + u"4"_s,
         a + u"24"_s},
        {"digits not a number use 2",
         {a, u"1"_s, u"zwei"_s, u"nein"_s},
         a + u"01"_s,
         u"Uplink"_s,
         a + u"04"_s,
         a + u"24"_s},
        {"start not a number uses 1",
         {a, u"x"_s, u"2"_s, u"nein"_s},
         a + u"01"_s,
         u"Uplink"_s,
         a + u"04"_s,
         a + u"24"_s},
        {"prefix as entered",
         {u" P "_s, u"100"_s, u"2"_s, u"nein"_s},
         u" P 100"_s,
         u"Uplink"_s,
         u" P 103"_s,
         u" P 123"_s},
        {"no wrap at the largest number",
         {u"X"_s, u"2147483647"_s, u"2"_s, u"nein"_s},
         u"X2147483647"_s,
         u"Uplink"_s,
         u"X2147483650"_s,
         u"X2147483670"_s},
    };
    for (const Case& c : cases) {
        // Captions from the previous case would count as existing ones and be skipped, so each
        // case starts with "Uplink" as the only caption.
        for (const auto& p : PanelA()->Ports())
            p->Caption.clear();
        PanelA()->Port(2)->Caption = u"Uplink"_s;
        FPrompts.ClearCalls();
        const qsizetype before = FChanges->count();
        FPrompts.InputAnswers.push_back(c.Answers);
        RunAction("autoLabel");
        ASSERT_EQ(FPrompts.Calls.size(), 1u) << c.Name;
        EXPECT_EQ(FPrompts.Calls[0].Kind, TPromptCall::InputValues);
        EXPECT_EQ(FPrompts.Calls[0].Text, u"Ports automatisch beschriften"_s);
        // The recorded prompt has the labels before the equals sign and the start values after it.
        // They stay the same in each case, so earlier answers are not remembered.
        EXPECT_EQ(FPrompts.Calls[0].Extra,
                  u"Präfix|Startnummer|Stellen (führende Nullen)|"
                  u"Vorhandene überschreiben? (ja/nein)=Patchfeld A-|1|2|nein"_s);
        const QStringList captions = Captions(PanelA());
        EXPECT_EQ(captions[0], c.Port1) << c.Name;
        EXPECT_EQ(captions[2], c.Port3) << c.Name;
        // The number follows the position in the list, also after a skipped port.
        EXPECT_EQ(captions[3], c.Port4) << c.Name;
        EXPECT_EQ(captions[23], c.Port24) << c.Name;
        EXPECT_EQ(Cell(23, 1), c.Port24) << c.Name; // the table is refilled
        // The 23 or 24 captions written by one run are reported as a single change.
        EXPECT_EQ(FChanges->count(), before + 1) << c.Name;
    }
    EXPECT_TRUE(Nord()->Modified);
}

TEST_F(PortTableTest, AutoLabellingCancelledOrWithoutPortsDoesNothing)
{
    // An empty answer list stands for the cancelled dialog.
    FPrompts.InputAnswers.push_back({}); // cancel
    RunAction("autoLabel");
    EXPECT_EQ(FPrompts.Calls.size(), 1u);
    EXPECT_EQ(Captions(PanelA()).join(QString()), u"Uplink"_s);
    FForm->SelectNode(Blank());
    ASSERT_EQ(FForm->Current(), Blank()) << FForm->Current()->Name.toStdString();
    // A device without ports and a rack are two different reasons to do nothing, and neither may
    // open the dialog: the call count stays at the one cancelled prompt.
    ASSERT_EQ(Blank()->PortCount(), 0);
    RunAction("autoLabel");
    FForm->SelectNode(R1());
    RunAction("autoLabel");
    EXPECT_EQ(FPrompts.Calls.size(), 1u);
    EXPECT_EQ(FChanges->count(), 0);
    EXPECT_FALSE(Nord()->Modified);
}

TEST_F(PortTableTest, CableAndColourOfTheRowGoToAllPorts)
{
    // No row: the tool says so.
    RunAction("copyCableColor");
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"Bitte zuerst eine Zeile mit Kabeltyp/Farbe auswählen."_s});

    struct Case {
        int Row;
        bool Answer;
        QString Question;
        QString Cable; // of every port afterwards
        QString Color;
    };
    // The declined case has to come first, since the modified flag is not reset between cases. The
    // last case shows that empty values are copied too and clear every port.
    const Case cases[] = {
        {0, false, u"Kabel \"Cat6\" und Farbe \"Blau\" auf alle 24 Ports übernehmen?"_s, {}, {}},
        {1, true, u"Kabel \"Cat%1\" und Farbe \"Rot\" auf alle 24 Ports übernehmen?"_s, u"Cat%1"_s,
         u"Rot"_s},
        {5, true, u"Kabel \"\" und Farbe \"\" auf alle 24 Ports übernehmen?"_s, QString(),
         QString()},
    };
    for (const Case& c : cases) {
        for (const auto& p : PanelA()->Ports()) {
            p->CableType = u"Cat6"_s;
            p->Color = u"Blau"_s;
        }
        // The cable name goes into the question as well; if the texts were filled in one after
        // another, "%1" inside it could be replaced by a later value.
        PanelA()->Port(1)->CableType = u"Cat%1"_s; // a pasted value with a placeholder in it
        PanelA()->Port(1)->Color = u"Rot"_s;
        PanelA()->Port(5)->CableType.clear();
        PanelA()->Port(5)->Color.clear();
        FForm->ShowNode(PanelA());
        FPrompts.ClearCalls();
        // Column 1 is neither cable nor colour: the tool goes by the current row, whichever column
        // is current.
        Table()->setCurrentCell(c.Row, 1);
        FPrompts.ConfirmAnswers.push_back(c.Answer);
        RunAction("copyCableColor");
        EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm), QStringList{c.Question});
        if (!c.Answer) {
            EXPECT_EQ(PanelA()->Port(0)->CableType, u"Cat6"_s);
            EXPECT_EQ(PanelA()->Port(1)->CableType, u"Cat%1"_s);
            EXPECT_FALSE(Nord()->Modified);
            continue;
        }
        for (const auto& p : PanelA()->Ports()) {
            EXPECT_EQ(p->CableType, c.Cable) << p->Number;
            EXPECT_EQ(p->Color, c.Color) << p->Number;
        }
        // Row 17 is none of the source rows, so its cells show that the table was refilled after
        // the copy.
        EXPECT_EQ(Cell(17, 5), c.Cable);
        EXPECT_EQ(Cell(17, 6), c.Color);
        EXPECT_TRUE(Nord()->Modified);
    }
    // One change for each of the two confirmed cases, though each of them wrote to 24 ports.
    EXPECT_EQ(FChanges->count(), 2);
}

TEST_F(PortTableTest, ClearingAPortEmptiesItsFieldsAndPlacementButKeepsItsNumber)
{
    // No row: nothing, not even a message.
    RunAction("clearPort");
    EXPECT_TRUE(FPrompts.Calls.empty());

    TPort* p = PanelA()->Port(4);
    p->Caption = u"A-05"_s;
    p->Target = u"Dose 5"_s;
    p->Remote = u"SW/5"_s;
    p->CableType = u"Cat6"_s;
    p->Color = u"Gelb"_s;
    p->VLAN = u"10"_s;
    p->Notes = u"x"_s;
    // PlanX gets a value other than zero, so the check for 0.0f further down shows that it was
    // really reset.
    p->PlanX = 0.5f;
    FForm->ShowNode(PanelA());
    Table()->setCurrentCell(4, 3);

    // The first run is declined and must leave text and placement alone; the second run starts
    // from the same data and is confirmed.
    FPrompts.ConfirmAnswers.push_back(false);
    RunAction("clearPort");
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm),
              QStringList{u"Alle Angaben zu Port 5 löschen (inkl. Position im Grundriss)?"_s});
    EXPECT_EQ(p->Target, u"Dose 5"_s);
    EXPECT_TRUE(p->IsPlaced());
    EXPECT_FALSE(Nord()->Modified);

    FPrompts.ConfirmAnswers.push_back(true);
    RunAction("clearPort");
    for (int c = 1; c <= 8; ++c) {
        // PortField returns null for a column without a stored text, such as the computed column
        // 4, which is skipped here.
        if (const QString* field = PortField(p, c)) {
            EXPECT_EQ(*field, QString()) << c;
        }
    }
    EXPECT_FALSE(p->IsPlaced());
    EXPECT_EQ(p->PlanX, 0.0f);
    // The number identifies the port and is not one of its details, so it stays 5, both in the
    // model and in column 0.
    EXPECT_EQ(p->Number, 5);
    EXPECT_EQ(Cell(4, 0), u"5"_s);
    EXPECT_EQ(Cell(4, 9), QString());
    EXPECT_EQ(Cell(4, 2), QString());
    EXPECT_EQ(Cell(4, 4), QString()); // the other end went with the text
    EXPECT_EQ(FChanges->count(), 1);
    EXPECT_TRUE(Nord()->Modified);
    // The other ports keep what they had.
    EXPECT_EQ(PanelA()->Port(2)->Caption, u"Uplink"_s);
}

TEST_F(PortTableTest, PastedBlockFillsTheEditableColumnsFromTheCurrentCellInOneChange)
{
    // The lines end in CR LF, as spreadsheets write them. The last line end closes the third row
    // and does not start a fourth, which would clear port 5.
    Paste(1, 1, u"A-02\tDose 2\tSW1/2\r\nA-03\tDose 3\tSW1/3\r\nA-04\tDose 4\tSW1/4\r\n"_s);
    const std::tuple<int, QString, QString, QString> expected[] = {
        {1, u"A-02"_s, u"Dose 2"_s, u"SW1/2"_s},
        {2, u"A-03"_s, u"Dose 3"_s, u"SW1/3"_s},
        {3, u"A-04"_s, u"Dose 4"_s, u"SW1/4"_s},
    };
    for (const auto& [row, caption, target, remote] : expected) {
        EXPECT_EQ(PanelA()->Port(row)->Caption, caption);
        EXPECT_EQ(PanelA()->Port(row)->Target, target);
        EXPECT_EQ(PanelA()->Port(row)->Remote, remote);
        EXPECT_EQ(Cell(row, 2), target);
    }
    EXPECT_EQ(PanelA()->Port(0)->Caption, QString());
    EXPECT_EQ(PanelA()->Port(4)->Caption, QString());
    // Nine cells were written in one change, so the whole block counts as one edit.
    EXPECT_EQ(FChanges->count(), 1);
    EXPECT_TRUE(Nord()->Modified);
}

TEST_F(PortTableTest, PasteSkipsReadOnlyColumnsDropsWhatLiesBeyondAndKeepsUnknownPickValues)
{
    struct Case {
        const char* Name;
        int Row;
        int Column;
        QString Text;
    };
    // The cases share one panel without a reset and are checked together afterwards, so each
    // writes to cells that no other case touches.
    const Case cases[] = {
        // from "Nr.": the number stays, the rest goes one to one into the columns
        {"from Nr.", 0, 0, u"99\tX\tY"_s},
        // "Verbindung" is read-only: its cell of the block is skipped, not shifted
        {"over Verbindung", 2, 3, u"SW/9\t? x\tCat6"_s},
        // "Grundriss" is read-only, and there is nothing right of it
        {"over Grundriss", 1, 8, u"Notiz\tEG\tzu viel"_s},
        // rows beyond the last port are dropped
        {"beyond the last row", 22, 7, u"10\n20\n30\n40"_s},
        // not an entry of the pick list: stored as typed
        {"into the pick lists", 10, 5, u"Cat9\tlila"_s},
    };
    for (const Case& c : cases)
        Paste(c.Row, c.Column, c.Text);
    const TPatchPanel* p = PanelA();
    EXPECT_EQ(p->Port(0)->Number, 1);
    EXPECT_EQ(p->Port(0)->Caption, u"X"_s);
    EXPECT_EQ(p->Port(0)->Target, u"Y"_s);
    EXPECT_EQ(p->Port(1)->Notes, u"Notiz"_s);
    EXPECT_FALSE(p->Port(1)->IsPlaced());
    // "EG" was aimed at the floor column; had it been taken, the cell would show it. The cell
    // right of it lies outside the table and is dropped.
    EXPECT_EQ(Cell(1, 9), QString());
    EXPECT_EQ(p->Port(2)->Remote, u"SW/9"_s);
    // "Cat6" is the third cell of the block and lands two columns right of the start, in column 5.
    // Had the read-only column 4 shifted the block, it would be somewhere else.
    EXPECT_EQ(p->Port(2)->CableType, u"Cat6"_s);
    EXPECT_EQ(Cell(2, 4), u"? Gerät nicht gefunden"_s);
    EXPECT_EQ(p->Port(22)->VLAN, u"10"_s);
    // Starting at row 22, only "10" and "20" find a port; "30" and "40" are dropped and the panel
    // does not grow.
    EXPECT_EQ(p->Port(23)->VLAN, u"20"_s);
    EXPECT_EQ(p->PortCount(), 24);
    EXPECT_EQ(p->Port(10)->CableType, u"Cat9"_s);
    EXPECT_EQ(p->Port(10)->Color, u"lila"_s);
    EXPECT_EQ(Cell(10, 6), u"lila"_s);
    EXPECT_EQ(FChanges->count(), 5);

    // Nothing to store: no change at all.
    Paste(23, 9, u"nur Grundriss"_s);
    Paste(5, 4, u"nur Verbindung"_s);
    Paste(0, 1, QString());
    EXPECT_EQ(FChanges->count(), 5);
}

TEST_F(PortTableTest, CopiedBlockPastesBackElsewhere)
{
    for (int r = 0; r < 3; ++r) {
        PanelA()->Port(r)->Caption = u"C%1"_s.arg(r + 1);
        PanelA()->Port(r)->Target = u"T%1"_s.arg(r + 1);
    }
    PanelA()->Port(1)->Notes = u"zwei\tTeile"_s;
    FForm->ShowNode(PanelA());
    Table()->setFocus();
    // setCurrentCell changes the selection itself, so it has to come before the range is selected.
    Table()->setCurrentCell(0, 1);
    Table()->setRangeSelected(QTableWidgetSelectionRange(0, 1, 2, 2), true);
    QTest::keyClick(Table(), Qt::Key_C, Qt::ControlModifier);
    // Three rows of two columns, with tabs between cells and a line feed after each row, the last
    // one included.
    EXPECT_EQ(QApplication::clipboard()->text(), u"C1\tT1\nC2\tT2\nC3\tT3\n"_s);

    Paste(10, 1, QApplication::clipboard()->text());
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(PanelA()->Port(10 + r)->Caption, u"C%1"_s.arg(r + 1));
        EXPECT_EQ(PanelA()->Port(10 + r)->Target, u"T%1"_s.arg(r + 1));
    }
    // The copied block ends with a line feed, and port 14 staying empty shows that it does not
    // paste as another row.
    EXPECT_EQ(PanelA()->Port(13)->Caption, QString());

    // A cell with a tab travels quoted and comes back whole.
    Table()->clearSelection();
    Table()->setCurrentCell(1, 7);
    Table()->setRangeSelected(QTableWidgetSelectionRange(1, 7, 1, 8), true);
    QTest::keyClick(Table(), Qt::Key_C, Qt::ControlModifier);
    // The VLAN cell is empty, so the row begins with the tab. The note holds a tab itself and is
    // quoted to keep it one cell.
    EXPECT_EQ(QApplication::clipboard()->text(), u"\t\"zwei\tTeile\"\n"_s);
    Paste(20, 7, QApplication::clipboard()->text());
    EXPECT_EQ(PanelA()->Port(20)->Notes, u"zwei\tTeile"_s);
    // Two pastes, two changes; copying sends no signal.
    EXPECT_EQ(FChanges->count(), 2);
}

TEST(TabText, SpreadsheetTextToRowsOfCells)
{
    struct Case {
        QString Text;
        QList<QStringList> Rows;
    };
    // Quotes count only when they surround the whole cell: "\"a\"\"b\"" becomes a"b, while an
    // unclosed quote, or one followed by more text, stays as plain characters. A line end closes a
    // row, so "\n" alone is one row with one empty cell, while no text at all gives no rows. A
    // single CR also ends a row.
    const Case cases[] = {
        {QString(), {}},
        {u"a"_s, {{u"a"_s}}},
        {u"a\tb\r\nc\td\r\n"_s, {{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}}},
        {u"a\tb\nc"_s, {{u"a"_s, u"b"_s}, {u"c"_s}}},
        {u"a\t"_s, {{u"a"_s, QString()}}},
        {u"\n"_s, {{QString()}}},
        {u"a\n\nb\n"_s, {{u"a"_s}, {QString()}, {u"b"_s}}},
        {u"\"x\ty\"\tz\n"_s, {{u"x\ty"_s, u"z"_s}}},
        {u"\"zwei\nZeilen\"\n"_s, {{u"zwei\nZeilen"_s}}},
        {u"\"a\"\"b\""_s, {{u"a\"b"_s}}},
        {u"\"offen\tx"_s, {{u"\"offen"_s, u"x"_s}}},
        {u"\"a\"b\tc"_s, {{u"\"a\"b"_s, u"c"_s}}},
        {u"a\rb"_s, {{u"a"_s}, {u"b"_s}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTabText(c.Text), c.Rows) << c.Text.toStdString();
    // Picks the cells that are hard to write: a tab, a leading quote, an empty cell and a line
    // break, in rows of different length. Parsing the written text must give back the same rows,
    // so the writer has to quote what the parser would otherwise split or unquote.
    const QList<QStringList> odd{{u"a\tb"_s, u"\"q"_s, u"z"_s}, {QString(), u"x\ny"_s}};
    EXPECT_EQ(ParseTabText(TabText(odd)), odd);
}

} // namespace
