// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/rack.h"

#include "model/devicetype.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------------------------
// Tables

QString WidthText(TRackWidth w)
{
    // The same text is the width value in saved files: WriteFields stores it and WidthFromText
    // compares against it exactly, so changing a literal here would make stored 10" devices and
    // racks read back as 19".
    return w == rw10 ? u"10\""_s : u"19\""_s;
}

TRackWidth WidthFromText(const QString& s)
{
    return s == u"10\""_s ? rw10 : rw19;
}

namespace {

// What the Kind functions below answer from: one row for a kind, holding its two German texts and
// the two port properties.
struct TKindInfo {
    const char16_t* Caption;
    const char16_t* Short;
    bool HasPorts;
    bool IsOutlet;
};

// Indexed by the ordinal of TPanelKind, so the rows must keep the enum's order. A new kind needs a
// row here and a higher upper bound in both Info and KindFromOrdinal.
const TKindInfo kKinds[] = {
    {u"Patchpanel Kupfer (RJ45)", u"Kupfer", true, true},
    {u"Patchpanel LWL", u"LWL", true, true},
    {u"Switch", u"Switch", true, false},
    {u"Kabelmanagement", u"Kabelmgmt.", false, false},
    {u"Blindblende", u"Blende", false, false},
    {u"Sonstiges", u"Sonstiges", false, false},
};

const TKindInfo& Info(TPanelKind k)
{
    const int i = static_cast<int>(k);
    // An ordinal outside 0..5 gets the last row, which is also the row of pkOther, so the table is
    // not read out of bounds.
    return kKinds[(i >= 0 && i <= 5) ? i : 5];
}

// Integer division rounded up, for a >= 0 and b > 0: 25 ports in rows of 24 give (25 + 23) / 24 =
// 2 rows, 24 ports give 47 / 24 = 1, and 0 gives 0.
int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

} // namespace

QString KindCaption(TPanelKind k)
{
    return QString::fromUtf16(Info(k).Caption);
}

QString KindShort(TPanelKind k)
{
    return QString::fromUtf16(Info(k).Short);
}

bool KindHasPorts(TPanelKind k)
{
    return Info(k).HasPorts;
}

bool KindIsOutlet(TPanelKind k)
{
    return Info(k).IsOutlet;
}

TPanelKind KindFromOrdinal(int i)
{
    // Stored numbers pass through here, so the range is checked before the cast.
    return (i >= 0 && i <= 5) ? static_cast<TPanelKind>(i) : pkOther;
}

const QStringList& CableTypes()
{
    static const QStringList kList = {QString(),    u"Cat5e"_s,   u"Cat6"_s,   u"Cat6A"_s,
                                      u"Cat7"_s,    u"Cat7A"_s,   u"Cat8"_s,   u"LWL OM3"_s,
                                      u"LWL OM4"_s, u"LWL OS2"_s, u"Telefon"_s};
    return kList;
}

const QStringList& ColorNames()
{
    static const QStringList kList = {QString(),    u"Grau"_s,    u"Blau"_s,   u"Gelb"_s,
                                      u"Grün"_s,    u"Rot"_s,     u"Orange"_s, u"Weiß"_s,
                                      u"Schwarz"_s, u"Violett"_s, u"Pink"_s,   u"Türkis"_s};
    return kList;
}

const std::array<quint32, 12>& ColorValues()
{
    // Parallel to ColorNames: the value at an index belongs to the name at the same index, so both
    // lists must be changed together.
    static const std::array<quint32, 12> kValues = {0x00000000, 0xFF9E9E9E, 0xFF1E63D6, 0xFFF2D21B,
                                                    0xFF2E9E3E, 0xFFD62828, 0xFFF08A1C, 0xFFF5F5F5,
                                                    0xFF202020, 0xFF7B3FB5, 0xFFE86FB0, 0xFF1FB5B5};
    return kValues;
}

quint32 ColorValue(const QString& name)
{
    // The empty name matches entry 0, whose value is 0, and so gives the same result as an unknown
    // name.
    const QStringList& names = ColorNames();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (SameTextAZ(name, names[i]))
            return ColorValues()[static_cast<size_t>(i)];
    return 0;
}

// ---------------------------------------------------------------------------------------------
// TPort

