// SPDX-License-Identifier: GPL-3.0-or-later
// Caption, status line and the overview text of sites, buildings and rooms.
#include "mainwindow/mainform.h"

#include "mainwindow/counts.h"
#include "mainwindow/editlocks.h"
#include "storage/workspace.h"

#include <QLabel>

using namespace Qt::StringLiterals;

// Counts what lies below a node and words the window caption, the status line and the overview
// text. CountContents adds the node itself and then its whole subtree to the sums it is given, so
// one TCounts can collect several subtrees. OverviewText uses this by starting at the children,
// while UpdateStatus takes its figures straight from the workspace.
void CountContents(TCounts& c, const TDocNode* node)
{
    const TNodeType t = node->NodeType();
    ++c.Nodes[static_cast<size_t>(t)];
    if (t == ntFloor && static_cast<const TFloor*>(node)->HasPlan())
        ++c.FloorsWithPlan;
    if (t == ntPanel) {
        const auto* device = static_cast<const TPatchPanel*>(node);
        // A device without ports still counts as a node but adds nothing to the port sums.
        if (device->HasPorts()) {
            c.Ports += device->PortCount();
            c.UsedPorts += device->UsedPorts();
            for (const auto& p : device->Ports())
                if (p->IsPlaced())
                    ++c.PlacedPorts;
        }
    }
    for (const auto& child : node->Children())
        CountContents(c, child.get());
}

// Replaces whatever the status label shows, including a message from ShowStatusText.
void TMainForm::UpdateStatus()
{
    const int n = FWs->ModifiedCount();
    setWindowTitle(u"Rangiro – Netzwerk-Dokumentation"_s + (n > 0 ? u" *"_s : QString()));
    // One step for all blanks: a "%1" in the folder's path must stay as it is.
    QString status = u"Datenordner: %1   |   %2 Standort(e)"_s.arg(
        FWs->Folder(), QString::number(FWs->Root()->ChildCount()));
    if (n > 0)
        status += u"   |   %1 mit ungespeicherten Änderungen"_s.arg(n);
    FStatus->setText(status);
    FEditLocks->Sync(); // after the text: its one notice must stay visible
}

QString TMainForm::OverviewText(TDocNode* node) const
{
    TCounts c;
    // Starting below the node keeps it out of its own figures: a site with two buildings reports
    // two.
    for (const auto& child : node->Children())
        CountContents(c, child.get());
    const TNodeType t = node->NodeType();
    const auto count = [&c](TNodeType k) { return c.Nodes[static_cast<size_t>(k)]; };

    QString s;
    if (t == ntSite) {
        const auto* site = static_cast<const TSite*>(node);
        s += site->FileName.isEmpty() ? u"Datei: (noch nicht gespeichert)"_s
                                      : u"Datei: "_s + site->FileName;
        if (site->Modified)
            s += u"   – ungespeicherte Änderungen"_s;
        s += u"\n\n"_s;
    }
    s += u"Inhalt:\n"_s;
    if (t == ntSite)
        s += u"  Gebäude: %1\n"_s.arg(count(ntBuilding));
    // Only levels that can lie below the node are listed: a building omits the buildings line, and
    // a room begins with the racks.
    if (t == ntSite || t == ntBuilding) {
        s +=
            u"  Etagen: %1 (davon mit Grundriss: %2)\n"_s.arg(count(ntFloor)).arg(c.FloorsWithPlan);
        s += u"  Räume: %1\n"_s.arg(count(ntRoom));
    }
    s += u"  Netzwerkschränke: %1\n"_s.arg(count(ntRack));
    s += u"  Patchpanels / Geräte: %1\n"_s.arg(count(ntPanel));
    // Chained arg calls work here because numbers cannot bring in a new % mark. With 48 ports, 30
    // used and 12 placed, the line reads 48, 30, 12.
    s += u"  Ports: %1, davon belegt: %2, im Grundriss platziert: %3\n\n"_s.arg(c.Ports)
             .arg(c.UsedPorts)
             .arg(c.PlacedPorts);
    s += u"\"Drucken\" gibt alles unterhalb dieses Elements aus: Grundrisse der Etagen, je "
         u"Schrank eine Übersicht und eine A4-Querseite pro Patchpanel."_s;
    if (t == ntSite)
        s += u"\n\nWeitergabe: \"Standort exportieren…\" erzeugt eine einzelne Datei (*.lvsite) "
             u"mit allen Daten und Grundrissen. Der Empfänger übernimmt sie mit \"Standort "
             u"importieren…\"."_s;
    return s;
}
