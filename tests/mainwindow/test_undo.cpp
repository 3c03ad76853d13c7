// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo in the main window: one step per action, the node shown again, the modified
// mark at the saved state, the menu captions and what clears the history.
#include "devicefixture.h"

#include "mainwindow/nodeeditor.h"
#include "model/undohistory.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>

#include <nlohmann/json.hpp>

#include <random>

using namespace Qt::StringLiterals;

namespace {

class UndoTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(ShowWith(PanelA()));
    }
    QAction* UndoAction() const { return FForm->Actions().Find(u"undo"_s); }
    QAction* RedoAction() const { return FForm->Actions().Find(u"redo"_s); }
    std::string SiteJson() const { return Nord()->ToJSON().dump(); }
    void TypeInto(const QString& caption, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(FForm->Editor()->FieldOf(caption));
        ASSERT_NE(edit, nullptr) << caption.toStdString();
        edit->setFocus();
        QApplication::processEvents();
        QTest::keyClicks(edit, text);
    }
    void Undo()
    {
        ASSERT_TRUE(UndoAction()->isEnabled());
        UndoAction()->trigger();
        Settle();
    }
    void Redo()
    {
        ASSERT_TRUE(RedoAction()->isEnabled());
        RedoAction()->trigger();
        Settle();
    }
};

TEST_F(UndoTest, EditMenuFollowsDateiWithDisabledEntriesAtTheStart)
{
    const QList<QAction*> menus = FForm->menuBar()->actions();
    ASSERT_GE(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), u"&Datei"_s);
    EXPECT_EQ(menus[1]->text(), u"&Bearbeiten"_s);
    EXPECT_EQ(UndoAction()->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(RedoAction()->shortcut(), QKeySequence(QKeySequence::Redo));
    EXPECT_FALSE(UndoAction()->isEnabled());
    EXPECT_FALSE(RedoAction()->isEnabled());
    EXPECT_EQ(UndoAction()->text(), u"&Rückgängig"_s);
}

TEST_F(UndoTest, TypedFieldIsOneStepRedoneAndTheModifiedMarkFollowsTheSavedState)
{
    const std::string loaded = SiteJson();
    TypeInto(u"Name"_s, u" neu"_s);
    ASSERT_EQ(PanelA()->Name, u"Patchfeld A neu"_s);
    const std::string edited = SiteJson();
    EXPECT_EQ(UndoAction()->text(), u"&Rückgängig: Name ändern"_s);

    Undo();
    EXPECT_EQ(SiteJson(), loaded) << "four keystrokes, one step";
    EXPECT_FALSE(UndoAction()->isEnabled());
    EXPECT_FALSE(Nord()->Modified);
    EXPECT_FALSE(Nord()->DisplayText().endsWith(u'*'));
    EXPECT_EQ(FForm->Current(), PanelA()) << "the changed node is shown again";
    EXPECT_EQ(FForm->Tree()->currentItem()->text(0), PanelA()->DisplayText());
    EXPECT_EQ(qobject_cast<QLineEdit*>(FForm->Editor()->FieldOf(u"Name"_s))->text(),
              u"Patchfeld A"_s);
    EXPECT_EQ(RedoAction()->text(), u"&Wiederholen: Name ändern"_s);

    Redo();
    EXPECT_EQ(SiteJson(), edited);
    EXPECT_TRUE(Nord()->Modified);

    // Saved: undoing leaves the saved content, redoing returns to it.
    FForm->Actions().Find(u"save"_s)->trigger();
    ASSERT_FALSE(Nord()->Modified);
    Undo();
    EXPECT_TRUE(Nord()->Modified);
    Redo();
    EXPECT_FALSE(Nord()->Modified);
}

TEST_F(UndoTest, LeavingTheFieldEndsTheStep)
{
    TypeInto(u"Name"_s, u"X"_s);
    auto* notes = qobject_cast<QPlainTextEdit*>(FForm->Editor()->FieldOf(u"Bemerkung"_s));
    ASSERT_NE(notes, nullptr);
    notes->setFocus();
    QTest::keyClicks(notes, u"ab"_s);
    EXPECT_EQ(UndoAction()->text(), u"&Rückgängig: Bemerkung ändern"_s);
    TypeInto(u"Name"_s, u"Y"_s);
    Undo();
    EXPECT_EQ(PanelA()->Name, u"Patchfeld AX"_s);
    EXPECT_EQ(PanelA()->Notes, u"ab"_s);
    Undo();
    EXPECT_EQ(PanelA()->Notes, QString());
    Undo();
    EXPECT_EQ(PanelA()->Name, u"Patchfeld A"_s);
}

