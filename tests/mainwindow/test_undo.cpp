// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo in the main window: one step per action, the node shown again, the modified
// mark at the saved state, the menu captions and what clears the history.
#include "devicefixture.h"
#include "../common/sitebuilder.h"

#include "mainwindow/nodeeditor.h"
#include "storage/jsonio.h"
#include "storage/undohistory.h"
#include "typeeditor/typesform.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>

#include <nlohmann/json.hpp>

#include <random>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Drives undo and redo through the real window: keystrokes and menu actions change the model, and
// the tests compare the whole site as JSON before and after each step. UndoTest works on one site
// with a shown panel; TypeEditorUndoTest, further down, works on two sites and checks which of
// them loses its steps when a device type changes. Undoing can rebuild the editor, so a field has
// to be looked up again after an undo of the window. Steps typed into one field merge until the
// field is left or EndMerge is called, which decides how many undos a test needs.
class UndoTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // A fatal assertion inside a called function leaves only that function. The wrapper passes
        // the failure on, so SetUp stops too.
        ASSERT_NO_FATAL_FAILURE(ShowWith(PanelA()));
    }
    QAction* UndoAction() const { return FForm->Actions().Find(u"undo"_s); }
    QAction* RedoAction() const { return FForm->Actions().Find(u"redo"_s); }
    // The comparison covers the complete serialised site, so a leftover change in a node the test
    // does not look at still shows up.
    std::string SiteJson() const { return ToJSON(*Nord()).dump(); }
    // Real key events are sent so that the editor's own handling of typing and focus runs; setting
    // the text or the model directly would skip it. The text lands behind the existing content: "
    // neu" turns "Patchfeld A" into "Patchfeld A neu". Events are processed after the focus change
    // so that a previous field has been left before typing starts.
    void TypeInto(const QString& caption, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(FForm->Editor()->FieldOf(caption));
        ASSERT_NE(edit, nullptr) << caption.toStdString();
        edit->setFocus();
        QApplication::processEvents();
        QTest::keyClicks(edit, text);
    }
    // Triggering a disabled action does nothing, so the state is asserted first; otherwise a
    // missing step would only show as a puzzling difference later. Settle lets the resulting
    // updates finish before the caller looks at the window.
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
    // The list is indexed below, so a shorter menu bar must end the test here.
    ASSERT_GE(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), u"&Datei"_s);
    EXPECT_EQ(menus[1]->text(), u"&Bearbeiten"_s);
    EXPECT_EQ(UndoAction()->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(RedoAction()->shortcut(), QKeySequence(QKeySequence::Redo));
    EXPECT_FALSE(UndoAction()->isEnabled());
    EXPECT_FALSE(RedoAction()->isEnabled());
    // With no step to take back the caption is the bare command, without a colon and a step name.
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
    // The site is unmodified again because its content equals the loaded state, even though an
    // edit and an undo have taken place.
    EXPECT_FALSE(Nord()->Modified);
    EXPECT_FALSE(Nord()->DisplayText().endsWith(u'*'));
    EXPECT_EQ(FForm->Current(), PanelA()) << "the changed node is shown again";
    EXPECT_EQ(FForm->Tree()->currentItem()->text(0), PanelA()->DisplayText());
    // The field is fetched anew, since the one typed into may have been replaced when the node was
    // shown again.
    EXPECT_EQ(qobject_cast<QLineEdit*>(FForm->Editor()->FieldOf(u"Name"_s))->text(),
              u"Patchfeld A"_s);
    EXPECT_EQ(RedoAction()->text(), u"&Wiederholen: Name ändern"_s);

    Redo();
    EXPECT_EQ(SiteJson(), edited);
    EXPECT_TRUE(Nord()->Modified);

    // Saved: undoing leaves the saved content, redoing returns to it.
    FForm->Actions().Find(u"save"_s)->trigger();
    // Saving moves the reference point to the edited state. From here on undo leaves it and redo
    // returns to it, the reverse of the situation before saving.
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
    // This makes three steps: "X" in the name, "ab" in the notes and "Y" in the name. The second
    // visit to the name field must not merge with the first, so the undo below yields "Patchfeld
    // AX" with the notes still in place.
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
    // StepName is the text expected behind the colon of the undo caption; Run performs the command
    // the way a user would.
    struct TCase {
        const char* Name;
        QString StepName;
        std::function<void()> Run;
    };
    const TCase cases[] = {
        {"auto-labelling", u"Automatisch beschriften"_s,
         [this] {
             // The answers are queued before the action runs, because the dialog is replaced by
             // the prompts object that reads them during the command.
             FPrompts.InputAnswers.push_back({u"A-"_s, u"1"_s, u"2"_s, u"ja"_s});
             RunAction("autoLabel");
         }},
        {"port cleared with its placement", u"Port leeren"_s,
         [this] {
             // Row 4 is the port with index 4, the same one whose plan column is checked after the
             // undo.
             Table()->setCurrentCell(4, 1);
             FPrompts.ConfirmAnswers = {true};
             RunAction("clearPort");
         }},
        {"paste of a block", u"Ports einfügen"_s,
         [this] {
             // The clipboard holds three rows of two cells separated by tabs, with the line ends a
             // spreadsheet uses. Pasting starts at row 1, column 1. The table needs the focus for
             // the key press to be taken as a paste.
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
        // A command that changed nothing would make the comparisons after undo and redo pass
        // without proving anything.
        ASSERT_NE(after, before);
        EXPECT_EQ(UndoAction()->text(), u"&Rückgängig: "_s + c.StepName);
        Undo();
        EXPECT_EQ(SiteJson(), before);
        EXPECT_EQ(FForm->Current(), PanelA());
        // The table must match the restored model: the plan cell is empty exactly when the port is
        // not placed. Checking only the JSON would miss a table that still shows the state after
        // the command.
        EXPECT_EQ(Cell(4, TPortTable::colPlan).isEmpty(), !PanelA()->Port(4)->IsPlaced())
            << "table refilled";
        Redo();
        EXPECT_EQ(SiteJson(), after);
        // The last undo puts the site back, so the next case starts from the same content.
        Undo();
    }
}

TEST_F(UndoTest, StructureCommandsAreUndone)
{
    const std::string before = SiteJson();
    FForm->SelectNode(R1());
    RunAction("addDevice");
    Settle();
    // The rack of the fixture has two devices, so the new one is the third.
    EXPECT_EQ(R1()->ChildCount(), 3);
    EXPECT_EQ(UndoAction()->text(), u"&Rückgängig: Patchpanel hinzufügen"_s);
    Undo();
    EXPECT_EQ(SiteJson(), before);
    EXPECT_EQ(R1()->ChildCount(), 2);

    FForm->SelectNode(Blank());
    RunAction("moveUp");
    Settle();
    // The move has to change something first, otherwise the undo below would have no step of its
    // own to take back.
    ASSERT_NE(SiteJson(), before);
    EXPECT_EQ(UndoAction()->text(), u"&Rückgängig: Nach oben verschieben"_s);
    Undo();
    EXPECT_EQ(SiteJson(), before);
    // The node shown after the undo is identified by its name, so the check holds even if the undo
    // has put a new object in its place.
    EXPECT_EQ(FForm->Current()->Name, u"Blende"_s);
}

TEST_F(UndoTest, NewEditAfterUndoDropsTheRedoSteps)
{
    TypeInto(u"Name"_s, u"1"_s);
    Undo();
    ASSERT_TRUE(RedoAction()->isEnabled());
    TypeInto(u"Name"_s, u"2"_s);
    // The redo step with "1" belongs to a state that the new typing has replaced, so it must
    // vanish together with its caption.
    EXPECT_FALSE(RedoAction()->isEnabled());
    EXPECT_EQ(RedoAction()->text(), u"&Wiederholen"_s);
    Undo();
    EXPECT_EQ(PanelA()->Name, u"Patchfeld A"_s);
    // One undo reaches the start: "1" was taken back and dropped, so only "2" was left in the
    // history.
    EXPECT_FALSE(UndoAction()->isEnabled());
}

TEST_F(UndoTest, DeletingTheSiteClearsTheHistory)
{
    TypeInto(u"Name"_s, u"1"_s);
    ASSERT_TRUE(UndoAction()->isEnabled());
    FForm->SelectNode(Nord());
    // The site has unsaved typing when it is deleted. Three confirmations are queued so that
    // questions asked along the way are answered with yes.
    FPrompts.ConfirmAnswers = {true, true, true};
    RunAction("delete");
    Settle();
    EXPECT_EQ(FForm->Workspace().Root()->ChildCount(), 0);
    EXPECT_FALSE(UndoAction()->isEnabled());
}

TEST_F(UndoTest, HistoryStaysWithinItsMemoryBound)
{
    // The number of steps stays at its usual maximum while the memory limit is lowered to 65536
    // bytes, so that the memory limit is what removes steps here.
    FForm->History().SetLimits(TUndoHistory::kMaxStepsPerSite, 64 * 1024);
    // A fixed seed gives the same text on every run. Random letters also resist compression: one
    // of 26 letters carries about 4.7 bits, so 20000 of them need at least some 11700 bytes, and
    // twenty such texts kept separately far exceed 64 KiB.
    std::mt19937 rng(3);
    QString noise;
    for (int i = 0; i < 20000; ++i)
        noise += QChar(u'a' + static_cast<char16_t>(rng() % 26));
    for (int i = 0; i < 20; ++i) {
        FForm->SelectNode(PanelA());
        auto* notes = qobject_cast<QPlainTextEdit*>(FForm->Editor()->FieldOf(u"Bemerkung"_s));
        ASSERT_NE(notes, nullptr);
        // Each round moves the first i characters to the end, so the text differs from the
        // previous round and a new step arises. Round 0 gives the text unchanged, round 1 starts
        // with its second letter.
        notes->setPlainText(noise.mid(i) + noise.left(i));
        // Without this, edits of the same field could merge into one step and the limit would
        // hardly be tested.
        FForm->History().EndMerge();
        EXPECT_LE(FForm->History().Bytes(), 64 * 1024);
    }
    const int steps = FForm->History().StepCount(Nord()->Id);
    // Both ends matter: old steps must have been dropped, but the limit must not empty the history
    // altogether.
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
    // Keyboard focus is only reported in an active window, and the test checks hasFocus later on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    // The key is taken from the platform's first binding for the standard command, so the test
    // does not depend on a fixed combination for redo.
    const auto press = [](QWidget* w, QKeySequence::StandardKey k) {
        const QKeyCombination c = QKeySequence(k)[0];
        QTest::keyClick(w, c.key(), c.keyboardModifiers());
        Settle();
    };
    // Both helpers accept one-line and memo fields; a widget of another class would end in a null
    // pointer, so they are for these two kinds only.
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
        // Pointers to members let one test body read the name in one case and the notes in the
        // other, with the roles of the two fields swapped.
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

        // "ab" in the other field becomes the window's earlier step as soon as the focus moves on.
        // It is the marker for the rest of the case: if it disappears too early, the window has
        // acted on a keystroke meant for the field.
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
            // The limit of five keeps the loop finite if the field's own undo never runs out; two
            // typed letters need two presses at most.
            press(field, QKeySequence::Undo);
            // A step taken back by the window would rebuild the editor and leave this pointer
            // dangling, so the test stops before using it again.
            ASSERT_EQ(FForm->Editor()->FieldOf(c.Field), field) << "the editor stayed";
            EXPECT_EQ(PanelA()->*c.Value, textOf(field)) << "the model follows the field";
            EXPECT_EQ(PanelA()->*c.OtherValue, otherValue + u"ab"_s) << "no undo of the window";
        }
        ASSERT_EQ(textOf(field), value);
        EXPECT_EQ(PanelA()->*c.Value, value);

        // Then the window's last step, exactly one; the typing taken back left no step behind.
        press(field, QKeySequence::Undo);
        // A single press removes "ab" and reaches the loaded state, with nothing left to undo. If
        // "xy" had left a step, that one would have come first.
        EXPECT_EQ(SiteJson(), loaded);
        EXPECT_FALSE(UndoAction()->isEnabled());
        // The undo has rebuilt the editor, so the old field pointer must not be used from here on.
        QWidget* again = FForm->Editor()->FieldOf(c.Field);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(again->hasFocus()) << "the rebuilt field has the focus again";
        // Redo brings back "ab" only; "xy" was undone inside the field and is not a step of the
        // window.
        press(again, QKeySequence::Redo);
        EXPECT_EQ(PanelA()->*c.OtherValue, otherValue + u"ab"_s);
        EXPECT_EQ(PanelA()->*c.Value, value);
        EXPECT_FALSE(RedoAction()->isEnabled());

        // An edit ended by leaving the field is the window's step: one keystroke takes it back.
        field = FForm->Editor()->FieldOf(c.Field);
        field->setFocus();
        QTest::keyClicks(field, u"Q"_s);
        // Moving the focus away and back closes the edit with "Q". On return the field has no undo
        // of its own, so the next press goes to the window.
        FForm->Editor()->FieldOf(c.Other)->setFocus();
        field->setFocus();
        Settle();
        EXPECT_FALSE(ownUndo(field)) << "the field gave its typing to the window";
        press(field, QKeySequence::Undo);
        EXPECT_EQ(PanelA()->*c.Value, value);
        EXPECT_EQ(PanelA()->*c.OtherValue, otherValue + u"ab"_s) << "one step only";
        // The field is looked up once more because the previous press was an undo of the window.
        // This second one removes "ab" and leaves the site as loaded for the next case.
        press(FForm->Editor()->FieldOf(c.Field), QKeySequence::Undo);
        EXPECT_EQ(SiteJson(), loaded);
    }

    // Typing taken back completely in the field, then leaving it: no step, nothing modified.
    FForm->Actions().Find(u"save"_s)->trigger();
    // From here the saved content is the reference, so the typing below is the only thing that can
    // make the site modified.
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

// Two saved sites, "Nord" with the panel "PP-N" of type "PP 24" and "Süd" with the switch
// "SW-S" of type "SW 8", and one step taken in each; "Gerätetypen…" runs the real editor,
// changed by the test and closed, in place of the modal window. (DeviceTest only for its
// helpers: its site is not written.)
class TypeEditorUndoTest : public DeviceTest {
protected:
    // The order is essential: the types must be in the library before they are applied to the
    // devices, the files must be written before the library is emptied, and the window starts
    // last. Two types in the library afterwards can then only have come from the files.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The library takes over the new type, so only its id is handed back and the type is
        // looked up by it later.
        const auto addType = [](const QString& name, TPanelKind kind, int ports) {
            auto t = std::make_unique<TDeviceType>();
            t->Name = name;
            t->Kind = kind;
            t->PortCount = ports;
            return TypeLibrary().Add(std::move(t))->Id;
        };
        const QString pp = addType(u"PP 24"_s, pkCopper, 24), sw = addType(u"SW 8"_s, pkSwitch, 8);
        QDir().mkpath(DefaultFolder());
        for (const auto& [site, device, type] :
             {std::tuple(u"Nord"_s, u"PP-N"_s, pp), std::tuple(u"Süd"_s, u"SW-S"_s, sw)}) {
            // A fresh fixture per round gives each file a separate site with one rack and one
            // device.
            TSiteFixture f;
            f.Site->Name = site;
            TPatchPanel* d = AddPanel(f.Rack, device, 1, 0);
            d->ApplyType(TypeLibrary().Find(type));
            TWorkspace::WriteSiteFile(f.Site, QDir(DefaultFolder()).filePath(site + u".lvsite"_s));
        }
        TypeLibrary().Clear(); // the sites bring their types along
        Start();
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        ASSERT_EQ(FForm->Workspace().Root()->ChildCount(), 2);
        ASSERT_EQ(TypeLibrary().Count(), 2);
        // Nord() and Sued() go by position, so the order after loading is checked before they are
        // relied on.
        ASSERT_EQ(Nord()->Name, u"Nord"_s);
        // The names become "PP-Nx" and "SW-Sx" in the window while the files keep "PP-N" and
        // "SW-S". Nord's step is taken first, so Süd's is the newest and is undone first.
        TypeName(NordDevice(), u"x"_s);
        TypeName(SuedDevice(), u"x"_s);
        ASSERT_EQ(FForm->History().StepCount(Nord()->Id), 1);
        ASSERT_EQ(FForm->History().StepCount(Sued()->Id), 1);
    }
    TSite* Sued() const { return Site(1); }
    static TPatchPanel* DeviceOf(TSite* s)
    {
        // The path follows the first child through building, floor, room and rack to the device.
        // It is walked anew on each call, so it also finds a device that an undo has replaced.
        return static_cast<TPatchPanel*>(s->Child(0)->Child(0)->Child(0)->Child(0)->Child(0));
    }
    TPatchPanel* NordDevice() const { return DeviceOf(Nord()); }
    TPatchPanel* SuedDevice() const { return DeviceOf(Sued()); }
    // One step: Text typed at the end of D's name.
    void TypeName(TPatchPanel* d, const QString& text)
    {
        FForm->SelectNode(d);
        auto* edit = qobject_cast<QLineEdit*>(FForm->Editor()->FieldOf(u"Name"_s));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QApplication::processEvents();
        QTest::keyClicks(edit, text);
        // Closes the step at once, so the step count is exact and later typing into the same name
        // starts a new one.
        FForm->History().EndMerge();
    }
    // Returns null if no type has the name. The library keeps ownership, so the pointer must not
    // be used after the type is deleted.
    static TDeviceType* TypeNamed(const QString& name)
    {
        for (const TDeviceTypePtr& t : TypeLibrary().Items())
            if (t->Name == name)
                return t.get();
        return nullptr;
    }
    // Opens "Gerätetypen…" with Edit applied to the editor before it closes.
    void EditTypes(const std::function<void(TTypesForm&)>& edit)
    {
        // The form keeps this function after EditTypes has returned, so the edit is captured by
        // copy. CloseQuery runs before the result is read, as closing the window would do, and
        // must agree.
        FForm->SetTypeEditor([this, edit](TWorkspace& ws) {
            TTypesForm f(ws, FPrompts);
            edit(f);
            EXPECT_TRUE(f.CloseQuery());
            return f.Result();
        });
        RunAction("deviceTypes");
        Settle();
    }
    void Show(const TDeviceType* t, TTypesForm& f)
    {
        // The row is found by its display text, which need not be unique; the assertion below
        // makes sure that the editor really holds the wanted type.
        for (int i = 0; i < f.List()->count(); ++i)
            if (f.List()->item(i)->text() == t->DisplayText())
                f.List()->setCurrentRow(i);
        ASSERT_EQ(f.Current(), t);
    }
    QAction* UndoAction() const { return FForm->Actions().Find(u"undo"_s); }
};

