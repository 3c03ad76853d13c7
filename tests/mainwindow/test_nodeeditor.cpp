// SPDX-License-Identifier: GPL-3.0-or-later
// The node editor: its rows per kind, storing into the model, the questions before ports go,
// the device type choice and the refresh after the device type editor.
#include "fixture.h"

#include "mainwindow/actions.h"
#include "mainwindow/binder.h"
#include "mainwindow/nodeeditor.h"
#include "storage/typelibraryfile.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A saved site "Nord" with building, floor, room, a 42-unit rack "R1" holding a 24-port copper
// panel "P1" (port 3 in use) and an unused 24-port panel "P2", and two device types.
class NodeEditorTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TSite s;
        s.Name = u"Nord"_s;
        auto* floor = AddNode<TFloor>(AddNode<TBuilding>(&s, u"Haus"_s), u"EG"_s);
        auto* rack = AddNode<TRack>(AddNode<TRoom>(floor, u"Technik"_s), u"R1"_s);
        AddPanel(rack, u"P1"_s, 1, 24)->Port(2)->Target = u"Büro 1"_s;
        AddPanel(rack, u"P2"_s, 2, 24);
        SaveSite(s, DefaultFolder());

        TypeLibrary().Clear();
        WriteTypes();
        Start();
        ASSERT_TRUE(FPrompts.Calls.empty());
        ASSERT_EQ(TypeLibrary().Count(), 2);
    }

    // "LWL 12" (fibre, 12 ports) and "Bügel" (cable management), written as the folder's library.
    void WriteTypes()
    {
        auto fiber = std::make_unique<TDeviceType>();
        fiber->Name = u"LWL 12"_s;
        fiber->Kind = pkFiber;
        fiber->PortCount = 12;
        fiber->HeightHE = 2;
        TypeLibrary().Add(std::move(fiber));
        auto bar = std::make_unique<TDeviceType>();
        bar->Name = u"Bügel"_s;
        bar->Kind = pkCableMgmt;
        bar->PortCount = 0;
        TypeLibrary().Add(std::move(bar));
        TypeLibrary().Sort();
        SaveToFile(TypeLibrary(), QDir(DefaultFolder()).filePath(u"Gerätetypen.lvtypes"_s));
        TypeLibrary().Clear();
    }

    TSite* Nord() const { return Site(0); }
    TRack* R1() const
    {
        return static_cast<TRack*>(Nord()->Child(0)->Child(0)->Child(0)->Child(0));
    }
    TPatchPanel* P1() const { return static_cast<TPatchPanel*>(R1()->Child(0)); }
    TPatchPanel* P2() const { return static_cast<TPatchPanel*>(R1()->Child(1)); }
    TDeviceType* TypeNamed(const QString& name) const
    {
        for (const auto& t : TypeLibrary().Items())
            if (t->Name == name)
                return t.get();
        return nullptr;
    }

    template <class T> T* Field(const QString& caption) const
    {
        auto* w = qobject_cast<T*>(FForm->Editor()->FieldOf(caption));
        EXPECT_NE(w, nullptr) << caption.toStdString();
        return w;
    }
    // Types Text into the field as a user would, key by key.
    static void TypeInto(QWidget* field, const QString& text)
    {
        for (QChar ch : text) {
            // QTest only knows ASCII keys; an umlaut arrives as text, as from a German keyboard.
            QKeyEvent press(QEvent::KeyPress, ch.unicode() < 128 ? ch.toUpper().unicode() : 0,
                            Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &press);
            QApplication::sendEvent(field, &release);
        }
    }
    // Enters a number into a number box and finishes the entry with Enter.
    static void EnterNumber(QSpinBox* box, int value)
    {
        box->selectAll();
        QTest::keyClicks(box, QString::number(value));
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Runs the queued calls (the re-show after a device type choice).
    static void Settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(NodeEditorTest, RowsOfEveryKindWithTheirControlsHeightsAndWidths)
{
    struct Row {
        const char* Caption;
        const char* Control; // class name of the field
        int Height;
        int Width;
    };
    struct Case {
        std::function<TDocNode*()> Node;
        std::vector<Row> Rows;
    };
    const Case cases[] = {
        {[this] { return Nord(); },
         {{"Name", "QLineEdit", 30, 460},
          {"Kürzel", "QLineEdit", 30, 460},
          {"Adresse", "QLineEdit", 30, 460},
          {"Ansprechpartner", "QLineEdit", 30, 460},
          {"Bemerkung", "QPlainTextEdit", 58, 460}}},
        {[this] { return Nord()->Child(0); },
         {{"Name", "QLineEdit", 30, 460},
          {"Adresse", "QLineEdit", 30, 460},
          {"Bemerkung", "QPlainTextEdit", 58, 460}}},
        {[this] { return Nord()->Child(0)->Child(0); },
         {{"Name", "QLineEdit", 30, 460},
          {"Kürzel / Ebene", "QLineEdit", 30, 460},
          {"Bemerkung", "QPlainTextEdit", 40, 460}}},
        {[this] { return Nord()->Child(0)->Child(0)->Child(0); },
         {{"Name", "QLineEdit", 30, 460},
          {"Raumnummer", "QLineEdit", 30, 460},
          {"Bemerkung", "QPlainTextEdit", 58, 460}}},
        {[this] { return R1(); },
         {{"Name", "QLineEdit", 30, 460},
          {"Breite", "QComboBox", 30, 260},
          {"Höhe (HE)", "QSpinBox", 30, 130},
          {"Hersteller / Typ", "QLineEdit", 30, 460},
          {"Standort im Raum", "QLineEdit", 30, 460},
          {"Bemerkung", "QPlainTextEdit", 58, 460}}},
        {[this] { return P1(); },
         {{"Name", "QLineEdit", 30, 460},
          {"Gerätetyp", "QComboBox", 30, 360},
          {"Geräteart", "QComboBox", 30, 260},
          {"Breite", "QComboBox", 30, 260},
          {"Position (unterste HE)", "QSpinBox", 30, 130},
          {"Höhe (HE)", "QSpinBox", 30, 130},
          {"Anzahl Ports", "QSpinBox", 30, 130},
          {"Bemerkung", "QPlainTextEdit", 40, 460}}},
    };
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    for (const Case& c : cases) {
        TDocNode* node = c.Node();
        Form().SelectNode(node);
        QCoreApplication::processEvents(); // lay out the new rows
        int height = 0;
        for (const Row& r : c.Rows) {
            const QString caption = QString::fromUtf8(r.Caption);
            QWidget* field = Form().Editor()->FieldOf(caption);
            ASSERT_NE(field, nullptr) << node->Name.toStdString() << " " << r.Caption;
            EXPECT_STREQ(field->metaObject()->className(), r.Control) << r.Caption;
            EXPECT_EQ(field->width(), r.Width) << r.Caption;
            EXPECT_EQ(field->parentWidget()->height(), r.Height) << r.Caption;
            // The caption is announced for the field and takes the focus to it.
            auto* label = field->parentWidget()->findChild<QLabel*>();
            EXPECT_EQ(label->buddy(), field) << r.Caption;
            EXPECT_EQ(label->width(), 170) << r.Caption;
            QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(field);
            ASSERT_NE(acc, nullptr);
            const auto labels = acc->relations(QAccessible::Label);
            ASSERT_EQ(labels.size(), 1) << r.Caption;
            EXPECT_EQ(labels[0].first->text(QAccessible::Name), caption) << r.Caption;
            if (!qobject_cast<QComboBox*>(field)) { // a choice box announces its entry as name
                EXPECT_EQ(acc->text(QAccessible::Name), caption) << r.Caption;
            }
            height += r.Height + 4;
        }
        EXPECT_EQ(Form().Editor()->height(), height) << node->Name.toStdString();
    }
    Form().ShowNode(nullptr);
    EXPECT_EQ(Form().Editor()->height(), 0);
}

TEST_F(NodeEditorTest, TypingANameUpdatesTreeTitleMarkAndStatusWithEveryKey)
{
    Form().SelectNode(Nord());
    EXPECT_FALSE(Nord()->Modified);
    auto* name = Field<QLineEdit>(u"Name"_s);
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    QStringList trees;
    for (QChar ch : u"Süd"_s) {
        TypeInto(name, QString(ch));
        trees.append(CurrentItemText());
    }
    EXPECT_EQ(trees, (QStringList{u"S *"_s, u"Sü *"_s, u"Süd *"_s}));
    EXPECT_EQ(Nord()->Name, u"Süd"_s);
    EXPECT_TRUE(Nord()->Modified);
    EXPECT_EQ(Form().EditorTitle()->text(), u"Standort: Süd"_s);
    EXPECT_TRUE(Form().StatusLabel()->text().endsWith(u"1 mit ungespeicherten Änderungen"_s));
    EXPECT_TRUE(Form().windowTitle().endsWith(u" *"_s));

    // A memo stores its whole text, lines joined by line breaks.
    auto* notes = Field<QPlainTextEdit>(u"Bemerkung"_s);
    TypeInto(notes, u"a"_s);
    QTest::keyClick(notes, Qt::Key_Return);
    TypeInto(notes, u"b"_s);
    EXPECT_EQ(Nord()->Notes, u"a\nb"_s);
}

TEST_F(NodeEditorTest, EveryFieldOfARackAndADeviceReachesTheModel)
{
    Form().SelectNode(R1());
    Field<QComboBox>(u"Breite"_s)->setCurrentIndex(1);
    EXPECT_EQ(R1()->Width, rw10);
    EnterNumber(Field<QSpinBox>(u"Höhe (HE)"_s), 24);
    EXPECT_EQ(R1()->HeightHE, 24);
    TypeInto(Field<QLineEdit>(u"Hersteller / Typ"_s), u"Rittal"_s);
    TypeInto(Field<QLineEdit>(u"Standort im Raum"_s), u"Reihe 2"_s);
    EXPECT_EQ(R1()->Manufacturer, u"Rittal"_s);
    EXPECT_EQ(R1()->Location, u"Reihe 2"_s);

    Form().SelectNode(P2());
    Field<QComboBox>(u"Geräteart"_s)->setCurrentIndex(2);
    EXPECT_EQ(P2()->Kind, pkSwitch);
    EXPECT_EQ(Form().EditorTitle()->text(), P2()->TypeCaption() + u": P2"_s);
    Field<QComboBox>(u"Breite"_s)->setCurrentIndex(1);
    EXPECT_EQ(P2()->Width, rw10);
    EnterNumber(Field<QSpinBox>(u"Position (unterste HE)"_s), 20);
    EXPECT_EQ(P2()->PosHE, 20);
    EnterNumber(Field<QSpinBox>(u"Höhe (HE)"_s), 3);
    EXPECT_EQ(P2()->HeightHE, 3);
    EXPECT_TRUE(Nord()->Modified);
}

TEST_F(NodeEditorTest, NumberBoxesKeepToTheirLimitsAndShowAStoredPositionLimited)
{
    P2()->PosHE = 50; // beyond the 42-unit rack, as a file may hold it
    Form().SelectNode(P2());
    auto* pos = Field<QSpinBox>(u"Position (unterste HE)"_s);
    EXPECT_EQ(pos->minimum(), 1);
    EXPECT_EQ(pos->maximum(), 42);
    EXPECT_EQ(pos->value(), 42);
    EXPECT_EQ(P2()->PosHE, 50); // shown limited, stored as it was
    EXPECT_FALSE(Nord()->Modified);
    EnterNumber(pos, 99); // the second 9 would leave the limits and is refused
    EXPECT_EQ(P2()->PosHE, 9);

    struct Limit {
        const char* Caption;
        int Min;
        int Max;
    };
    for (const Limit& l : {Limit{"Höhe (HE)", 1, 10}, Limit{"Anzahl Ports", 0, 96}}) {
        auto* box = Field<QSpinBox>(QString::fromUtf8(l.Caption));
        EXPECT_EQ(box->minimum(), l.Min) << l.Caption;
        EXPECT_EQ(box->maximum(), l.Max) << l.Caption;
    }
    Form().SelectNode(R1());
    EXPECT_EQ(Field<QSpinBox>(u"Höhe (HE)"_s)->maximum(), 60);

    // A device without a rack may sit anywhere up to 60.
    auto loose = std::make_unique<TPatchPanel>();
    TPatchPanel* device = loose.get();
    Nord()->Child(0)->Child(0)->Child(0)->AddChild(std::move(loose)); // into the room
    Form().ShowNode(device);
    EXPECT_EQ(Field<QSpinBox>(u"Position (unterste HE)"_s)->maximum(), 60);
}

TEST_F(NodeEditorTest, PortCountQuestions)
{
    struct Case {
        const char* Name;
        bool Used; // a port of the device is in use
        int From, To;
        bool Answer; // to the question, when there is one
        const char* Question;
        int Ports; // afterwards
    };
    const Case cases[] = {
        {"reduce, used, yes", true, 24, 20, true, "Ports 21 bis 24 werden entfernt. Fortfahren?",
         20},
        {"reduce, used, no", true, 24, 20, false, "Ports 21 bis 24 werden entfernt. Fortfahren?",
         24},
        {"reduce, unused", false, 24, 20, true, "", 20},
        {"increase, used", true, 24, 30, true, "", 30},
    };
    for (const Case& c : cases) {
        TPatchPanel* p = c.Used ? P1() : P2();
        p->SetPortCount(c.From);
        Form().SelectNode(p);
        FPrompts.ClearCalls();
        FPrompts.ConfirmAnswers = {c.Answer};
        auto* box = Field<QSpinBox>(u"Anzahl Ports"_s);
        EnterNumber(box, c.To);
        const QStringList asked = FPrompts.Texts(TPromptCall::Confirm);
        if (*c.Question)
            EXPECT_EQ(asked, QStringList{QString::fromUtf8(c.Question)}) << c.Name;
        else
            EXPECT_TRUE(asked.isEmpty()) << c.Name;
        FPrompts.ConfirmAnswers.clear();
        EXPECT_EQ(p->PortCount(), c.Ports) << c.Name;
        // After a decline the box shows the stored count again.
        EXPECT_EQ(box->value(), c.Ports) << c.Name;
    }
}

TEST_F(NodeEditorTest, DeviceTypeChoiceAsksBeforeUsedPortsGoAndReshowsTheDevice)
{
    Form().SelectNode(P1());
    auto* types = Field<QComboBox>(u"Gerätetyp"_s);
    ASSERT_EQ(types->count(), 3);
    EXPECT_EQ(types->itemText(0), u"(kein Gerätetyp)"_s);
    EXPECT_EQ(types->itemText(1), TypeNamed(u"Bügel"_s)->DisplayText());
    EXPECT_EQ(types->currentIndex(), 0);
    const int fiber = types->findText(TypeNamed(u"LWL 12"_s)->DisplayText());

    // Declined: nothing changes, and the re-show puts the choice back.
    FPrompts.ConfirmAnswers = {false};
    types->setCurrentIndex(fiber);
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm),
              QStringList{u"Der Typ hat 12 Ports, das Gerät hat 24. Ports 13 bis 24 werden "
                          u"entfernt. Fortfahren?"_s});
    Settle();
    EXPECT_TRUE(P1()->TypeId.isEmpty());
    EXPECT_EQ(P1()->PortCount(), 24);
    EXPECT_FALSE(Nord()->Modified);
    EXPECT_EQ(Field<QComboBox>(u"Gerätetyp"_s)->currentIndex(), 0);

    // Accepted: the device takes the type, and every row shows what it brought.
    FPrompts.ClearCalls();
    FPrompts.ConfirmAnswers = {true};
    Field<QComboBox>(u"Gerätetyp"_s)->setCurrentIndex(fiber);
    Settle();
    EXPECT_EQ(P1()->TypeId, TypeNamed(u"LWL 12"_s)->Id);
    EXPECT_EQ(P1()->Kind, pkFiber);
    EXPECT_EQ(P1()->PortCount(), 12);
    EXPECT_EQ(P1()->HeightHE, 2);
    EXPECT_EQ(Field<QComboBox>(u"Gerätetyp"_s)->currentIndex(), fiber);
    EXPECT_EQ(Field<QComboBox>(u"Geräteart"_s)->currentIndex(), static_cast<int>(pkFiber));
    EXPECT_EQ(Field<QSpinBox>(u"Anzahl Ports"_s)->value(), 12);
    EXPECT_EQ(Field<QSpinBox>(u"Höhe (HE)"_s)->value(), 2);
    EXPECT_TRUE(Nord()->Modified);

    // "(kein Gerätetyp)" detaches without a question and keeps everything else.
    FPrompts.ClearCalls();
    Field<QComboBox>(u"Gerätetyp"_s)->setCurrentIndex(0);
    Settle();
    EXPECT_TRUE(FPrompts.Calls.empty());
    EXPECT_TRUE(P1()->TypeId.isEmpty());
    EXPECT_EQ(P1()->Kind, pkFiber);
    EXPECT_EQ(P1()->PortCount(), 12);
    EXPECT_EQ(P1()->HeightHE, 2);
}