bool TPort::IsUsed() const
{
    // Only these three texts count. A port with nothing but a cable type, colour, VLAN or notes is
    // still free in the "used/total" count of DisplayText.
    return !TrimControl(Target).isEmpty() || !TrimControl(Remote).isEmpty() ||
           !TrimControl(Caption).isEmpty();
}

void TPort::ClearPlacement()
{
    PlanFloor.clear();
    PlanX = 0;
    PlanY = 0;
}

void TPort::Assign(const TPort& src)
{
    // Number stays, because it is the port's position in its own device and not part of the
    // documented connection.
    Caption = src.Caption;
    Target = src.Target;
    Remote = src.Remote;
    CableType = src.CableType;
    Color = src.Color;
    VLAN = src.VLAN;
    Notes = src.Notes;
    PlanFloor = src.PlanFloor;
    PlanX = src.PlanX;
    PlanY = src.PlanY;
}

// Five decimal places, halves to even.
static double RoundPlan(float v)
{
    // Widening a float exposes its inexact tail: 0.1f becomes 0.100000001..., which scales to
    // 10000.0001..., rounds to 10000 and is written as 0.1.
    return std::nearbyint(static_cast<double>(v) * 1e5) / 1e5;
}

void TPort::WriteJson(TJsonOut& out, TJsonKey key) const
{
    out.BeginObject(key);
    out.Int("nr", Number);
    out.String("caption", Caption);
    out.String("target", Target);
    out.String("remote", Remote);
    out.String("cable", CableType);
    out.String("color", Color);
    out.String("vlan", VLAN);
    out.String("notes", Notes);
    // A port that is not placed has no "plan" object at all; FromJSON turns its absence back into
    // an empty PlanFloor.
    if (!PlanFloor.isEmpty()) {
        out.BeginObject("plan");
        out.String("floor", PlanFloor);
        out.Float("x", RoundPlan(PlanX));
        out.Float("y", RoundPlan(PlanY));
        out.EndObject();
    }
    out.EndObject();
}

void TPort::FromJSON(const TJsonIn& o)
{
    Number = o.Int("nr", Number);
    Caption = o.String("caption");
    Target = o.String("target");
    Remote = o.String("remote");
    CableType = o.String("cable");
    Color = o.String("color");
    VLAN = o.String("vlan");
    Notes = o.String("notes");
    // Resets the old placement first, so that reading an object without "plan" into a port already
    // in use leaves it unplaced.
    ClearPlacement();
    o.Object("plan", [this](const TJsonIn& plan) {
        PlanFloor = plan.String("floor");
        // Keeps the coordinates within the plan image whatever the file says: 1.7 becomes 1, and
        // -0.2 becomes 0.
        PlanX = static_cast<float>(std::clamp(plan.Float("x", 0), 0.0, 1.0));
        PlanY = static_cast<float>(std::clamp(plan.Float("y", 0), 0.0, 1.0));
    });
}

// ---------------------------------------------------------------------------------------------
// TPatchPanel

TPatchPanel::TPatchPanel()
{
    // A new device starts as a 24-port panel, in line with the default kind pkCopper. ReadFields
    // and ApplyType replace this count.
    SetPortCount(24);
}

TPatchPanel::~TPatchPanel() = default;

void TPatchPanel::SetPortCount(int n)
{
    n = std::clamp(n, 0, kMaxPorts);
    // Only ever shrinks here, since growing through resize would add null pointers. Removed ports
    // are destroyed together with their texts, and any TPortRef to them dangles; the ports that
    // remain keep their addresses.
    FPorts.resize(std::min(FPorts.size(), static_cast<size_t>(n)));
    while (PortCount() < n) {
        auto p = std::make_unique<TPort>();
        // PortCount is the size before the append, so growing from 24 to 26 numbers the new ports
        // 25 and 26.
        p->Number = PortCount() + 1;
        FPorts.push_back(std::move(p));
    }
}

TDeviceType* TPatchPanel::DeviceType() const
{
    // Looked up by Id on each call instead of keeping a pointer. The result may be null even with
    // a TypeId set, which is why the caption methods fall back to the kind.
    return TypeId.isEmpty() ? nullptr : TypeLibrary().Find(TypeId);
}