TEST_F(TypeEditorUndoTest, AnUnusedOrRenamedTypeKeepsEverySitesSteps)
{
    EditTypes([](TTypesForm& f) {
        f.NewClick();
        f.NameEdit()->setText(u"Neu, nirgends verwendet"_s);
        f.PortsSpin()->setValue(48);
    });
    EXPECT_EQ(TypeLibrary().Count(), 3);
    // A type that no device uses does not touch the content of a site, so neither history may
    // shrink.
    EXPECT_EQ(FForm->History().StepCount(Nord()->Id), 1);
    EXPECT_EQ(FForm->History().StepCount(Sued()->Id), 1);
    EXPECT_TRUE(UndoAction()->isEnabled());

    // A new name leaves the devices as they are: their steps stay, but the type's new name is
    // not in the file yet, so taking the step back leaves the site modified.
    EditTypes([this](TTypesForm& f) {
        Show(TypeNamed(u"PP 24"_s), f);
        f.NameEdit()->setText(u"PP 24 neu"_s);
    });
    EXPECT_EQ(FForm->History().StepCount(Nord()->Id), 1);
    EXPECT_EQ(FForm->History().StepCount(Sued()->Id), 1);
    UndoAction()->trigger(); // Süd's name
    Settle();
    EXPECT_EQ(SuedDevice()->Name, u"SW-S"_s);
    EXPECT_FALSE(Sued()->Modified) << "back at the saved content";
    UndoAction()->trigger(); // Nord's name
    Settle();
    EXPECT_EQ(NordDevice()->Name, u"PP-N"_s);
    EXPECT_TRUE(Nord()->Modified) << "the renamed type is not saved with the site yet";
    // After the undo the device must still find its type under the new name, so the step has not
    // brought the old type back.
    EXPECT_EQ(NordDevice()->DeviceType(), TypeNamed(u"PP 24 neu"_s));
}

