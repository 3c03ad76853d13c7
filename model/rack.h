// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/node.h"

#include <QStringList>

#include <array>

class TDeviceType;

enum class TRackWidth { rw19, rw10 };
using enum TRackWidth;

// The ordinals 0..5 are stored in files.
enum class TPanelKind { pkCopper, pkFiber, pkSwitch, pkCableMgmt, pkBlank, pkOther };
using enum TPanelKind;

// "19\"" or "10\"", also the JSON value.
QString WidthText(TRackWidth w);
// rw10 exactly for "10\"", otherwise rw19.
TRackWidth WidthFromText(const QString& s);
QString KindCaption(TPanelKind k);
QString KindShort(TPanelKind k);
// Kinds whose devices carry ports.
bool KindHasPorts(TPanelKind k);
// Kinds whose ports lead to wall outlets (patch panels).
bool KindIsOutlet(TPanelKind k);
// 0..5 to the kind; anything else is pkOther.
TPanelKind KindFromOrdinal(int i);

constexpr int kMaxPorts = 96;

// The pick list of cable types, the empty entry first.
const QStringList& CableTypes();
// The twelve colour names, the empty entry first, and their ARGB values.
const QStringList& ColorNames();
const std::array<quint32, 12>& ColorValues();
// ARGB of the named colour (A–Z compared without case); 0, meaning no colour, when unknown.
quint32 ColorValue(const QString& name);

// One port of a rack device: the documentation of one connection.
class TPort {
public:
    int Number = 0; // 1-based position in the device
    QString Caption;
    QString Target;
    QString Remote;
    QString CableType;
    QString Color;
    QString VLAN;
    QString Notes;
    QString PlanFloor; // Id of the floor the outlet is placed on; empty: not placed
    float PlanX = 0;   // fractions of the plan image, 0..1
    float PlanY = 0;

    bool IsUsed() const;
    bool IsPlaced() const { return !PlanFloor.isEmpty(); }
    void ClearPlacement();
    // Copies everything but Number.
    void Assign(const TPort& src);
    void WriteJson(TJsonOut& out, TJsonKey key = {}) const;
    void FromJSON(const TJsonIn& o);
};

class TPatchPanel;

// A device and one of its ports; both are plain references into the tree.
struct TPortRef {
    TPatchPanel* Panel = nullptr;
    TPort* Port = nullptr;
};

// A rack device of any kind (patch panel, switch, cable management, blank plate, other).
class TPatchPanel : public TDocNode {
public:
    TPatchPanel();
    ~TPatchPanel() override;

    int PosHE = 1;    // lowest occupied unit
    int HeightHE = 1; // occupied units
    TRackWidth Width = rw19;
    TPanelKind Kind = pkCopper;
    QString TypeId; // Id of the device type this device was made from; may dangle

    const std::vector<std::unique_ptr<TPort>>& Ports() const { return FPorts; }
    TPort* Port(int i) const { return FPorts[static_cast<size_t>(i)].get(); }
    int PortCount() const { return static_cast<int>(FPorts.size()); }
    // Limits N to 0..96; removes ports from the end or appends numbered new ones.
    void SetPortCount(int n);

    TDeviceType* DeviceType() const;
    QString TypeCaption() const;
    QString TypeShort() const;
    void ApplyType(const TDeviceType* t);
    class TRack* Rack();
    // 64 bits: PosHE comes from files unbounded above, and the sum must not overflow.
    qint64 TopHE() const { return qint64{PosHE} + HeightHE - 1; }
    bool SwitchLayout() const;
    int PortsPerRow() const;
    int PortRows() const;
    void PortCell(int index, int& row, int& col) const;
    int UsedPorts() const;
    bool HasPorts() const { return KindHasPorts(Kind) && PortCount() > 0; }
    bool IsOutletPanel() const { return KindIsOutlet(Kind); }
    QString HERangeText() const;

    TNodeType NodeType() const override { return ntPanel; }
    void WriteFields(TJsonOut& o) const override;
    void ReadFields(const TJsonIn& o) override;
    QString DisplayText() const override;

private:
    std::vector<std::unique_ptr<TPort>> FPorts;
};

// A network rack; its children are rack devices.
class TRack : public TDocNode {
public:
    TRackWidth Width = rw19;
    int HeightHE = 42;
    QString Manufacturer;
    QString Location;

    // The devices ordered from the highest PosHE to the lowest.
    std::vector<TPatchPanel*> SortedPanels() const;
    TPatchPanel* PanelAtHE(int he) const;
    bool HasConflict(const TPatchPanel* p) const;
    qint64 UsedHE() const;
    int NextFreeHE(int needHE) const;

    TNodeType NodeType() const override { return ntRack; }
    void WriteFields(TJsonOut& o) const override;
    void ReadFields(const TJsonIn& o) override;
    QString DisplayText() const override;
};

void CollectPorts(TDocNode* n, std::vector<TPortRef>& list, const QString& floorId,
                  bool outletsOnly);
std::vector<TPortRef> OutletPorts(TDocNode* n);
std::vector<TPortRef> PortsOnFloor(TFloor* f);
QString PortLabel(const TPortRef& r);
QString PortListText(const TPortRef& r);
