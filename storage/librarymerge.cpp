// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/librarymerge.h"

#include "model/devicetype.h"
#include "storage/jsonio.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace {

// Everything a type is made of, its picture included.
bool SameType(const TDeviceType* a, const TDeviceType* b)
{
    if (!a || !b)
        return a == b;
    return ToJSON(*a) == ToJSON(*b) && a->ImageData == b->ImageData && a->ImageExt == b->ImageExt;
}

} // namespace

QStringList MergeTypeLibrary(TTypeLibrary& mine, const TTypeLibrary& base,
                             const TTypeLibrary& theirs)
{
    QStringList keptMine;
    bool changed = false;
    // Deleted there: gone here too, unless it came up here after the base.
    std::vector<TDeviceType*> goneThere;
    for (const auto& t : mine.Items())
        if (!theirs.Find(t->Id) && base.Find(t->Id))
            goneThere.push_back(t.get());
    for (TDeviceType* t : goneThere) {
        mine.Remove(t);
        changed = true;
    }
    for (const auto& t : theirs.Items()) {
        const TDeviceType* before = base.Find(t->Id);
        TDeviceType* here = mine.Find(t->Id);
        if (!here) {
            if (before)
                continue; // deleted here
            auto copy = std::make_unique<TDeviceType>();
            copy->Assign(*t);
            mine.Add(std::move(copy));
            changed = true;
        } else if (SameType(t.get(), before) || SameType(t.get(), here)) {
            continue; // unchanged there, or changed alike
        } else if (SameType(here, before)) {
            here->Assign(*t);
            changed = true;
        } else {
            keptMine.append(here->Name);
        }
    }
    if (changed) {
        mine.Sort();
        mine.Modified = true;
    }
    return keptMine;
}
