// SPDX-License-Identifier: GPL-3.0-or-later
// A site / building / floor / room / rack tree for the model tests (Qt Core only).
#pragma once

#include "model/rack.h"

#include <memory>

template <class T> T* AddNode(TDocNode* parent, const QString& name)
{
    auto n = std::make_unique<T>();
    n->Name = name;
    return parent->AddChild(std::move(n));
}

inline TPatchPanel* AddPanel(TDocNode* rack, const QString& name, int posHE, int ports,
                             TPanelKind kind = pkCopper, int heightHE = 1)
{
    TPatchPanel* p = AddNode<TPatchPanel>(rack, name);
    p->PosHE = posHE;
    p->HeightHE = heightHE;
    p->Kind = kind;
    p->SetPortCount(ports);
    return p;
}

// Werk / Halle 1 / EG / Technik / R1.
struct TSiteFixture {
    std::unique_ptr<TProject> Root = std::make_unique<TProject>();
    TSite* Site = AddNode<TSite>(Root.get(), QStringLiteral("Werk"));
    TBuilding* Building = AddNode<TBuilding>(Site, QStringLiteral("Halle 1"));
    TFloor* Floor = AddNode<TFloor>(Building, QStringLiteral("EG"));
    TRoom* Room = AddNode<TRoom>(Floor, QStringLiteral("Technik"));
    TRack* Rack = AddNode<TRack>(Room, QStringLiteral("R1"));
};