QString TPatchPanel::TypeCaption() const
{
    const TDeviceType* t = DeviceType();
    return t ? t->Name : KindCaption(Kind);
}

QString TPatchPanel::TypeShort() const
{
    const TDeviceType* t = DeviceType();
    return WidthText(Width) + u' ' + (t ? t->Name : KindShort(Kind));
}

// Copies the type's properties into the device, which afterwards holds its own values. Null only
// cuts the link to the type: kind, size and ports stay as they are.
void TPatchPanel::ApplyType(const TDeviceType* t)
{
    if (!t) {
        TypeId.clear();
        return;
    }
    TypeId = t->Id;
    Kind = t->Kind;
    Width = t->Width;
    HeightHE = t->HeightHE;
    // A smaller type drops ports from the end along with their documentation, and a kind without
    // ports drops all of them. Ports below the new count keep their texts.
    SetPortCount(KindHasPorts(t->Kind) ? t->PortCount : 0);
}

TRack* TPatchPanel::Rack()
{
    return static_cast<TRack*>(Ancestor(ntRack));
}

bool TPatchPanel::SwitchLayout() const
{
    // Larger switches number their ports in pairs, one above the other, instead of row by row. The
    // limits are exclusive: a 19" switch with 12 ports keeps the plain layout, one with 13 does
    // not.
    return Kind == pkSwitch && PortCount() > (Width == rw10 ? 8 : 12);
}

int TPatchPanel::PortsPerRow() const
{
    const int n = PortCount();
    if (SwitchLayout()) {
        // Here c is the most columns that fit, so a double row holds up to 2 * c ports. The ports
        // are then spread evenly over the double rows: 48 ports at 19" need one (54 fit) and give
        // 24 columns; 60 ports need two and give 15.
        const int c = Width == rw10 ? 14 : 27;
        const int doubleRows = CeilDiv(n, 2 * c);
        return CeilDiv(n, 2 * doubleRows);
    }
    const int c = Width == rw10 ? 12 : 24;
    // Without ports the row count would be 0 and the division below would divide by zero.
    if (n <= 0)
        return c;
    // First the number of rows needed, then an even spread over them: 25 ports at 19" need 2 rows
    // and get 13 per row, not 24 and 1.
    return CeilDiv(n, CeilDiv(n, c));
}

int TPatchPanel::PortRows() const
{
    const int n = PortCount();
    if (n <= 0)
        return 0;
    // Counts whole double rows, so the result is even: 60 ports with 15 columns give 60 / 30 = 2
    // double rows, which is 4 rows.
    if (SwitchLayout())
        return CeilDiv(n, 2 * PortsPerRow()) * 2;
    return CeilDiv(n, PortsPerRow());
}

// Index is 0-based, one less than the port's Number; row and col are 0-based too, with row 0 for
// the first ports.
void TPatchPanel::PortCell(int index, int& row, int& col) const
{
    const int p = PortsPerRow();
    if (SwitchLayout() && PortRows() >= 2) {
        // Even indexes go to the upper row of a double row and odd ones directly below. With 15
        // columns, index 31 lies in the second double row: row 1 + 1 * 2 = 3, column (31 % 30) / 2
        // = 0.
        row = (index % 2) + (index / (2 * p)) * 2;
        col = (index % (2 * p)) / 2;
    } else {
        row = index / p;
        col = index % p;
    }
}

int TPatchPanel::UsedPorts() const
{
    return static_cast<int>(
        std::count_if(FPorts.begin(), FPorts.end(), [](const auto& p) { return p->IsUsed(); }));
}

QString TPatchPanel::HERangeText() const
{
    if (HeightHE < 2)
        return u"HE %1"_s.arg(PosHE);
    // A device of 2 units at position 5 gives "HE 5-6".
    return u"HE %1-%2"_s.arg(QString::number(PosHE), QString::number(TopHE()));
}

QString TPatchPanel::DisplayText() const
{
    if (HasPorts())
        return u"%1: %2 (%3/%4 Ports)"_s.arg(HERangeText(), Name, QString::number(UsedPorts()),
                                             QString::number(PortCount()));
    return u"%1: %2"_s.arg(HERangeText(), Name);
}

