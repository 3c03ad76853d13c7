// SPDX-License-Identifier: GPL-3.0-or-later
// Port lists in spreadsheets: "Portliste exportieren…" and "Portliste importieren…".
#include "mainwindow/mainform.h"

#include "mainwindow/portlistwindow.h"
#include "model/errors.h"
#include "prompts/prompts.h"
#include "storage/portimport.h"
#include "storage/portlistfile.h"

#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Pairs of a label and a pattern, separated by bars. The import dialog puts further pairs before
// and after them, so this text must neither begin nor end with a bar.
const QString kListFilter =
    u"Excel-Arbeitsmappe (*.xlsx)|*.xlsx|CSV, Semikolon, UTF-8 (*.csv)|*.csv"_s;

} // namespace

void TMainForm::ExportPortListClick()
{
    TDocNode* node = FCurrent;
    if (!node || !CurrentSite()) {
        FPrompts.ShowMessage(u"Bitte zuerst einen Standort (oder ein Element darin) auswählen."_s);
        return;
    }
    QString file;
    // A false answer ends the command without a message, and nothing is written.
    if (!FPrompts.SaveFile(u"Portliste von \""_s + node->Name + u"\" exportieren"_s, kListFilter,
                           u"xlsx"_s, SafeFileName(node->Name) + u" Ports.xlsx"_s, file))
        return;
    try {
        // The file name decides the format, not the chosen filter. "Liste.CSV" is written as CSV,
        // as case is ignored; every other suffix, or none, gives a workbook.
        if (QFileInfo(file).suffix().compare(u"csv"_s, Qt::CaseInsensitive) == 0)
            WritePortListCsv(node, file);
        else
            WritePortListXlsx(node, file);
    } catch (const std::exception& e) {
        FPrompts.ShowMessage(u"Export fehlgeschlagen: "_s + ErrorMessage(e));
        return;
    }
    ShowStatusText(u"Portliste exportiert nach "_s + file);
}

void TMainForm::ImportPortListClick()
{
    if (!CurrentSite()) {
        FPrompts.ShowMessage(u"Bitte zuerst einen Standort (oder ein Element darin) auswählen."_s);
        return;
    }
    QString file;
    if (!FPrompts.OpenFile(u"Portliste importieren"_s,
                           u"Portlisten (*.xlsx *.csv)|*.xlsx;*.csv|"_s + kListFilter +
                               u"|Alle Dateien (*.*)|*.*"_s,
                           file))
        return;
    ImportPortList(file);
}

TPortListWindow* TMainForm::ImportPortList(const QString& file)
{
    TSite* site = CurrentSite();
    if (!site)
        return nullptr;
    // Site and file are captured by value, because the window keeps this function and may call it
    // after ImportPortList has returned, when the file parameter may no longer exist.
    const auto compare = [site, file](bool emptyClears) {
        return ComparePortList(site, file, emptyClears);
    };
    TPortImport first;
    try {
        // The first comparison runs before the window exists, so a file that cannot be read ends
        // in a message and a null result.
        first = compare(false);
    } catch (const std::exception& e) {
        FPrompts.ShowMessage(u"Import fehlgeschlagen: "_s + ErrorMessage(e));
        return nullptr;
    }
    auto* window = new TPortListWindow(QFileInfo(file).fileName(), std::move(first), compare, this);
    // The window deletes itself when it is closed, so callers may use the returned pointer only
    // until then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Modal: the changes hold pointers into the site, which nothing may change meanwhile.
    window->setWindowModality(Qt::ApplicationModal);
    connect(window, &QDialog::accepted, this, [this, window, site] {
        RunGuarded([&] {
            // Read at the moment of acceptance, so the changes are those the window holds then,
            // not necessarily those of the first comparison.
            const TPortImport& import = window->Import();
            if (import.Changes.empty())
                return;
            ApplyPortChanges(import);
            // One step for the whole list, named after the node the window shows afterwards.
            TDocNode* focus = FCurrent && FCurrent->Ancestor(ntSite) == site ? FCurrent : site;
            NameStep(u"Portliste importieren"_s);
            MarkChanged(focus);
            // A device with 24 changed ports appears in the list 24 times, but its tree text is
            // updated once.
            QSet<TDocNode*> devices;
            for (const TPortChange& c : import.Changes)
                devices.insert(c.Panel);
            for (TDocNode* d : devices)
                UpdateTreeItemText(d);
            ShowNode(FCurrent);
            ShowStatusText(
                u"%1 Änderungen aus der Portliste übernommen."_s.arg(import.Changes.size()));
        });
    });
    // open() returns at once, so the changes are applied later, in the handler above.
    window->open();
    return window;
}
