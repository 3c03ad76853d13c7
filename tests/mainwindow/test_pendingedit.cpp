// SPDX-License-Identifier: GPL-3.0-or-later
// What a field shows counts: a number typed without Enter and a cell being edited are taken by
// every command before it runs, by "Speichern" as by closing the window.
#include "devicefixture.h"

#include "mainwindow/nodeeditor.h"
#include "mainwindow/pendingedit.h"

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>

using namespace Qt::StringLiterals;

namespace {

// Types into a field of the real main window without pressing Enter, then runs a command and
// checks whether the typed value reached the model and the file. The helpers leave the edit open,
// so TPendingEdit still sees it in progress when the save button or close() runs. Values are then
// read in two places: from the panel in memory, and from a second copy of the site loaded from
// disk by Saved. An emptied number box is the counterexample, where the stored value has to
// survive.
class PendingEditTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // A fatal failure inside a called function returns only from that function, so this
        // wrapper is needed to stop SetUp as well.
        ASSERT_NO_FATAL_FAILURE(ShowWith(PanelA()));
        FForm->activateWindow();
        // Keyboard focus exists only in an active window; without this wait, setFocus and the
        // HoldsFocus checks could run too early.
        ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    }
    // Types Value into the number box of the row Caption and leaves it there, without Enter.
    QSpinBox* TypeNumber(const QString& caption, const QString& value)
    {
        auto* box = qobject_cast<QSpinBox*>(FForm->Editor()->FieldOf(caption));
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and callers check for nullptr themselves.
        EXPECT_NE(box, nullptr) << caption.toStdString();
        if (!box)
            return nullptr;
        box->setFocus();
        // With the old number selected, the typed digits replace it instead of being added to it.
        box->selectAll();
        QTest::keyClicks(box, value);
        return box;
    }
    // Opens the cell's editor and types Text into it, without Enter.
    QLineEdit* TypeCell(int row, int column, const QString& text)
    {
        Table()->setFocus();
        Table()->setCurrentCell(row, column);
        Table()->editItem(Table()->item(row, column));
        // Item views create cell editors as children of the viewport, so the open editor is found
        // there and not in the item.
        auto* edit = Table()->viewport()->findChild<QLineEdit*>();
        EXPECT_NE(edit, nullptr);
        if (!edit)
            return nullptr;
        edit->setFocus();
        QTest::keyClicks(edit, text);
        return edit;
    }
    static bool HoldsFocus(const QWidget* w)
    {
        // The focus widget may be the field itself or a child inside it, so both count; with no
        // focus at all the answer is false.
        const QWidget* focus = QApplication::focusWidget();
        return focus && (focus == w || w->isAncestorOf(focus));
    }
    // The device as its file holds it now.
    std::unique_ptr<TSite> Saved() const { return TWorkspace::LoadSiteFile(Nord()->FileName); }
    static const TPatchPanel* PanelIn(TSite* site, const QString& id)
    {
        // The cast does not check the node's type, so id must name a patch panel. A null result
        // stays null, and the caller asserts on it.
        return static_cast<const TPatchPanel*>(FindById(site, id));
    }
};

TEST_F(PendingEditTest, SpeichernTakesTheTypedValueFirstWhileTheFocusStaysInTheField)
{
    struct TCase {
        const char* What;
        // Typing is wrapped in a function so that it happens inside the loop, after the previous
        // case has been saved.
        std::function<QWidget*()> Type;
        std::function<void(const TPatchPanel&)> Check;
    };
    const std::vector<TCase> cases = {
        {"number box", [&] { return TypeNumber(u"Position (unterste HE)"_s, u"30"_s); },
         [](const TPatchPanel& p) { EXPECT_EQ(p.PosHE, 30); }},
        {"port table cell", [&] { return TypeCell(6, TPortTable::colTarget, u"Dose 7.1"_s); },
         [](const TPatchPanel& p) { EXPECT_EQ(p.Port(6)->Target, u"Dose 7.1"_s); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        QWidget* field = c.Type();
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(HoldsFocus(field));
        ASSERT_TRUE(TPendingEdit::InProgress(FForm.get()));
        EXPECT_FALSE(Nord()->Modified) << "nothing taken while typing";
        // A tool bar button takes no focus: the field keeps it through the click.
        Click(u"Speichern"_s);
        // When a cell edit is taken, focus may go from the editor back to the table, so either
        // place passes.
        EXPECT_TRUE(HoldsFocus(field) || HoldsFocus(Table()));
        EXPECT_FALSE(TPendingEdit::InProgress(FForm.get()));
        EXPECT_FALSE(Nord()->Modified) << "taken and saved";
        const std::unique_ptr<TSite> saved = Saved();
        const TPatchPanel* panel = PanelIn(saved.get(), PanelA()->Id);
        ASSERT_NE(panel, nullptr);
        // The file is checked before the model: a value taken only after saving would be right in
        // memory but missing here.
        c.Check(*panel);
        c.Check(*PanelA());
        Settle();
    }
}

TEST_F(PendingEditTest, ClosingAfterTypingAsksTheSaveQuestion)
{
    for (const bool cell : {false, true}) {
        SCOPED_TRACE(cell ? "port table cell" : "number box");
        FPrompts.ClearCalls();
        // The two helpers return unrelated pointer types; the cast gives both branches the common
        // type QWidget*.
        ASSERT_NE(cell ? static_cast<QWidget*>(TypeCell(2, TPortTable::colNotes, u"neu"_s))
                       : TypeNumber(u"Anzahl Ports"_s, u"30"_s),
                  nullptr);
        FPrompts.YesNoCancelAnswers = {TAnswer::Cancel};
        // Cancel keeps the window open, yet the typed value has already been taken, which is why
        // the question appears and the model checks below hold.
        EXPECT_FALSE(FForm->close());
        EXPECT_EQ(FPrompts.Texts(TPromptCall::YesNoCancel),
                  QStringList{u"1 Standort(e) wurden geändert. Änderungen speichern?"_s});
        if (cell)
            EXPECT_EQ(PanelA()->Port(2)->Notes, u"neu"_s);
        else
            EXPECT_EQ(PanelA()->PortCount(), 30);
        // Saving clears the modified state, so the second pass gets its question from the cell
        // edit and not from the port count left by the first.
        ASSERT_TRUE(FForm->SaveModifiedSites());
        Settle();
    }
}

TEST_F(PendingEditTest, AnEmptiedNumberBoxKeepsTheStoredValue)
{
    auto* box = qobject_cast<QSpinBox*>(FForm->Editor()->FieldOf(u"Höhe (HE)"_s));
    ASSERT_NE(box, nullptr);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    ASSERT_TRUE(TPendingEdit::InProgress(FForm.get()));
    Click(u"Speichern"_s);
    // The empty text gives no number, so the height stays 1, nothing is marked as modified, and
    // the box shows the stored value again.
    EXPECT_EQ(PanelA()->HeightHE, 1);
    EXPECT_FALSE(Nord()->Modified);
    EXPECT_EQ(box->text(), u"1"_s);
}

} // namespace
