// SPDX-License-Identifier: GPL-3.0-or-later
// The "site.json" text alone, read as the site loader reads it.
#include "fuzz/fuzzinput.h"

#include "model/devicetype.h"
#include "model/errors.h"
#include "model/jsonio.h"
#include "model/workspace.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzApplication(true);
    TypeLibrary().Clear();
    try {
        TJson doc;
        if (ParseJson(Bytes(data, size), doc) && doc.is_object()) {
            if (const TJson* types = JsonArray(doc, "types")) {
                for (const TJson& e : *types) {
                    if (!e.is_object())
                        continue;
                    auto t = std::make_unique<TDeviceType>();
                    t->FromJSON(e);
                    if (!TypeLibrary().Find(t->Id))
                        TypeLibrary().Add(std::move(t));
                }
                TypeLibrary().Sort();
            }
            if (const TJson* siteObject = JsonObject(doc, "site")) {
                TSite site;
                site.FromJSON(*siteObject);
                ExerciseSite(&site);
            }
        }
    } catch (const TError&) {
    }
    TypeLibrary().Clear();
    return 0;
}