TEST_F(NodeEditorTest, CableManagementTypeNeverAsksAndLeavesNoPorts)
{
    Form().SelectNode(P1());
    auto* types = Field<QComboBox>(u"Gerätetyp"_s);
    types->setCurrentIndex(types->findText(TypeNamed(u"Bügel"_s)->DisplayText()));
    Settle();
    EXPECT_TRUE(FPrompts.Calls.empty());
    EXPECT_EQ(P1()->Kind, pkCableMgmt);
    EXPECT_EQ(P1()->PortCount(), 0);
}

TEST_F(NodeEditorTest, TheReshowIsDroppedWhenTheDeviceIsNoLongerShown)
{
    Form().SelectNode(P2());
    auto* types = Field<QComboBox>(u"Gerätetyp"_s);
    types->setCurrentIndex(types->findText(TypeNamed(u"LWL 12"_s)->DisplayText()));
    Form().SelectNode(P1()); // before the queued re-show runs
    Settle();
    EXPECT_EQ(Form().Current(), P1());
    EXPECT_EQ(Field<QLineEdit>(u"Name"_s)->text(), u"P1"_s);
}

TEST_F(NodeEditorTest, RemovedRowsNeverWriteIntoANode)
{
    Form().SelectNode(P2());
    QPointer<QLineEdit> oldName = Field<QLineEdit>(u"Name"_s);
    QPointer<QSpinBox> oldPorts = Field<QSpinBox>(u"Anzahl Ports"_s);
    Form().SelectNode(R1());
    // The old controls still exist until the event loop frees them; a late signal of theirs
    // must not reach the device.
    ASSERT_FALSE(oldName.isNull());
    oldName->setText(u"zu spät"_s);
    Q_EMIT oldPorts->valueChanged(3);
    EXPECT_EQ(P2()->Name, u"P2"_s);
    EXPECT_EQ(P2()->PortCount(), 24);
    EXPECT_FALSE(Nord()->Modified);

    // Deleting the device while its rows wait to be freed is safe as well.
    Form().SelectNode(P2());
    oldName = Field<QLineEdit>(u"Name"_s);
    FPrompts.ConfirmAnswers = {true};
    Click(u"Löschen"_s);
    oldName->setText(u"nach dem Löschen"_s);
    Settle();
    EXPECT_TRUE(oldName.isNull());
    EXPECT_EQ(R1()->ChildCount(), 1);
}

