// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/utilisation.h"

#include <algorithm>
#include <cmath>

// Counts used and placed ports per device, per rack and for a whole subtree. Utilisation walks the
// tree through Collect, which passes devices to AddDevice; there the counts from PortUse are added
// to the device's rack group and to the total in one step, so the sums agree. SortFullestFirst is
// a separate step that changes only the order, not the numbers.
int TPortUse::Percent() const
{
    // Halves round up, so 199 of 200 gives 100 although one port is free.
    return Ports > 0 ? static_cast<int>(std::lround(100.0 * Used / Ports)) : 0;
}

TPortUse& TPortUse::operator+=(const TPortUse& o)
{
    Ports += o.Ports;
    Used += o.Used;
    Placed += o.Placed;
    return *this;
}

TPortUse PortUse(const TPatchPanel* d)
{
    TPortUse u;
    if (!d->HasPorts())
        return u;
    u.Ports = d->PortCount();
    for (const auto& p : d->Ports()) {
        if (p->IsUsed())
            ++u.Used;
        if (p->IsPlaced())
            ++u.Placed;
    }
    return u;
}

namespace {

void AddDevice(TUtilisation& u, TRack* rack, TPatchPanel* d)
{
    if (!d->HasPorts())
        return;
    // Devices outside racks share one group as long as they follow each other.
    if (u.Racks.empty() || u.Racks.back().Rack != rack)
        u.Racks.push_back({rack, {}, {}});
    // Taken only after the push_back above, which may move the groups in memory.
    TRackUse& r = u.Racks.back();
    const TPortUse use = PortUse(d);
    r.Devices.push_back({d, use});
    r.Use += use;
    u.Total += use;
}

void Collect(TUtilisation& u, TDocNode* n)
{
    switch (n->NodeType()) {
    case ntPanel:
        // A device asked for directly is still grouped under the rack it stands in.
        AddDevice(u, static_cast<TPatchPanel*>(n)->Rack(), static_cast<TPatchPanel*>(n));
        return;
    // The rack's devices are passed on one after another, which lets AddDevice compare with the
    // last group only.
    case ntRack: {
        auto* rack = static_cast<TRack*>(n);
        for (TPatchPanel* d : rack->SortedPanels())
            AddDevice(u, rack, d);
        return;
    }
    default:
        for (const auto& c : n->Children())
            Collect(u, c.get());
    }
}

bool Fuller(const TPortUse& a, const TPortUse& b)
{
    // Cross-multiplied, so that equal fractions compare equal.
    const qint64 l = qint64{a.Used} * b.Ports, r = qint64{b.Used} * a.Ports;
    // 12 of 24 and 24 of 48 both give 576 and count as equally full; the device with 24 used ports
    // then comes first. The 64-bit products cannot overflow.
    if (l != r)
        return l > r;
    return a.Used > b.Used;
}

} // namespace

TUtilisation Utilisation(TDocNode* node)
{
    TUtilisation u;
    u.Node = node;
    if (node)
        Collect(u, node);
    return u;
}

void SortFullestFirst(TUtilisation& u)
{
    for (TRackUse& r : u.Racks)
        std::stable_sort(r.Devices.begin(), r.Devices.end(),
                         [](const TDeviceUse& a, const TDeviceUse& b) {
                             if (Fuller(a.Use, b.Use))
                                 return true;
                             // Only when neither is fuller than the other does the name decide.
                             if (Fuller(b.Use, a.Use))
                                 return false;
                             return CompareTextAZ(a.Device->Name, b.Device->Name) < 0;
                         });
    std::stable_sort(u.Racks.begin(), u.Racks.end(), [](const TRackUse& a, const TRackUse& b) {
        if (Fuller(a.Use, b.Use))
            return true;
        if (Fuller(b.Use, a.Use))
            return false;
        // The group without a rack has a null Rack and is compared with an empty name.
        const QString an = a.Rack ? a.Rack->Name : QString(),
                      bn = b.Rack ? b.Rack->Name : QString();
        return CompareTextAZ(an, bn) < 0;
    });
}
