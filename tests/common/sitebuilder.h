// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers that build document trees for the drawing and printing tests.

#include "model/devicetype.h"
#include "model/node.h"
#include "model/rack.h"

#include <QBuffer>
#include <QImage>

#include <memory>

template <class T> T* AddNode(TDocNode* parent, const QString& name)
{
    auto n = std::make_unique<T>();
    n->Name = name;
    return parent->AddChild(std::move(n));
}

inline TPatchPanel* AddPanel(TDocNode* rack, const QString& name, int posHE, int ports,
                             TPanelKind kind = pkCopper, int heightHE = 1, TRackWidth width = rw19)
{
    TPatchPanel* p = AddNode<TPatchPanel>(rack, name);
    p->PosHE = posHE;
    p->HeightHE = heightHE;
    p->Kind = kind;
    p->Width = width;
    p->SetPortCount(ports);
    return p;
}

// A standalone device (no rack) for front and page tests.
inline std::unique_ptr<TPatchPanel> MakePanel(int ports, TPanelKind kind = pkCopper,
                                              int heightHE = 1, TRackWidth width = rw19)
{
    auto p = std::make_unique<TPatchPanel>();
    p->Name = QStringLiteral("P1");
    p->Kind = kind;
    p->HeightHE = heightHE;
    p->Width = width;
    p->SetPortCount(ports);
    return p;
}

// Site / building / floor / room / rack; every level reachable through the returned struct.
struct TSiteFixture {
    std::unique_ptr<TProject> Root = std::make_unique<TProject>();
    TSite* Site = nullptr;
    TBuilding* Building = nullptr;
    TFloor* Floor = nullptr;
    TRoom* Room = nullptr;
    TRack* Rack = nullptr;

    TSiteFixture()
    {
        Site = AddNode<TSite>(Root.get(), QStringLiteral("Werk"));
        Building = AddNode<TBuilding>(Site, QStringLiteral("Halle 1"));
        Floor = AddNode<TFloor>(Building, QStringLiteral("EG"));
        Room = AddNode<TRoom>(Floor, QStringLiteral("Technik"));
        Rack = AddNode<TRack>(Room, QStringLiteral("R1"));
    }
};

// The PNG (or other format) encoding of a W × H image filled with Color.
inline QByteArray EncodedImage(int w, int h, QRgb color, const char* format = "PNG",
                               QImage::Format f = QImage::Format_RGB32)
{
    QImage img(w, h, f);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// A device type with a picture, added to the shared library (tests clear the library after).
inline TDeviceType* AddImageType(const QByteArray& image, bool withEars = true, int heightHE = 1)
{
    auto t = std::make_unique<TDeviceType>();
    t->Name = QStringLiteral("Typ mit Bild");
    t->HeightHE = heightHE;
    t->ImageWithEars = withEars;
    t->SetImage(image, QStringLiteral(".png"));
    return TypeLibrary().Add(std::move(t));
}
