// SPDX-License-Identifier: GPL-3.0-or-later
// The type list, the edit fields and the commands "Neu", "Duplizieren" and "Löschen".
#include "fixture.h"
#include "storage/typelibraryfile.h"

using namespace Qt::StringLiterals;

namespace {

// Each test drives the editor window as a user would, through its buttons and fields, and compares
// the outcome in the shared type library, the widgets and the window's change record. Tests that
// need types, racks or devices add them before Open(), because the window starts with the first
// type it finds. Answers to confirmations are queued in FPrompts before the click that asks for
// them. Edits reach the library in memory at once but the disk only on closing, so tests of saving
// load the file into a second library.
const QString kNoTypes = u"Noch keine Gerätetypen vorhanden – mit \"Neu\" anlegen."_s;

} // namespace

TEST_F(TypeEditorTest, NewOnAnEmptyLibraryAndDeletingTheOnlyType)
{
    TTypesForm& f = Open();
    EXPECT_EQ(f.Current(), nullptr);
    // The casts give the braced list one element type; the mixed widget pointers alone would not
    // let the compiler deduce it.
    for (QWidget* w : {static_cast<QWidget*>(f.NameEdit()), static_cast<QWidget*>(f.PortsSpin()),
                       static_cast<QWidget*>(f.EarsCheck()),
                       static_cast<QWidget*>(f.FindButton(u"Bild laden…"_s))})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_EQ(f.ImageInfo()->text(), kNoTypes);
    EXPECT_TRUE(f.ImageInfo()->isEnabled()) << "the hint is not greyed";

    Click(u"Neu"_s);
    ASSERT_EQ(TypeLibrary().Count(), 1);
    // Only borrowed from the library, which owns the type, so it must not be used after "Löschen"
    // below has removed it.
    TDeviceType* t = TypeLibrary().Items()[0].get();
    EXPECT_EQ(f.Current(), t);
    EXPECT_EQ(t->Name, u"Neuer Gerätetyp"_s);
    EXPECT_EQ(t->Kind, pkCopper);
    EXPECT_EQ(t->Width, rw19);
    EXPECT_EQ(t->HeightHE, 1);
    EXPECT_EQ(t->PortCount, 24);
    EXPECT_TRUE(t->ImageWithEars);
    // A row reads name, two blanks, then width, height and port count in brackets, here 19", 1 HE
    // and 24 Ports.
    EXPECT_EQ(ListTexts(), QStringList{u"Neuer Gerätetyp  (19\", 1 HE, 24 Ports)"_s});
    EXPECT_EQ(f.List()->currentRow(), 0);
    EXPECT_TRUE(f.NameEdit()->isEnabled());
    EXPECT_EQ(f.NameEdit()->text(), t->Name);
    EXPECT_EQ(f.NameEdit()->selectedText(), t->Name) << "ready to be typed over";
    EXPECT_EQ(f.ImageInfo()->text(),
              u"Kein Bild – die Front wird gezeichnet. Verwendet von 0 Gerät(en)."_s);
    EXPECT_TRUE(TypeLibrary().Modified);
    EXPECT_EQ(f.ChangedIds(), QStringList{t->Id});

    // Queued before the click, since the question is asked and answered while the click is still
    // being handled.
    FPrompts.ConfirmAnswers = {true};
    Click(u"Löschen"_s);
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm),
              QStringList{u"Gerätetyp \"Neuer Gerätetyp\" löschen?"_s});
    EXPECT_EQ(TypeLibrary().Count(), 0);
    EXPECT_EQ(f.Current(), nullptr);
    EXPECT_EQ(f.List()->count(), 0);
    EXPECT_FALSE(f.NameEdit()->isEnabled());
    EXPECT_TRUE(f.NameEdit()->text().isEmpty());
    EXPECT_EQ(f.ImageInfo()->text(), kNoTypes);
    EXPECT_TRUE(f.ImageInfo()->isEnabled());
    // The new type came and went within one session, so its id leaves the list of changed types
    // again, while Changed() below stays true because the library was touched.
    EXPECT_TRUE(f.ChangedIds().isEmpty());
    EXPECT_TRUE(f.Changed());
}

