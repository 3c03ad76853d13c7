// SPDX-License-Identifier: GPL-3.0-or-later
// The type list, the edit fields and the commands of the type editor.
#include "typeeditor/typesform.h"

#include "draw/images.h"
#include "model/devicetype.h"
#include "model/errors.h"
#include "model/node.h"
#include "prompts/prompts.h"
#include "storage/workspace.h"
#include "typeeditor/typepreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

using namespace Qt::StringLiterals;

namespace {

// Largest side of a front picture as it is stored.
constexpr int kFrontImageMaxSide = 3000;

// Pairs of caption and patterns divided by "|", the patterns of one pair divided by ";";
// LoadImageClick hands the string to the file prompt as it is.
const QString kImageFilter =
    u"Bilder (*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff)|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;"
    u"*.tiff|Alle Dateien (*.*)|*.*"_s;

// The list rows carry plain pointers that own nothing, so a row is valid only while its type is in
// the library; after a removal FillTypeList has to rebuild the rows. Null without an item.
TDeviceType* TypeOf(const QListWidgetItem* item)
{
    return item ? static_cast<TDeviceType*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

} // namespace

// Rebuilds the rows and chooses the one of select, or the first row when select is null or not
// found. With an empty library the editor shows no type.
void TTypesForm::FillTypeList(TDeviceType* select)
{
    // Clearing the list and setting the current row emit selection signals; the flag keeps
    // ListSelectionChanged from acting on them. ShowType, called at the end, resets it.
    FLoading = true;
    FList->clear();
    QListWidgetItem* chosen = nullptr;
    for (const TDeviceTypePtr& t : TypeLibrary().Items()) {
        auto* item = new QListWidgetItem(t->DisplayText(), FList);
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(t.get())));
        if (t.get() == select)
            chosen = item;
    }
    if (!chosen && FList->count() > 0)
        chosen = FList->item(0);
    if (chosen) {
        FList->setCurrentItem(chosen);
        FList->scrollToItem(chosen);
    }
    ShowType(TypeOf(chosen));
}

void TTypesForm::ShowType(TDeviceType* t)
{
    FCur = t;
    // Setting a field emits its change signal. Without the flag FieldChanged would run after the
    // first setText, write the previous type's values from the other fields into t and mark it as
    // changed.
    FLoading = true;
    SetEditEnabled(t != nullptr);
    if (t) {
        FEdName->setText(t->Name);
        FEdMaker->setText(t->Manufacturer);
        FEdNotes->setText(t->Notes);
        FCbKind->setCurrentIndex(static_cast<int>(t->Kind));
        FCbWidth->setCurrentIndex(static_cast<int>(t->Width));
        FSpHE->setValue(t->HeightHE);
        FSpPorts->setValue(t->PortCount);
        FChkEars->setChecked(t->ImageWithEars);
        FImgInfo->setText(ImageInfoText(t));
    } else {
        FEdName->clear();
        FEdMaker->clear();
        FEdNotes->clear();
        FImgInfo->setText(u"Noch keine Gerätetypen vorhanden – mit \"Neu\" anlegen."_s);
        // SetEditEnabled(false) has greyed this label with the rest of the panel, but the hint
        // must stay readable.
        FImgInfo->setEnabled(true);
    }
    FLoading = false;
    FPreview->SetType(t);
}

QString TTypesForm::ImageInfoText(TDeviceType* t) const
{
    const int users = static_cast<int>(FWs.PanelsOfType(t->Id).size());
    if (DeviceTypeBitmap(t)) {
        const QSize s = DeviceTypeImageSize(t);
        return u"Bild: %1 x %2 Pixel – wird auf %3 x %4 HE skaliert (Seitenverhältnis wird an "
               u"die Frontmaße angepasst). Verwendet von %5 Gerät(en)."_s.arg(
                   QString::number(s.width()), QString::number(s.height()), WidthText(t->Width),
                   QString::number(t->HeightHE), QString::number(users));
    }
    return u"Kein Bild – die Front wird gezeichnet. Verwendet von %1 Gerät(en)."_s.arg(users);
}

void TTypesForm::ListSelectionChanged()
{
    if (FLoading)
        return;
    const QList<QListWidgetItem*> sel = FList->selectedItems();
    ShowType(sel.isEmpty() ? nullptr : TypeOf(sel.first()));
}

