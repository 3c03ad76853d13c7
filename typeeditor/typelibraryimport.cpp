// SPDX-License-Identifier: GPL-3.0-or-later
// The type editor's way into the community device-type library: "Aus Bibliothek…".
#include "typeeditor/typesform.h"

#include "draw/typedefinitionimage.h"
#include "model/devicetype.h"
#include "prompts/prompts.h"
#include "storage/communitytypes.h"
#include "typeeditor/librarycatalog.h"
#include "typeeditor/libraryimportform.h"

#include <QFileInfo>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

// Brings definitions from a community library folder into the type library. LibraryClick makes
// sure that the catalog has a folder, then opens the import window, whose handler passes the
// user's choice to TakeDefinitions. That method skips what is already present, adds the rest and
// notes the new ids in FChanged, which CloseQuery works through when the editor closes. The type
// library is saved at that point too, not here.
TLibraryImportForm* TTypesForm::ImportForm() const
{
    return FImportForm;
}

void TTypesForm::LibraryClick()
{
    if (FCatalog->Folder().isEmpty()) {
        // Once per session: the remembered folder, or (moved or never chosen) the user's choice.
        const QString remembered = FCatalog->RememberedFolder();
        if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
            FCatalog->Load(remembered);
        else if (!ChooseLibraryFolder(*FCatalog, FPrompts))
            return;
    }
    if (!FImportForm) {
        FImportForm = new TLibraryImportForm(
            *FCatalog, FPrompts,
            [this](const std::vector<const TTypeDefinition*>& chosen) { TakeDefinitions(chosen); },
            this);
        // The window deletes itself on close, so FImportForm has to turn null with it for the next
        // click to build a new one.
        FImportForm->setAttribute(Qt::WA_DeleteOnClose);
    }
    FImportForm->open();
}

void TTypesForm::TakeDefinitions(const std::vector<const TTypeDefinition*>& chosen)
{
    int added = 0;
    int present = 0;
    QStringList notes;
    TDeviceType* first = nullptr;
    // The pictures are decoded here, a moment each.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    for (const TTypeDefinition* d : chosen) {
        if (!d || !d->IsUsable())
            continue;
        // Also catches a model chosen twice (a .yaml and a .yml of it).
        if (FindSameType(TypeLibrary().Items(), *d)) {
            ++present;
            continue;
        }
        QString problem;
        TDeviceTypePtr t = TakeTypeDefinition(*d, &problem);
        if (!t)
            continue;
        // A type whose picture could not be had is still added; the note only tells why it has
        // none.
        if (!problem.isEmpty())
            notes << u"%1: ohne Bild – %2"_s.arg(d->Model, problem);
        else if (d->ImageMissing)
            notes << u"%1: ohne Bild – die Bilddatei %2.front.png/.jpg/.jpeg fehlt."_s.arg(d->Model,
                                                                                           d->Slug);
        TDeviceType* type = TypeLibrary().Add(std::move(t));
        if (!FChanged.contains(type->Id))
            FChanged.append(type->Id);
        FAnyChange = true;
        if (!first)
            first = type;
        ++added;
    }
    QGuiApplication::restoreOverrideCursor();
    if (added > 0) {
        TypeLibrary().Sort();
        FillTypeList(first);
    }
    // Three chosen definitions, one new, one already present and one not usable, give 1 taken and
    // 1 skipped; the unusable one is in neither number.
    QString text =
        u"%1 Gerätetyp(en) übernommen, %2 übersprungen (schon vorhanden)."_s.arg(added).arg(
            present);
    if (!notes.isEmpty())
        text += u"\n\n"_s + notes.join(u'\n');
    FPrompts.ShowMessage(text);
}