TEST_F(NodeEditorTest, BinderReportsEachKindOfControl)
{
    QWidget host;
    auto* edit = new QLineEdit(u"abc"_s, &host);
    auto* memo = new QPlainTextEdit(u"x\ny"_s, &host);
    auto* combo = new QComboBox(&host);
    combo->addItems({u"a"_s, u"b"_s});
    combo->setCurrentIndex(1);
    auto* spin = new QSpinBox(&host);
    spin->setValue(7);
    QStringList texts;
    std::vector<int> ints;
    auto* binder = new TBinder(edit);
    binder->OnText = [&texts](const QString& s) { texts.append(s); };
    binder->OnInt = [&ints](int i) { ints.push_back(i); };
    binder->TextChanged(edit);
    binder->TextChanged(memo);
    binder->ComboChanged(combo);
    binder->SpinChanged(spin);
    combo->setCurrentIndex(-1);
    binder->ComboChanged(combo);
    EXPECT_EQ(texts, (QStringList{u"abc"_s, u"x\ny"_s}));
    EXPECT_EQ(ints, (std::vector<int>{1, 7, -1}));
    binder->Detach();
    binder->TextChanged(edit);
    binder->SpinChanged(spin);
    EXPECT_EQ(texts.size(), 2);
    EXPECT_EQ(ints.size(), 3u);
}