// Slot of all the edit fields: whichever one changed, the whole set is written back. That keeps
// the other values as they are because ShowType filled them from the same type.
void TTypesForm::FieldChanged()
{
    if (FLoading || !FCur)
        return;
    FCur->Name = TrimControl(FEdName->text());
    FCur->Manufacturer = FEdMaker->text();
    FCur->Notes = FEdNotes->text();
    // A combo box without a current item has index -1, which is no kind; the type then keeps its
    // value.
    if (FCbKind->currentIndex() >= 0)
        FCur->Kind = KindFromOrdinal(FCbKind->currentIndex());
    if (FCbWidth->currentIndex() >= 0)
        FCur->Width = FCbWidth->currentIndex() == static_cast<int>(rw10) ? rw10 : rw19;
    FCur->HeightHE = FSpHE->value();
    FCur->PortCount = FSpPorts->value();
    FCur->ImageWithEars = FChkEars->isChecked();
    MarkTypeChanged();
    UpdateListRow(FCur);
    // The info names the width and height the picture is scaled to; keep it true.
    FImgInfo->setText(ImageInfoText(FCur));
    FPreview->update();
}

void TTypesForm::MarkTypeChanged()
{
    if (!FCur)
        return;
    TypeLibrary().Modified = true;
    FAnyChange = true;
    // Each id is listed once: ApplyTypesToDevices walks this list, and a repeated id would count a
    // device that keeps its ports twice in the closing message.
    if (!FChanged.contains(FCur->Id))
        FChanged.append(FCur->Id);
}

void TTypesForm::UpdateListRow(TDeviceType* t)
{
    for (int i = 0; i < FList->count(); ++i)
        if (TypeOf(FList->item(i)) == t)
            FList->item(i)->setText(t->DisplayText());
}

void TTypesForm::NewClick()
{
    auto t = std::make_unique<TDeviceType>();
    t->Name = u"Neuer Gerätetyp"_s;
    FCur = TypeLibrary().Add(std::move(t));
    MarkTypeChanged();
    // Not sorted yet: the new type stays last until the window closes.
    FillTypeList(FCur);
    FEdName->setFocus();
    FEdName->selectAll();
}

void TTypesForm::DuplicateClick()
{
    if (!FCur)
        return;
    auto t = std::make_unique<TDeviceType>();
    t->Assign(*FCur);
    // Devices and FChanged refer to types by id, so the copy needs one of its own.
    t->Id = NewId();
    t->Name = FCur->Name + u" (Kopie)"_s;
    FCur = TypeLibrary().Add(std::move(t));
    MarkTypeChanged();
    TypeLibrary().Sort();
    FillTypeList(FCur);
}

void TTypesForm::DeleteClick()
{
    if (!FCur)
        return;
    const std::vector<TPatchPanel*> users = FWs.PanelsOfType(FCur->Id);
    QString question = u"Gerätetyp \"%1\" löschen?"_s.arg(FCur->Name);
    if (!users.empty())
        question +=
            u"\n"_s +
            u"%1 Gerät(e) verwenden diesen Typ. Sie behalten ihre Daten, werden aber ohne "
            u"Bild und unter ihrer Geräteart angezeigt."_s.arg(static_cast<int>(users.size()));
    if (!FPrompts.Confirm(question))
        return;
    // The devices are released first, as their TypeId would otherwise name a type that is gone.
    // NoteSiteChanged records their sites for Result.
    for (TPatchPanel* p : users) {
        p->TypeId.clear();
        NoteSiteChanged(p, true);
    }
    FChanged.removeAll(FCur->Id);
    // FCur and the preview let go of the type before it is removed, so a repaint or a field signal
    // in between cannot reach it.
    TDeviceType* gone = FCur;
    FCur = nullptr;
    FPreview->SetType(nullptr);
    TypeLibrary().Remove(gone);
    FAnyChange = true;
    FillTypeList();
}

void TTypesForm::LoadImageClick()
{
    if (!FCur)
        return;
    QString fileName;
    if (!FPrompts.OpenFile(u"Frontbild für \""_s + FCur->Name + u"\" laden"_s, kImageFilter,
                           fileName))
        return;
    QByteArray data;
    QString ext;
    QString error;
    // A returned text and both kinds of exception end up in error, so each failure leads to the
    // one message below and the type keeps its old picture.
    try {
        error = LoadImageFile(fileName, kFrontImageMaxSide, data, ext);
    } catch (const TError& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = u"Das Bild konnte nicht gelesen werden: "_s + QString::fromLocal8Bit(e.what());
    }
    if (!error.isEmpty()) {
        FPrompts.ShowMessage(error);
        return;
    }
    FCur->SetImage(data, ext);
    MarkTypeChanged();
    ShowType(FCur);
}

void TTypesForm::ClearImageClick()
{
    // Without a picture nothing changes, so the type must not be marked as changed.
    if (!FCur || !FCur->HasImage())
        return;
    FCur->ClearImage();
    MarkTypeChanged();
    ShowType(FCur);
}