TEST_F(TypeEditorUndoTest, ChangingAUsedTypeClearsOnlyItsSitesSteps)
{
    EditTypes([this](TTypesForm& f) {
        Show(TypeNamed(u"PP 24"_s), f);
        f.PortsSpin()->setValue(48);
    });
    // The device follows its type from 24 to 48 ports. Nord's steps are cleared with that, while
    // Süd uses another type and keeps its step.
    EXPECT_EQ(NordDevice()->PortCount(), 48);
    EXPECT_EQ(FForm->History().StepCount(Nord()->Id), 0);
    EXPECT_EQ(FForm->History().StepCount(Sued()->Id), 1);
    ASSERT_TRUE(UndoAction()->isEnabled());
    // Nord's step is gone, so the command now offers Süd's. Its undo must leave Nord alone: the
    // "x" typed there stays in the name and the 48 ports remain.
    EXPECT_EQ(UndoAction()->text(), u"&Rückgängig: Name ändern"_s);
    UndoAction()->trigger();
    Settle();
    EXPECT_EQ(SuedDevice()->Name, u"SW-S"_s);
    EXPECT_EQ(NordDevice()->Name, u"PP-Nx"_s);
    EXPECT_EQ(NordDevice()->PortCount(), 48);
    EXPECT_FALSE(UndoAction()->isEnabled());

    // Deleting the type Süd uses takes the type off its device: Süd's steps go, Nord's new ones
    // stay.
    TypeName(NordDevice(), u"y"_s);
    // Süd is typed into last, so its step would be the next to undo. Since deleting its type
    // removes that step, the following undo has to pass over it and take back Nord's "y".
    TypeName(SuedDevice(), u"z"_s);
    FPrompts.ConfirmAnswers = {true};
    EditTypes([this](TTypesForm& f) {
        Show(TypeNamed(u"SW 8"_s), f);
        f.DeleteClick();
    });
    EXPECT_TRUE(SuedDevice()->TypeId.isEmpty());
    EXPECT_EQ(FForm->History().StepCount(Sued()->Id), 0);
    EXPECT_EQ(FForm->History().StepCount(Nord()->Id), 1);
    UndoAction()->trigger();
    Settle();
    EXPECT_EQ(NordDevice()->Name, u"PP-Nx"_s);
    // The "z" stays because the step that could have removed it was cleared, so only Nord's device
    // has changed back.
    EXPECT_EQ(SuedDevice()->Name, u"SW-Sz"_s);
}

} // namespace
