// SPDX-License-Identifier: GPL-3.0-or-later
// The "site.json" text alone, read as the site loader reads it.
#include "fuzz/fuzzinput.h"

#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/jsonio.h"
#include "storage/jsonread.h"
#include "storage/workspace.h"

// Fills the global type library from the "types" array before it reads the "site" object, so the
// types are in place when ExerciseSite runs. A document that does not parse, or whose root is no
// object, is passed over quietly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzApplication(true);
    TypeLibrary().Clear();
    try {
        TJsonDoc doc;
        if (doc.Parse(Bytes(data, size), TJsonDoc::TShape::SiteFile) == TJsonDoc::TResult::Ok &&
            doc.Root().IsObject()) {
            if (const TJsonView types = JsonArray(doc.Root(), "types"); types.IsValid()) {
                for (std::uint32_t i = 0; i < types.Count(); ++i) {
                    const TJsonView e = types.Element(i);
                    if (!e.IsObject())
                        continue;
                    auto t = std::make_unique<TDeviceType>();
                    FromJSON(*t, e);
                    // The first entry with an Id wins: of the Ids a, b, a the third is dropped and
                    // freed with t.
                    if (!TypeLibrary().Find(t->Id))
                        TypeLibrary().Add(std::move(t));
                }
                TypeLibrary().Sort();
            }
            if (const TJsonView siteObject = JsonObject(doc.Root(), "site"); siteObject.IsValid()) {
                TSite site;
                FromJSON(site, siteObject);
                ExerciseSite(&site);
            }
        }
    } catch (const TError&) {
    }
    // Also reached after a TError, so types added before the failure do not carry over into the
    // next input.
    TypeLibrary().Clear();
    return 0;
}
