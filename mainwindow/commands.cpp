// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of the main window: one action each, with the guard that keeps an unexpected
// error from ending the program, and the interim message of commands still to come.
#include "mainwindow/mainform.h"

#include "mainwindow/actions.h"
#include "mainwindow/autosave.h"
#include "mainwindow/checkwindow.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/floorview.h"
#include "mainwindow/renamewindow.h"
#include "mainwindow/labelwindow.h"
#include "mainwindow/porttable.h"
#include "mainwindow/pendingedit.h"
#include "mainwindow/searchwindow.h"
#include "mainwindow/utilisationwindow.h"
#include "model/bulkpatch.h"
#include "model/errors.h"
#include "print/pagelist.h"
#include "printwindow/previewform.h"
#include "printwindow/printing.h"
#include "prompts/prompts.h"
#include "storage/undohistory.h"
#include "storage/workspace.h"
#include "typeeditor/librarycatalog.h"
#include "typeeditor/typesform.h"

#include <QAction>
#include <QPointer>
#include <QActionGroup>
#include <QShortcut>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString MessageOf(const std::exception& e)
{
    if (const auto* te = dynamic_cast<const TError*>(&e))
        return te->Message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

void TMainForm::RunGuarded(const std::function<void()>& command)
{
    // What the fields show counts: a number typed without Enter is taken first. A command is a
    // step of its own, never part of the typing before it.
    TPendingEdit::Finish(this);
    SettleHistory(true);
    QString error;
    try {
        command();
        return;
    } catch (const std::exception& e) {
        error = MessageOf(e);
    } catch (...) {
        error = u"unbekannter Fehler"_s;
    }
    // The command may have stopped half-way: show what the model now holds.
    FPrompts.ShowMessage(u"Der Befehl wurde wegen eines unerwarteten Fehlers abgebrochen:\n"_s +
                         error);
    UpdateStatus();
}

void TMainForm::CreateActions()
{
    FActions = new TMainActions(this, [this](const std::function<void()>& c) { RunGuarded(c); });
    TMainActions& a = *FActions;

    a.Add("save", u"Speichern"_s, u"Speichern"_s, {}, [this] {
         SaveModifiedSites();
     })->setShortcut(QKeySequence::Save);
    a.Add("undo", u"&Rückgängig"_s, u"Rückgängig"_s, {}, [this] {
         UndoClick();
     })->setShortcut(QKeySequence::Undo);
    a.Add("redo", u"&Wiederholen"_s, u"Wiederholen"_s, {}, [this] {
         RedoClick();
     })->setShortcut(QKeySequence::Redo);
    a.Add("chooseFolder", u"&Datenordner wählen…"_s, u"Datenordner…"_s, {},
          [this] { ChooseDataFolderClick(); });
    a.Add("openFolder", u"Datenordner ö&ffnen"_s, u"Ordner öffnen"_s, {},
          [this] { OpenDataFolderClick(); });
    a.Add("importSite", u"Standort &importieren…"_s, u"Standort importieren…"_s,
          u"Eine Standort-Datei (*.lvsite) in den Datenordner übernehmen"_s,
          [this] { ImportSiteClick(); });
    a.Add("exportSite", u"Standort &exportieren…"_s, u"Standort exportieren…"_s,
          u"Den ausgewählten Standort als einzelne Datei inkl. Grundrisse weitergeben"_s,
          [this] { ExportSiteClick(); });
    a.Add("exportPortList", u"Portliste e&xportieren…"_s, {},
          u"Die Ports unter der Auswahl als Tabelle (XLSX oder CSV) ausgeben"_s,
          [this] { ExportPortListClick(); });
    a.Add("importPortList", u"Portliste &importieren…"_s, {},
          u"Geänderte Ports aus einer Tabelle (XLSX oder CSV) übernehmen – mit Vorschau"_s,
          [this] { ImportPortListClick(); });
    a.Add("deviceTypes", u"&Gerätetypen…"_s, u"Gerätetypen…"_s,
          u"Typen für Patchpanels, Switches usw. definieren – mit Frontbild"_s,
          [this] { TypesClick(); });
    // Both work on the node the window shows, or on everything when none is selected.
    a.Add("preview", u"Druck&vorschau"_s, u"Druckvorschau"_s, {}, [this] {
        ShowPrintPreview(BuildPageList(FCurrent ? FCurrent : FWs->Root(), true), FPrompts,
                         SystemPrinterAccess(), this);
    });
    a.Add("print", u"Drucken (A4 quer)…"_s, u"Drucken (A4 quer)…"_s,
          u"Druckt die Auswahl: Panel, Schrank, Etage (mit Grundriss) oder alles darunter"_s,
          [this] {
              try {
                  PrintPages(BuildPageList(FCurrent ? FCurrent : FWs->Root(), true), true, FPrompts,
                             SystemPrinterAccess(), this);
              } catch (const std::exception& e) {
                  FPrompts.ShowMessage(u"Fehler beim Drucken: "_s + MessageOf(e));
              }
          })
        ->setShortcut(QKeySequence::Print);
    a.Add(
         "search", u"Suchen…"_s, {},
         u"Standorte, Räume, Schränke, Geräte und Ports nach Namen, Dose oder Gegenstelle finden"_s,
         [this] { SearchClick(); })
        ->setShortcut(QKeySequence::Find);

    a.Add("addSite", {}, u"+ Standort"_s, {}, [this] { AddNode(1); });
    a.Add("addBuilding", {}, u"+ Gebäude"_s, {}, [this] { AddNode(2); });
    a.Add("addFloor", {}, u"+ Etage"_s, {}, [this] { AddNode(3); });
    a.Add("addRoom", {}, u"+ Raum"_s, {}, [this] { AddNode(4); });
    a.Add("addRack", {}, u"+ Schrank"_s, {}, [this] { AddNode(5); });
    a.Add("addDevice", {}, u"+ Patchpanel"_s, {}, [this] { AddNode(6); });
    a.Add("duplicate", {}, u"Duplizieren"_s, {}, [this] { DuplicateClick(); });
    a.Add("moveUp", {}, u"▲"_s, {}, [this] { MoveUpClick(); });
    a.Add("moveDown", {}, u"▼"_s, {}, [this] { MoveDownClick(); });
    a.Add("delete", {}, u"Löschen"_s, {}, [this] { DeleteClick(); });

    a.Add("settingsFile", u"Einstellungsdatei (&INI) öffnen…"_s, {}, {},
          [this] { OpenSettingsFile(); });
    // The menu caption names F1 itself; the key is a shortcut of the same action.
    QAction* about = a.Add("about", u"&Info…    (F1)"_s, {}, {}, [this] { ShowAbout(); });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, about, &QAction::trigger);

    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const std::pair<const char*, int> skins[] = {
        {"skinLight", 0}, {"skinDark", 1}, {"skinDarkBlue", 2}, {"skinDarkOrange", 3}};
    const QString captions[] = {u"&Hell"_s, u"Dunkel – &grüne Akzente"_s,
                                u"Dunkel – &blaue Akzente"_s, u"Dunkel – &orange Akzente"_s};
    for (const auto& [id, skin] : skins) {
        QAction* item = a.Add(id, captions[skin], {}, {}, [this, skin] { SetSkin(skin); });
        item->setCheckable(true);
        item->setData(skin);
        group->addAction(item);
        FMiSkin[static_cast<size_t>(skin)] = item;
    }

    a.Add("autoLabel", {}, u"Automatisch beschriften…"_s, {},
          [this] { FPanelArea->AutoLabelClick(); });
    a.Add("copyCableColor", {}, u"Kabel/Farbe der Zeile auf alle Ports"_s, {},
          [this] { FPanelArea->CopyCableColorClick(); });
    a.Add("clearPort", {}, u"Port leeren"_s, {}, [this] { FPanelArea->ClearPortClick(); });
    a.Add("showInPlan", {}, u"Im Grundriss zeigen"_s, {},
          [this] { FPlanArea->ShowPortInPlan(CurrentDevice(), FPanelArea->SelectedRow()); });
    a.Add("connectPorts", u"Ports &verbinden…"_s, {}, {},
          [this] { FPanelArea->ConnectPortsClick(); });
    a.Add("disconnectPorts", u"Verbindung &lösen"_s, {}, {},
          [this] { FPanelArea->DisconnectClick(); });
    a.Add("renamePattern", u"&Umbenennen…"_s, {}, {}, [this] {
        if (!FCurrent || (FCurrent->NodeType() == ntPanel ? !CurrentDevice()->HasPorts()
                                                          : FCurrent->ChildCount() == 0)) {
            FPrompts.ShowMessage(u"Bitte zuerst ein Element mit Unterelementen oder ein Gerät "
                                 u"mit Ports auswählen."_s);
            return;
        }
        std::vector<int> ports;
        if (TPatchPanel* d = CurrentDevice()) {
            ports = FPanelArea->SelectedPortNumbers();
            if (ports.empty())
                ports = PortRange(1, d->PortCount());
        }
        auto* w = new TRenameWindow(*this, FCurrent, ports, this);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    });
    a.Add("checkConnections", u"Verbindungen &prüfen"_s, {}, {}, [this] {
        // The shown node's site, or every site when nothing is shown.
        auto* w = new TCheckWindow(*this, CurrentSite(), this);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    });
    a.Add("utilisation", u"&Belegung…"_s, {}, {}, [this] {
        TDocNode* node = UtilisationNode(FCurrent);
        if (!node) {
            FPrompts.ShowMessage(u"Bitte zuerst einen Standort, ein Gebäude, eine Etage, einen "
                                 u"Raum oder einen Schrank auswählen."_s);
            return;
        }
        auto* w = new TUtilisationWindow(*this, node, this);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    });
    // From the port table, the rows chosen there are offered (and chosen) as the labels' ports.
    a.Add("labels", u"&Etiketten…"_s, {},
          u"Etiketten für Dosen, Patchpanel-Ports und Patchkabel: Etikettenband, A4-Bogen, CSV"_s,
          [this] {
              if (!FCurrent) {
                  FPrompts.ShowMessage(u"Bitte zuerst einen Standort, ein Gebäude, eine Etage, "
                                       u"einen Raum, einen Schrank oder ein Gerät auswählen."_s);
                  return;
              }
              std::vector<TPortRef> rows;
              bool fromTable = false;
              if (TPatchPanel* device = CurrentDevice(); device && FPanelArea->isVisible()) {
                  TPortTable* grid = FPanelArea->Grid();
                  QList<int> chosen;
                  for (const QModelIndex& i : grid->selectionModel()->selectedIndexes())
                      if (!chosen.contains(i.row()) && i.row() < device->PortCount())
                          chosen << i.row();
                  std::sort(chosen.begin(), chosen.end());
                  for (int row : std::as_const(chosen))
                      rows.push_back({device, device->Port(row)});
                  // The window's last focus, also while the context menu or the menu bar has it.
                  fromTable = grid->window()->focusWidget() == grid;
              }
              auto* w = new TLabelWindow(FCurrent, std::move(rows), fromTable, SettingsFileName(),
                                         FPrompts, SystemPrinterAccess(), this);
              w->show();
          });
    a.Add("showTrace", {}, u"Verbindung zeigen"_s,
          u"Den Weg des Ports von der Dose über das Patchpanel bis zur Gegenstelle zeigen"_s,
          [this] { FPanelArea->ShowTraceClick(); });
}

