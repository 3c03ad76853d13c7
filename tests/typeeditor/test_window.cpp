// SPDX-License-Identifier: GPL-3.0-or-later
// The window itself: layout, screen reader names, keyboard, and the modal entry point.
#include "fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <set>

using namespace Qt::StringLiterals;

namespace {

QRect InWindow(const QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

QString AccessibleName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// The names of the labels that label W for assistive technology.
QStringList LabelledBy(QWidget* w)
{
    QStringList out;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a)
        return out;
    for (const auto& [other, relation] : a->relations(QAccessible::Label))
        out.append(other->text(QAccessible::Name));
    return out;
}

} // namespace

TEST_F(TypeEditorTest, WindowLayout)
{
    AddType(u"PP 24"_s);
    TTypesForm& f = Open();
    EXPECT_EQ(f.windowTitle(), u"Gerätetypen"_s);
    EXPECT_EQ(f.size(), QSize(1100, 680));

    // Nominal widths × 1.15, halves to the even neighbour.
    const std::pair<QString, int> buttons[] = {
        {u"Neu"_s, 80},
        {u"Duplizieren"_s, 115},
        {u"Löschen"_s, 92},
        {u"Schließen"_s, 126},
        {u"Bild laden…"_s, 126},
        {u"Bild entfernen"_s, 126},
        {u"Aus Bibliothek…"_s, 150},
    };
    for (const auto& [caption, width] : buttons) {
        QPushButton* b = f.FindButton(caption);
        ASSERT_NE(b, nullptr) << caption.toStdString();
        EXPECT_EQ(b->width(), width) << caption.toStdString();
        EXPECT_FALSE(b->autoDefault()) << "Enter in a field presses no button";
    }
    // Bottom bar: "Schließen" at the right, above the bottom margin of 6.
    const QRect close = InWindow(f.FindButton(u"Schließen"_s));
    EXPECT_EQ(close.right() + 1, 1100 - 8 - 4);
    EXPECT_EQ(close.height(), 44 - 8);
    EXPECT_EQ(close.bottom() + 1, 680 - 6 - 4);
    // Left panel: 360 wide at (8, 8); its buttons from the left, under the list.
    const QRect list = InWindow(f.List());
    EXPECT_EQ(list.topLeft(), QPoint(8, 8));
    EXPECT_EQ(list.width(), 360);
    const QRect add = InWindow(f.FindButton(u"Neu"_s));
    EXPECT_EQ(add.left(), 8);
    EXPECT_EQ(add.top(), list.bottom() + 1 + 4);
    EXPECT_EQ(InWindow(f.FindButton(u"Duplizieren"_s)).left(), add.right() + 1 + 4);
    EXPECT_EQ(InWindow(f.FindButton(u"Löschen"_s)).right() + 1, 8 + 80 + 4 + 115 + 4 + 92);
    // The library's button in a second bar of the same height below them.
    const QRect library = InWindow(f.FindButton(u"Aus Bibliothek…"_s));
    EXPECT_EQ(library.left(), 8);
    EXPECT_EQ(library.top(), add.bottom() + 1 + 4 + 4);
    EXPECT_EQ(library.bottom() + 1 + 4, 680 - 50 - 4);
    // Edit area: fields after a 150 wide caption, rows 30 high with 4 between them.
    const int editLeft = 8 + 360 + 4 + 8;
    const QRect name = InWindow(f.NameEdit());
    EXPECT_EQ(name.left(), editLeft + 4 + 150);
    EXPECT_EQ(name.right() + 1, 1100 - 8);
    EXPECT_EQ(InWindow(f.MakerEdit()).top() - name.top(), 34);
    const std::pair<QWidget*, int> widths[] = {
        {f.KindBox(), 260},   {f.WidthBox(), 120},  {f.HeightSpin(), 120},
        {f.PortsSpin(), 120}, {f.EarsCheck(), 260},
    };
    for (const auto& [w, width] : widths)
        EXPECT_EQ(w->width(), width) << w->metaObject()->className();
    EXPECT_EQ(InWindow(f.EarsCheck()).left(),
              InWindow(f.FindButton(u"Bild entfernen"_s)).right() + 1 + 4 + 12);
    EXPECT_EQ(f.ImageInfo()->height(), 40);
    EXPECT_EQ(InWindow(f.Preview()).top(), InWindow(f.ImageInfo()).bottom() + 1 + 4);
    EXPECT_EQ(InWindow(f.Preview()).bottom() + 1, 680 - 50 - 4);
    EXPECT_EQ(f.KindBox()->count(), 6);
    EXPECT_EQ(f.KindBox()->itemText(3), u"Kabelmanagement"_s);
    EXPECT_EQ(f.WidthBox()->itemText(1), u"10\""_s);
    EXPECT_EQ(f.HeightSpin()->minimum(), 1);
    EXPECT_EQ(f.HeightSpin()->maximum(), 10);
    EXPECT_EQ(f.PortsSpin()->minimum(), 0);
    EXPECT_EQ(f.PortsSpin()->maximum(), 96);
}