void TPatchPanel::WriteFields(TJsonOut& o) const
{
    o.Int("pos", PosHE);
    o.Int("he", HeightHE);
    o.String("width", WidthText(Width));
    o.Int("kind", static_cast<int>(Kind));
    // Left out for a device made without a type; TypeId is then read back as empty.
    if (!TypeId.isEmpty())
        o.String("deviceType", TypeId);
    // Written for every kind, as an empty array when there are no ports. The order of the array
    // carries the numbering, see ReadFields.
    o.BeginArray("ports");
    for (const auto& p : FPorts)
        p->WriteJson(o);
    o.EndArray();
}

void TPatchPanel::ReadFields(const TJsonIn& o)
{
    PosHE = std::max(1, o.Int("pos", 1));
    // Limits the height to 1..10 units, so that TopHE is never below PosHE.
    HeightHE = std::clamp(o.Int("he", 1), 1, 10);
    Width = WidthFromText(o.String("width"));
    Kind = KindFromOrdinal(o.Int("kind", 0));
    // The type is not applied here: the values stored with the device count, even if the type has
    // since changed or is gone.
    TypeId = o.String("deviceType");

    // Removes the 24 ports made by the constructor, as the stored ones are appended below.
    FPorts.clear();
    o.Objects("ports", [this](const TJsonIn& e) {
        // Entries beyond kMaxPorts are ignored, the same limit that SetPortCount keeps.
        if (PortCount() >= kMaxPorts)
            return;
        auto p = std::make_unique<TPort>();
        p->FromJSON(e);
        // Overrides the stored "nr" with the position. Port(Number - 1) must find the port again,
        // even when a file has gaps or duplicates in its numbers.
        p->Number = PortCount() + 1;
        FPorts.push_back(std::move(p));
    });
}

// ---------------------------------------------------------------------------------------------
// TRack

std::vector<TPatchPanel*> TRack::SortedPanels() const
{
    std::vector<TPatchPanel*> list;
    for (const auto& c : Children())
        if (c->NodeType() == ntPanel)
            list.push_back(static_cast<TPatchPanel*>(c.get()));
    // Stable, so devices at the same PosHE keep their order among the children.
    std::stable_sort(list.begin(), list.end(), [](const TPatchPanel* a, const TPatchPanel* b) {
        return a->PosHE > b->PosHE;
    });
    return list;
}

// A device covers all units from PosHE to TopHE, both included. If several overlap at this unit,
// the first in child order is returned; null means the unit is free.
TPatchPanel* TRack::PanelAtHE(int he) const
{
    for (const auto& c : Children()) {
        if (c->NodeType() != ntPanel)
            continue;
        auto* p = static_cast<TPatchPanel*>(c.get());
        if (p->PosHE <= he && he <= p->TopHE())
            return p;
    }
    return nullptr;
}

// Tells whether the device cannot stay where its PosHE puts it: outside the rack, too wide for it,
// or overlapping another device. It need not be a child yet, so a position can be tested before
// inserting.
bool TRack::HasConflict(const TPatchPanel* p) const
{
    if (p->PosHE <= 0 || p->TopHE() > HeightHE)
        return true;
    // Only this direction is refused; a 10" device may sit in a 19" rack.
    if (Width == rw10 && p->Width == rw19)
        return true;
    for (const auto& c : Children()) {
        if (c.get() == p || c->NodeType() != ntPanel)
            continue;
        auto* q = static_cast<const TPatchPanel*>(c.get());
        // Two ranges overlap when each starts no later than the other ends: 3-4 and 4-6 share unit
        // 4, while 3-4 and 5-6 do not, as 5 <= 4 fails.
        if (p->PosHE <= q->TopHE() && q->PosHE <= p->TopHE())
            return true;
    }
    return false;
}

// Adds up heights, not distinct units, so overlapping devices count twice and the sum can exceed
// HeightHE.
qint64 TRack::UsedHE() const
{
    qint64 sum = 0;
    for (const auto& c : Children())
        if (c->NodeType() == ntPanel)
            sum += static_cast<const TPatchPanel*>(c.get())->HeightHE;
    return sum;
}

