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
        auto b = std::make_unique<TBuilding>();
        b->Name = QStringLiteral("Haus");
        auto floor = std::make_unique<TFloor>();
        floor->Name = QStringLiteral("EG");
        const QString floorId = floor->Id;
        auto room = std::make_unique<TRoom>();
        room->Name = QStringLiteral("Technik");
        auto rack = std::make_unique<TRack>();
        rack->Name = QStringLiteral("R1");
        auto panel = std::make_unique<TPatchPanel>();
        panel->Name = QStringLiteral("Patchfeld A");
        panel->PosHE = 1;
        panel->SetPortCount(24);
        panel->Port(2)->Caption = QStringLiteral("Uplink");
        panel->Port(4)->PlanFloor = floorId;
        panel->Port(5)->PlanFloor = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
        rack->AddChild(std::move(panel));
        auto blank = std::make_unique<TPatchPanel>();
        blank->Name = QStringLiteral("Blende");
        blank->Kind = pkBlank;
        blank->PosHE = 10;
        blank->HeightHE = 2;
        blank->SetPortCount(0);
        rack->AddChild(std::move(blank));
        room->AddChild(std::move(rack));
        floor->AddChild(std::move(room));
        b->AddChild(std::move(floor));
        s.AddChild(std::move(b));
        QDir().mkpath(DefaultFolder());
        TWorkspace::WriteSiteFile(&s, QDir(DefaultFolder()).filePath(QStringLiteral("Nord.lvsite")));
        Start();
        ASSERT_TRUE(FPrompts.Calls.empty());
        ASSERT_FALSE(Nord()->Modified);
    }

    TSite* Nord() const { return Site(0); }
    TFloor* EG() const { return static_cast<TFloor*>(Nord()->Child(0)->Child(0)); }
    TRack* R1() const { return static_cast<TRack*>(EG()->Child(0)->Child(0)); }
    TPatchPanel* PanelA() const { return static_cast<TPatchPanel*>(R1()->Child(0)); }
    TPatchPanel* Blank() const { return static_cast<TPatchPanel*>(R1()->Child(1)); }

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