void TMainForm::SearchClick()
{
    if (!FSearch)
        FSearch = new TSearchWindow(*this, this);
    FSearch->Open();
}

void TMainForm::UpdateAddButtons()
{
    static const char* const ids[] = {"addBuilding", "addFloor", "addRoom", "addRack", "addDevice"};
    for (int k = 0; k < 5; ++k) {
        bool enable = false;
        for (const TDocNode* n = FCurrent; n && !enable; n = n->Parent())
            enable = static_cast<int>(n->NodeType()) == k + 1;
        FActions->Find(QString::fromLatin1(ids[k]))->setEnabled(enable);
    }
}

void TMainForm::TypesClick()
{
    TDocNode* remembered = FCurrent;
    if (!FTypeCatalog)
        FTypeCatalog = new TLibraryCatalog(SettingsFileName(), this);
    const TTypeEditResult result =
        FTypeEditor ? FTypeEditor(*FWs) : EditDeviceTypes(*FWs, FPrompts, this, FTypeCatalog);
    const bool changed = result.Changed;
    // The editor's changes cannot be taken back: a step from before them would bring back
    // devices that no longer match their types, so the sites whose devices changed lose their
    // steps. A site only marked modified keeps them, but none leads back to its file's content.
    for (const QString& id : result.DeviceSites)
        FHistory->Forget(id);
    for (const QString& id : result.MarkedSites)
        if (!result.DeviceSites.contains(id))
            FHistory->MarkUnsaved(id);
    // The editor changes sites past MarkChanged; a crash must not lose them either.
    for (const QString& id : result.MarkedSites)
        FAutoSave->Touch(FWs->FindSite(id));
    if (!result.MarkedSites.isEmpty())
        FAutoSave->WriteNow();
    UpdateUndoActions();
    // The editor may be opened from a device's own row, which the refresh rebuilds.
    QPointer<TMainForm> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, remembered, changed]() mutable {
            if (!self)
                return;
            // Only a node that still has its tree item is known to be alive.
            if (!self->FItems.contains(remembered))
                remembered = nullptr;
            if (changed) {
                self->RefreshTree(remembered);
                self->UpdateStatus();
            } else if (remembered && remembered == self->FCurrent) {
                self->ShowNode(remembered);
            }
        },
        Qt::QueuedConnection);
}