int TRack::NextFreeHE(int needHE) const
{
    // Searches from the top down, starting with the highest position that still fits: 2 units in a
    // rack of 42 are first tried at 41, covering 41 and 42.
    for (int i = HeightHE - needHE + 1; i >= 1; --i) {
        bool free = true;
        for (int u = i; u < i + needHE && free; ++u)
            free = PanelAtHE(u) == nullptr;
        if (free)
            return i;
    }
    // Also the answer when no gap is large enough, so 1 does not prove that the place is free;
    // HasConflict does tell.
    return 1;
}

QString TRack::DisplayText() const
{
    return u"%1 (%2, %3 HE)"_s.arg(Name, WidthText(Width), QString::number(HeightHE));
}

void TRack::WriteFields(TJsonOut& o) const
{
    o.String("width", WidthText(Width));
    o.Int("he", HeightHE);
    o.String("manufacturer", Manufacturer);
    o.String("location", Location);
}

void TRack::ReadFields(const TJsonIn& o)
{
    Width = WidthFromText(o.String("width"));
    // A rack without a stored height gets the same 42 units as a new one; others are limited to
    // 1..60.
    HeightHE = std::clamp(o.Int("he", 42), 1, 60);
    Manufacturer = o.String("manufacturer");
    Location = o.String("location");
}

// ---------------------------------------------------------------------------------------------
// Port collections and texts

static void CollectPanelPorts(TPatchPanel* p, std::vector<TPortRef>& list, const QString& floorId,
                              bool outletsOnly)
{
    // Devices without ports are skipped even if their kind could have some. An empty floorId below
    // means no filter, not "ports that are not placed".
    if ((outletsOnly && !p->IsOutletPanel()) || !p->HasPorts())
        return;
    for (const auto& port : p->Ports())
        if (floorId.isEmpty() || port->PlanFloor == floorId)
            list.push_back({p, port.get()});
}

void CollectPorts(TDocNode* n, std::vector<TPortRef>& list, const QString& floorId,
                  bool outletsOnly)
{
    if (!n)
        return;
    // Appends to the list without clearing it. A rack yields its devices from top to bottom, while
    // other nodes are walked recursively in child order.
    if (n->NodeType() == ntPanel) {
        CollectPanelPorts(static_cast<TPatchPanel*>(n), list, floorId, outletsOnly);
    } else if (n->NodeType() == ntRack) {
        for (TPatchPanel* p : static_cast<TRack*>(n)->SortedPanels())
            CollectPanelPorts(p, list, floorId, outletsOnly);
    } else {
        for (const auto& c : n->Children())
            CollectPorts(c.get(), list, floorId, outletsOnly);
    }
}

std::vector<TPortRef> OutletPorts(TDocNode* n)
{
    std::vector<TPortRef> list;
    CollectPorts(n, list, QString(), true);
    return list;
}

std::vector<TPortRef> PortsOnFloor(TFloor* f)
{
    std::vector<TPortRef> list;
    // A floor without an Id must stop here, because CollectPorts takes an empty floorId as a
    // request for every port.
    if (!f || f->Id.isEmpty())
        return list;
    // Searches the whole site, or the building if there is no site, since a port placed on this
    // floor may belong to a rack on another one. Switch ports are included as well.
    TDocNode* scope = f->Ancestor(ntSite);
    if (!scope)
        scope = f->Ancestor(ntBuilding);
    if (scope)
        CollectPorts(scope, list, f->Id, false);
    return list;
}

QString PortLabel(const TPortRef& r)
{
    // A caption of blanks counts as missing and gives the device name and number, such as "PP1/7".
    // A real caption is returned as it is, untrimmed.
    if (!TrimControl(r.Port->Caption).isEmpty())
        return r.Port->Caption;
    return u"%1/%2"_s.arg(r.Panel->Name, QString::number(r.Port->Number));
}

QString PortListText(const TPortRef& r)
{
    // Builds for example "PP1 · Port 7  E.01  (Raum 3)", leaving out the parts that are empty.
    QString s = u"%1 · Port %2"_s.arg(r.Panel->Name, QString::number(r.Port->Number));
    if (!r.Port->Caption.isEmpty())
        s += u"  "_s + r.Port->Caption;
    if (!r.Port->Target.isEmpty())
        s += u"  ("_s + r.Port->Target + u')';
    return s;
}