TEST_F(NodeEditorTest, DeviceTypeEditorRefreshesAfterItHasReturned)
{
    Form().SelectNode(P1());
    // Unchanged: the device is shown again, which reloads the type list.
    Form().SetTypeEditor([](TWorkspace&) {
        auto t = std::make_unique<TDeviceType>();
        t->Name = u"Neu"_s;
        TypeLibrary().Add(std::move(t));
        return TTypeEditResult{};
    });
    // From the device's own row: the button that triggers it is rebuilt by the refresh.
    auto* button =
        Form().Editor()->FieldOf(u"Gerätetyp"_s)->parentWidget()->findChild<QAbstractButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), u"Gerätetypen…"_s);
    EXPECT_EQ(button->width(), 128);
    button->click();
    EXPECT_EQ(Field<QComboBox>(u"Gerätetyp"_s)->count(), 3); // not yet: queued
    Settle();
    EXPECT_EQ(Field<QComboBox>(u"Gerätetyp"_s)->count(), 4);
    EXPECT_FALSE(Nord()->Modified);

    // Changed: the tree is rebuilt with the remembered node selected and the status updated.
    Form().SetTypeEditor([this](TWorkspace&) {
        P1()->Name = u"P1 neu"_s;
        Nord()->Modified = true;
        return TTypeEditResult{true, {Nord()->Id}, {Nord()->Id}};
    });
    Trigger(u"&Gerätetypen…"_s);
    Settle();
    EXPECT_EQ(Form().Current(), P1());
    EXPECT_EQ(CurrentItemText(), P1()->DisplayText());
    EXPECT_TRUE(TreeTexts().first().endsWith(u" *"_s));
    EXPECT_TRUE(Form().StatusLabel()->text().endsWith(u"1 mit ungespeicherten Änderungen"_s));
}

TEST_F(NodeEditorTest, AnUnexpectedErrorInACommandBecomesAMessage)
{
    Form().SetTypeEditor(
        [](TWorkspace&) -> TTypeEditResult { throw std::runtime_error("kaputt"); });
    Form().Actions().Find(u"deviceTypes"_s)->trigger();
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"Der Befehl wurde wegen eines unerwarteten Fehlers abgebrochen:\n"
                          u"kaputt"_s});
}

} // namespace

namespace {

TEST_F(NodeEditorTest, GeraetetypenOpensTheDeviceTypeEditor)
{
    QString seen;
    QTimer::singleShot(0, [&seen] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            seen = w->windowTitle();
            w->close();
        }
    });
    Click(u"Gerätetypen…"_s);
    EXPECT_EQ(seen, u"Gerätetypen"_s);
}

} // namespace
