// SPDX-License-Identifier: GPL-3.0-or-later
// The "types.json" text alone, read as the library loader reads it.
#include "fuzz/fuzzinput.h"

#include "model/devicetype.h"
#include "model/errors.h"
#include "model/jsonio.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzApplication(false);
    TTypeLibrary lib;
    try {
        TJson doc;
        if (ParseJson(Bytes(data, size), doc) && doc.is_object()) {
            if (const TJson* types = JsonArray(doc, "types")) {
                for (const TJson& e : *types) {
                    if (!e.is_object())
                        continue;
                    auto t = std::make_unique<TDeviceType>();
                    t->FromJSON(e);
                    (void)t->DisplayText();
                    (void)t->ImageFileName();
                    if (!lib.Find(t->Id))
                        lib.Add(std::move(t));
                }
                lib.Sort();
                (void)lib.TypesDocument();
            }
        }
    } catch (const TError&) {
    }
    return 0;
}