// The new type stays last while the window is open; closing sorts the library and saves it.
TEST_F(TypeEditorTest, NewTypeStaysLastUntilClosingSortsAndSaves)
{
    AddType(u"Patchfeld"_s);
    AddType(u"Switch"_s, pkSwitch, 48);
    TTypesForm& f = Open();
    EXPECT_EQ(f.List()->currentRow(), 0) << "the first type is shown";
    EXPECT_EQ(f.NameEdit()->text(), u"Patchfeld"_s);

    Click(u"Neu"_s);
    EXPECT_EQ(ListTexts(), (QStringList{u"Patchfeld  (19\", 1 HE, 24 Ports)"_s,
                                        u"Switch  (19\", 1 HE, 48 Ports)"_s,
                                        u"Neuer Gerätetyp  (19\", 1 HE, 24 Ports)"_s}));
    EXPECT_EQ(f.List()->currentRow(), 2);
    // "Neu" changes only the library in memory; no file exists until the window closes.
    EXPECT_FALSE(QFile::exists(TypesFile()));

    ASSERT_TRUE(CloseWindow());
    // The form object outlives its closing here, so its answers can still be read.
    EXPECT_TRUE(f.Changed());
    EXPECT_FALSE(f.SitesChanged());
    EXPECT_FALSE(TypeLibrary().Modified);
    // A separate library filled from disk shows what was really written, whatever the shared one
    // holds in memory.
    TTypeLibrary saved;
    LoadFromFile(saved, TypesFile());
    QStringList names;
    for (const TDeviceTypePtr& t : saved.Items())
        names.append(t->Name);
    // Closing moved the new type from row 2 to the front, because N sorts before P and S. The
    // check below finds the same order in the shared library.
    EXPECT_EQ(names, (QStringList{u"Neuer Gerätetyp"_s, u"Patchfeld"_s, u"Switch"_s}));
    EXPECT_EQ(TypeLibrary().Items()[0]->Name, u"Neuer Gerätetyp"_s);
}

// Showing a type fills the fields without counting as an edit; each field then goes into the
// type at once, the name without surrounding blanks.
TEST_F(TypeEditorTest, FieldsEditTheTypeInPlace)
{
    TDeviceType* a = AddType(u"Alpha"_s);
    TDeviceType* b = AddType(u"Beta"_s, pkFiber, 12);
    TTypesForm& f = Open();
    // Going back and forth refills every field with differing values, which makes the widgets send
    // change signals. None of them may count as an edit, or merely looking at a type would mark it
    // changed.
    Select(b);
    Select(a);
    Select(b);
    EXPECT_EQ(f.Current(), b);
    // The box lists the kinds in the order of the enum values, so a kind cast to int serves as its
    // row. The width box is used the same way below.
    EXPECT_EQ(f.KindBox()->currentIndex(), static_cast<int>(pkFiber));
    EXPECT_EQ(f.PortsSpin()->value(), 12);
    EXPECT_TRUE(f.ChangedIds().isEmpty());
    EXPECT_FALSE(TypeLibrary().Modified);
    EXPECT_FALSE(f.Changed());

    f.NameEdit()->setText(u"  Core-Switch \t"_s);
    f.MakerEdit()->setText(u" Hersteller X "_s);
    f.NotesEdit()->setText(u"Raum 2 "_s);
    f.KindBox()->setCurrentIndex(static_cast<int>(pkSwitch));
    f.WidthBox()->setCurrentIndex(static_cast<int>(rw10));
    f.HeightSpin()->setValue(2);
    f.PortsSpin()->setValue(48);
    f.EarsCheck()->setChecked(false);

    EXPECT_EQ(b->Name, u"Core-Switch"_s);
    EXPECT_EQ(f.NameEdit()->text(), u"  Core-Switch \t"_s) << "the field keeps what was typed";
    // Only the name is trimmed; maker and notes keep their blanks exactly as typed.
    EXPECT_EQ(b->Manufacturer, u" Hersteller X "_s);
    EXPECT_EQ(b->Notes, u"Raum 2 "_s);
    EXPECT_EQ(b->Kind, pkSwitch);
    EXPECT_EQ(b->Width, rw10);
    EXPECT_EQ(b->HeightHE, 2);
    EXPECT_EQ(b->PortCount, 48);
    EXPECT_FALSE(b->ImageWithEars);
    EXPECT_EQ(f.List()->item(1)->text(), u"Core-Switch  (10\", 2 HE, 48 Ports)"_s);
    EXPECT_EQ(f.ChangedIds(), QStringList{b->Id}) << "eight edits, one entry";
    EXPECT_TRUE(TypeLibrary().Modified);
    EXPECT_EQ(a->Name, u"Alpha"_s);

    // A kind without ports shows no port count in its row.
    f.KindBox()->setCurrentIndex(static_cast<int>(pkBlank));
    EXPECT_EQ(f.List()->item(1)->text(), u"Core-Switch  (10\", 2 HE)"_s);
}

