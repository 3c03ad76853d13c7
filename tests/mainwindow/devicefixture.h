// SPDX-License-Identifier: GPL-3.0-or-later
// A saved site with a rack and devices, for the rack view, the device area and the port table.
#pragma once

#include "fixture.h"

#include "mainwindow/actions.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/porttable.h"
#include "mainwindow/rackbox.h"

#include <QCoreApplication>
#include <QSignalSpy>

// Site "Nord" / "Haus" / floor "EG" / room "Technik" / 42-unit rack "R1" holding the 24-port
// copper panel "Patchfeld A" at unit 1 (port 3 captioned "Uplink", port 5 placed on "EG",
// port 6 placed on a floor that no longer exists) and the 2-unit blank plate "Blende" at units
// 10 and 11. Saved, so that the site starts without unsaved changes.
class DeviceTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TSite s;
        s.Name = QStringLiteral("Nord");
        auto* floor =
            AddNode<TFloor>(AddNode<TBuilding>(&s, QStringLiteral("Haus")), QStringLiteral("EG"));
        auto* rack =
            AddNode<TRack>(AddNode<TRoom>(floor, QStringLiteral("Technik")), QStringLiteral("R1"));
        TPatchPanel* panel = AddPanel(rack, QStringLiteral("Patchfeld A"), 1, 24);
        panel->Port(2)->Caption = QStringLiteral("Uplink");
        panel->Port(4)->PlanFloor = floor->Id;
        panel->Port(5)->PlanFloor = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
        AddPanel(rack, QStringLiteral("Blende"), 10, 0, pkBlank, 2);
        SaveSite(s, DefaultFolder());
        Start();
        ASSERT_TRUE(FPrompts.Calls.empty());
        ASSERT_FALSE(Nord()->Modified);
    }

    TSite* Nord() const { return Site(0); }
    TFloor* EG() const { return static_cast<TFloor*>(Nord()->Child(0)->Child(0)); }
    TRack* R1() const { return static_cast<TRack*>(EG()->Child(0)->Child(0)); }
    TPatchPanel* PanelA() const { return static_cast<TPatchPanel*>(R1()->Child(0)); }
    TPatchPanel* Blank() const { return static_cast<TPatchPanel*>(R1()->Child(1)); }

    // Shows the window with Node selected.
    void ShowWith(TDocNode* node)
    {
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        FForm->SelectNode(node);
    }

    TDeviceArea* Area() const { return FForm->DeviceArea(); }
    TPortTable* Table() const { return Area()->Grid(); }
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* it = Table()->item(row, column);
        return it ? it->text() : QStringLiteral("<none>");
    }
    // The captions of all ports, in list order.
    static QStringList Captions(const TPatchPanel* p)
    {
        QStringList l;
        for (const auto& port : p->Ports())
            l.append(port->Caption);
        return l;
    }
    void RunAction(const char* id)
    {
        QAction* a = FForm->Actions().Find(QString::fromLatin1(id));
        ASSERT_NE(a, nullptr) << id;
        a->trigger();
    }
    // Runs the queued calls and deletes what was scheduled for deletion.
    static void Settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