// Each port command is one step: one undo restores the site exactly, one redo repeats it.
TEST_F(UndoTest, PortCommandsArePerStepUndoneAndRedone)
{
    struct TCase {
        const char* Name;
        QString StepName;
        std::function<void()> Run;
    };
    const TCase cases[] = {
        {"auto-labelling", u"Automatisch beschriften"_s,
         [this] {
             FPrompts.InputAnswers.push_back({u"A-"_s, u"1"_s, u"2"_s, u"ja"_s});
             RunAction("autoLabel");
         }},
        {"port cleared with its placement", u"Port leeren"_s,
         [this] {
             Table()->setCurrentCell(4, 1);
             FPrompts.ConfirmAnswers = {true};
             RunAction("clearPort");
         }},
        {"paste of a block", u"Ports einfügen"_s,
         [this] {
             QApplication::clipboard()->setText(u"A\tB\r\nC\tD\r\nE\tF\r\n"_s);
             Table()->setCurrentCell(1, 1);
             Table()->setFocus();
             QTest::keyClick(Table(), Qt::Key_V, Qt::ControlModifier);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FForm->SelectNode(PanelA());
        const std::string before = SiteJson();
        c.Run();
        Settle();
        const std::string after = SiteJson();
        ASSERT_NE(after, before);
        EXPECT_EQ(UndoAction()->text(), u"&Rückgängig: "_s + c.StepName);
        Undo();
        EXPECT_EQ(SiteJson(), before);
        EXPECT_EQ(FForm->Current(), PanelA());
        EXPECT_EQ(Cell(4, TPortTable::colPlan).isEmpty(), !PanelA()->Port(4)->IsPlaced()) << "table refilled";
        Redo();
        EXPECT_EQ(SiteJson(), after);
        Undo();
    }
}

TEST_F(UndoTest, StructureCommandsAreUndone)
{
    const std::string before = SiteJson();
    FForm->SelectNode(R1());
    RunAction("addDevice");
    Settle();
    EXPECT_EQ(R1()->ChildCount(), 3);
    EXPECT_EQ(UndoAction()->text(), u"&Rückgängig: Patchpanel hinzufügen"_s);
    Undo();
    EXPECT_EQ(SiteJson(), before);
    EXPECT_EQ(R1()->ChildCount(), 2);

    FForm->SelectNode(Blank());
    RunAction("moveUp");
    Settle();
    ASSERT_NE(SiteJson(), before);
    EXPECT_EQ(UndoAction()->text(), u"&Rückgängig: Nach oben verschieben"_s);
    Undo();
    EXPECT_EQ(SiteJson(), before);
    EXPECT_EQ(FForm->Current()->Name, u"Blende"_s);
}

TEST_F(UndoTest, NewEditAfterUndoDropsTheRedoSteps)
{
    TypeInto(u"Name"_s, u"1"_s);
    Undo();
    ASSERT_TRUE(RedoAction()->isEnabled());
    TypeInto(u"Name"_s, u"2"_s);
    EXPECT_FALSE(RedoAction()->isEnabled());
    EXPECT_EQ(RedoAction()->text(), u"&Wiederholen"_s);
    Undo();
    EXPECT_EQ(PanelA()->Name, u"Patchfeld A"_s);
    EXPECT_FALSE(UndoAction()->isEnabled());
}

TEST_F(UndoTest, TypeEditorAndSiteDeletionClearTheHistory)
{
    TypeInto(u"Name"_s, u"1"_s);
    ASSERT_TRUE(UndoAction()->isEnabled());
    FForm->SetTypeEditor([](TWorkspace&) { return true; });
    RunAction("deviceTypes");
    Settle();
    EXPECT_FALSE(UndoAction()->isEnabled());
    EXPECT_EQ(UndoAction()->text(), u"&Rückgängig"_s);
    EXPECT_EQ(PanelA()->Name, u"Patchfeld A1"_s);

    // A type editor that changed nothing keeps the steps.
    TypeInto(u"Name"_s, u"2"_s);
    FForm->SetTypeEditor([](TWorkspace&) { return false; });
    RunAction("deviceTypes");
    Settle();
    EXPECT_TRUE(UndoAction()->isEnabled());

    FForm->SelectNode(Nord());
    FPrompts.ConfirmAnswers = {true, true, true};
    RunAction("delete");
    Settle();
    EXPECT_EQ(FForm->Workspace().Root()->ChildCount(), 0);
    EXPECT_FALSE(UndoAction()->isEnabled());
}

TEST_F(UndoTest, HistoryStaysWithinItsMemoryBound)
{
    FForm->History().SetLimits(TUndoHistory::kMaxStepsPerSite, 64 * 1024);
    std::mt19937 rng(3);
    QString noise;
    for (int i = 0; i < 20000; ++i)
        noise += QChar(u'a' + static_cast<char16_t>(rng() % 26));
    for (int i = 0; i < 20; ++i) {
        FForm->SelectNode(PanelA());
        auto* notes = qobject_cast<QPlainTextEdit*>(FForm->Editor()->FieldOf(u"Bemerkung"_s));
        ASSERT_NE(notes, nullptr);
        notes->setPlainText(noise.mid(i) + noise.left(i));
        FForm->History().EndMerge();
        EXPECT_LE(FForm->History().Bytes(), 64 * 1024);
    }
    const int steps = FForm->History().StepCount(Nord()->Id);
    EXPECT_GT(steps, 0);
    EXPECT_LT(steps, 20);
}

// Ctrl+Z and redo while a field of the editor has the focus: the field takes back its own typing
// first, without the window's undo acting on the same keystroke; once it has none, the keystroke
// takes back the window's last step, the field keeping the focus. An edit ended by leaving the
// field is one step of the window.
TEST_F(UndoTest, CtrlZInAFieldTakesBackItsOwnTypingFirstThenTheWindowsSteps)
{
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    const auto press = [](QWidget* w, QKeySequence::StandardKey k) {
        const QKeyCombination c = QKeySequence(k)[0];
        QTest::keyClick(w, c.key(), c.keyboardModifiers());
        Settle();
    };
    const auto textOf = [](QWidget* w) {
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            return edit->text();
        return qobject_cast<QPlainTextEdit*>(w)->toPlainText();
    };
    const auto ownUndo = [](QWidget* w) {
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            return edit->isUndoAvailable();
        return qobject_cast<QPlainTextEdit*>(w)->document()->isUndoAvailable();
    };
    struct TCase {
        const char* Name;
        QString Field;
        QString Other; // a field typed into before, as the window's earlier step
        QString TPatchPanel::*Value;
        QString TPatchPanel::*OtherValue;
    };
    const TCase cases[] = {
        {"one-line field", u"Name"_s, u"Bemerkung"_s, &TPatchPanel::Name, &TPatchPanel::Notes},
        {"memo field", u"Bemerkung"_s, u"Name"_s, &TPatchPanel::Notes, &TPatchPanel::Name},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FForm->SelectNode(PanelA());
        Settle();
        const std::string loaded = SiteJson();
        const QString value = PanelA()->*c.Value;
        const QString otherValue = PanelA()->*c.OtherValue;

        QWidget* other = FForm->Editor()->FieldOf(c.Other);
        other->setFocus();
        QTest::keyClicks(other, u"ab"_s);
        QWidget* field = FForm->Editor()->FieldOf(c.Field);
        field->setFocus();
        Settle();
        QTest::keyClicks(field, u"xy"_s);
        ASSERT_EQ(PanelA()->*c.Value, value + u"xy"_s);

        // The field's own typing first, one keystroke one effect.
        for (int i = 0; i < 5 && ownUndo(field); ++i) {
            press(field, QKeySequence::Undo);
            ASSERT_EQ(FForm->Editor()->FieldOf(c.Field), field) << "the editor stayed";
            EXPECT_EQ(PanelA()->*c.Value, textOf(field)) << "the model follows the field";
            EXPECT_EQ(PanelA()->*c.OtherValue, otherValue + u"ab"_s) << "no undo of the window";
        }
        ASSERT_EQ(textOf(field), value);
        EXPECT_EQ(PanelA()->*c.Value, value);

        // Then the window's last step, exactly one; the typing taken back left no step behind.
        press(field, QKeySequence::Undo);
        EXPECT_EQ(SiteJson(), loaded);
        EXPECT_FALSE(UndoAction()->isEnabled());
        QWidget* again = FForm->Editor()->FieldOf(c.Field);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(again->hasFocus()) << "the rebuilt field has the focus again";
        press(again, QKeySequence::Redo);
        EXPECT_EQ(PanelA()->*c.OtherValue, otherValue + u"ab"_s);
        EXPECT_EQ(PanelA()->*c.Value, value);
        EXPECT_FALSE(RedoAction()->isEnabled());

        // An edit ended by leaving the field is the window's step: one keystroke takes it back.
        field = FForm->Editor()->FieldOf(c.Field);
        field->setFocus();
        QTest::keyClicks(field, u"Q"_s);
        FForm->Editor()->FieldOf(c.Other)->setFocus();
        field->setFocus();
        Settle();
        EXPECT_FALSE(ownUndo(field)) << "the field gave its typing to the window";
        press(field, QKeySequence::Undo);
        EXPECT_EQ(PanelA()->*c.Value, value);
        EXPECT_EQ(PanelA()->*c.OtherValue, otherValue + u"ab"_s) << "one step only";
        press(FForm->Editor()->FieldOf(c.Field), QKeySequence::Undo);
        EXPECT_EQ(SiteJson(), loaded);
    }

    // Typing taken back completely in the field, then leaving it: no step, nothing modified.
    FForm->Actions().Find(u"save"_s)->trigger();
    ASSERT_FALSE(Nord()->Modified);
    auto* name = FForm->Editor()->FieldOf(u"Name"_s);
    name->setFocus();
    QTest::keyClicks(name, u"zz"_s);
    EXPECT_TRUE(Nord()->Modified);
    for (int i = 0; i < 5 && ownUndo(name); ++i)
        press(name, QKeySequence::Undo);
    FForm->Editor()->FieldOf(u"Bemerkung"_s)->setFocus();
    Settle();
    EXPECT_FALSE(Nord()->Modified);
    EXPECT_FALSE(FForm->windowTitle().endsWith(u'*'));
    EXPECT_FALSE(UndoAction()->isEnabled()) << "no empty step offered";
    EXPECT_EQ(UndoAction()->text(), u"&Rückgängig"_s);
}

} // namespace