TEST_F(TypeEditorTest, DuplicateCopiesEverythingUnderANewIdAndSorts)
{
    AddType(u"Alpha"_s);
    // Zeta is added before Omega, so the sorted rows expected at the end cannot simply mirror the
    // order of adding.
    TDeviceType* z = AddType(u"Zeta"_s, pkSwitch, 52, rw19, 1);
    AddType(u"Omega"_s);
    z->Manufacturer = u"Hersteller"_s;
    z->Notes = u"Notiz"_s;
    z->ImageWithEars = false;
    // These bytes need not form a complete picture, as the test only compares data and extension
    // with those of the copy.
    z->SetImage(QByteArray("\x89PNG-Bytes"), u".png"_s);
    TTypesForm& f = Open();
    Select(z);

    Click(u"Duplizieren"_s);
    ASSERT_EQ(TypeLibrary().Count(), 4);
    TDeviceType* copy = f.Current();
    ASSERT_NE(copy, z);
    EXPECT_EQ(copy->Name, u"Zeta (Kopie)"_s);
    EXPECT_NE(copy->Id, z->Id);
    // Checked as well, because an empty id would also differ from the original's and pass the line
    // above.
    EXPECT_FALSE(copy->Id.isEmpty());
    EXPECT_EQ(copy->Manufacturer, z->Manufacturer);
    EXPECT_EQ(copy->Notes, z->Notes);
    EXPECT_EQ(copy->Kind, pkSwitch);
    EXPECT_EQ(copy->PortCount, 52);
    EXPECT_FALSE(copy->ImageWithEars);
    EXPECT_EQ(copy->ImageData, z->ImageData);
    EXPECT_EQ(copy->ImageExt, u".png"_s);
    EXPECT_EQ(f.ChangedIds(), QStringList{copy->Id});
    // Sorted at once, the copy selected.
    EXPECT_EQ(ListTexts(),
              (QStringList{u"Alpha  (19\", 1 HE, 24 Ports)"_s, u"Omega  (19\", 1 HE, 24 Ports)"_s,
                           u"Zeta  (19\", 1 HE, 52 Ports)"_s,
                           u"Zeta (Kopie)  (19\", 1 HE, 52 Ports)"_s}));
    EXPECT_EQ(f.List()->currentRow(), 3);
    EXPECT_EQ(f.NameEdit()->text(), u"Zeta (Kopie)"_s);
}