// Screen readers announce every field by its caption, which labels it; list and preview have
// names of their own. (Qt on Linux names a combo box by its current item and leaves the caption
// to the label relation.)
TEST_F(TypeEditorTest, FieldsAreAnnouncedByTheirCaptions)
{
    AddType(u"PP 24"_s);
    TTypesForm& f = Open();
    const std::pair<QWidget*, QString> fields[] = {
        {f.NameEdit(), u"Name des Typs"_s}, {f.MakerEdit(), u"Hersteller / Modell"_s},
        {f.KindBox(), u"Geräteart"_s},      {f.WidthBox(), u"Breite"_s},
        {f.HeightSpin(), u"Höhe (HE)"_s},   {f.PortsSpin(), u"Anzahl Ports"_s},
        {f.NotesEdit(), u"Bemerkung"_s},
    };
    for (const auto& [w, caption] : fields) {
        EXPECT_EQ(LabelledBy(w), QStringList{caption}) << caption.toStdString();
        if (!qobject_cast<QComboBox*>(w)) {
            EXPECT_EQ(AccessibleName(w), caption);
        }
    }
    EXPECT_EQ(LabelledBy(f.FindButton(u"Bild laden…"_s)), QStringList{u"Frontbild"_s});
    EXPECT_EQ(AccessibleName(f.List()), u"Gerätetypen"_s);
    EXPECT_EQ(AccessibleName(f.Preview()), u"Vorschau"_s);
    EXPECT_EQ(AccessibleName(f.EarsCheck()), u"Bild enthält die Montagewinkel"_s);
}

// Tab reaches every control of the window; Delete in the list deletes the selected type.
TEST_F(TypeEditorTest, EverythingIsReachedByKeyboard)
{
    AddType(u"PP 24"_s);
    TDeviceType* b = AddType(u"Switch"_s, pkSwitch, 48);
    TTypesForm& f = Open();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.List()->setFocus();

    std::set<QWidget*> reached;
    for (int i = 0; i < 40; ++i) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    std::vector<QWidget*> controls = {f.List(),      f.NameEdit(),  f.MakerEdit(),
                                      f.KindBox(),   f.WidthBox(),  f.HeightSpin(),
                                      f.PortsSpin(), f.NotesEdit(), f.EarsCheck()};
    for (const QString& caption : {u"Neu"_s, u"Duplizieren"_s, u"Löschen"_s, u"Aus Bibliothek…"_s,
                                   u"Bild laden…"_s, u"Bild entfernen"_s, u"Schließen"_s})
        controls.push_back(f.FindButton(caption));
    for (QWidget* w : controls) {
        const bool found =
            reached.count(w) > 0 || std::any_of(reached.begin(), reached.end(), [w](QWidget* r) {
                return r && w->isAncestorOf(r); // the edit inside a spin box
            });
        EXPECT_TRUE(found) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }

    Select(b);
    f.List()->setFocus();
    FPrompts.ConfirmAnswers = {true};
    QTest::keyClick(f.List(), Qt::Key_Delete);
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm),
              QStringList{u"Gerätetyp \"Switch\" löschen?"_s});
    EXPECT_EQ(TypeLibrary().Count(), 1);
}

// The modal entry point answers what changed.
TEST_F(TypeEditorTest, EditDeviceTypesReportsWhatChanged)
{
    TDeviceType* t = AddType(u"PP 24"_s);
    const TSite* nord = SiteOf(AddDevice(AddRack(u"Nord"_s), t, u"A"_s));
    auto closeWith = [&](const std::function<void(TTypesForm&)>& edit) {
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TTypesForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            EXPECT_TRUE(form->isModal());
            edit(*form);
            form->FindButton(u"Schließen"_s)->click();
        });
        return EditDeviceTypes(FWs, FPrompts, nullptr);
    };
    const TTypeEditResult none = closeWith([](TTypesForm&) {});
    EXPECT_FALSE(none.Changed);
    EXPECT_TRUE(none.MarkedSites.isEmpty());
    const TTypeEditResult notes =
        closeWith([](TTypesForm& f) { f.NotesEdit()->setText(u"neu"_s); });
    EXPECT_TRUE(notes.Changed);
    EXPECT_EQ(t->Notes, u"neu"_s);
    EXPECT_FALSE(TypeLibrary().Modified) << "saved on closing";
    EXPECT_TRUE(notes.DeviceSites.isEmpty());
    EXPECT_EQ(notes.MarkedSites, QSet<QString>{nord->Id});
    const TTypeEditResult ports = closeWith([](TTypesForm& f) { f.PortsSpin()->setValue(12); });
    EXPECT_EQ(ports.DeviceSites, QSet<QString>{nord->Id});
}