// Deleting a type three devices use: No changes nothing; Yes keeps the devices with their own
// data, drops their type reference and marks their sites modified.
TEST_F(TypeEditorTest, DeletingATypeThatThreeDevicesUse)
{
    // Two devices in Nord and one in Süd use this type. The device in West uses the other type and
    // is the control that must stay untouched.
    TDeviceType* t = AddType(u"PP 24"_s);
    TDeviceType* other = AddType(u"Switch 48"_s, pkSwitch, 48);
    TRack* r1 = AddRack(u"Nord"_s);
    TRack* r2 = AddRack(u"Süd"_s);
    TRack* r3 = AddRack(u"West"_s);
    TPatchPanel* d1 = AddDevice(r1, t, u"PP-1"_s);
    TPatchPanel* d2 = AddDevice(r1, t, u"PP-2"_s);
    TPatchPanel* d3 = AddDevice(r2, t, u"PP-3"_s);
    TPatchPanel* sw = AddDevice(r3, other, u"SW-1"_s);
    d2->Port(4)->Target = u"Dose 1.05"_s;
    TTypesForm& f = Open();
    Select(t);
    // The type now says 12 ports while its devices still have 24, so the counts checked after the
    // deletion reveal any leak.
    f.PortsSpin()->setValue(12); // edited before deleting: nothing of it may reach the devices
    const QString question =
        u"Gerätetyp \"PP 24\" löschen?\n3 Gerät(e) verwenden diesen Typ. Sie behalten ihre "
        u"Daten, werden aber ohne Bild und unter ihrer Geräteart angezeigt."_s;

    FPrompts.ConfirmAnswers = {false};
    Click(u"Löschen"_s);
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm), QStringList{question});
    EXPECT_EQ(TypeLibrary().Find(t->Id), t);
    EXPECT_EQ(d1->TypeId, t->Id);
    EXPECT_FALSE(SiteOf(d1)->Modified);
    EXPECT_FALSE(f.SitesChanged());

    // Without this the recorded texts would still hold the first question and the comparison below
    // would see two.
    FPrompts.ClearCalls();
    FPrompts.ConfirmAnswers = {true};
    // Copied first, because t may no longer be read once the type is deleted and the lookups
    // afterwards still need the id.
    const QString id = t->Id;
    Click(u"Löschen"_s);
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm), QStringList{question});
    EXPECT_EQ(TypeLibrary().Find(id), nullptr);
    EXPECT_EQ(TypeLibrary().Count(), 1);
    for (TPatchPanel* d : {d1, d2, d3}) {
        EXPECT_TRUE(d->TypeId.isEmpty()) << d->Name.toStdString();
        EXPECT_EQ(d->DeviceType(), nullptr);
        EXPECT_EQ(d->Kind, pkCopper);
        // Still 24 and not the 12 just typed: the device falls back on its own data, not on the
        // last state of the type.
        EXPECT_EQ(d->PortCount(), 24);
        EXPECT_TRUE(SiteOf(d)->Modified) << d->Name.toStdString();
    }
    EXPECT_EQ(d2->Port(4)->Target, u"Dose 1.05"_s);
    EXPECT_EQ(sw->TypeId, other->Id);
    EXPECT_FALSE(SiteOf(sw)->Modified);
    EXPECT_TRUE(f.SitesChanged());
    // The port edit had put this id among the changed types; deleting must take it out, as there
    // is no type left to apply to devices.
    EXPECT_FALSE(f.ChangedIds().contains(id));
    EXPECT_EQ(f.Current(), other) << "the first remaining type is shown";

    ASSERT_TRUE(CloseWindow());
    EXPECT_TRUE(FPrompts.Messages().isEmpty());
    // Checked again because closing is the last step that could still carry the abandoned edit
    // over to the devices.
    EXPECT_EQ(d1->PortCount(), 24);
    TTypeLibrary saved;
    LoadFromFile(saved, TypesFile());
    ASSERT_EQ(saved.Count(), 1);
    EXPECT_EQ(saved.Items()[0]->Id, other->Id);
}

// The info line counts the devices of every site that use the shown type.
TEST_F(TypeEditorTest, ImageInfoCountsTheDevicesOfTheShownType)
{
    TDeviceType* a = AddType(u"Alpha"_s);
    TDeviceType* b = AddType(u"Beta"_s);
    TRack* r = AddRack(u"Nord"_s);
    AddDevice(r, b, u"B-1"_s);
    // This device sits in a rack of its own under another name, so the count of 2 has to be
    // gathered across both racks.
    AddDevice(AddRack(u"Süd"_s), b, u"B-2"_s);
    TTypesForm& f = Open();
    EXPECT_EQ(f.ImageInfo()->text(),
              u"Kein Bild – die Front wird gezeichnet. Verwendet von 0 Gerät(en)."_s);
    Select(b);
    EXPECT_EQ(f.ImageInfo()->text(),
              u"Kein Bild – die Front wird gezeichnet. Verwendet von 2 Gerät(en)."_s);
    Select(a);
    EXPECT_EQ(f.Current(), a);
}
