// SPDX-License-Identifier: GPL-3.0-or-later
// The "types.json" text alone, read as the library loader reads it.
#include "fuzz/fuzzinput.h"

#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/jsonio.h"
#include "storage/jsonread.h"
#include "storage/typelibraryfile.h"

// Builds a local TTypeLibrary from the "types" array and turns it back into a document. As the
// library lives only for this call, nothing has to be cleared between inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzApplication(false);
    TTypeLibrary lib;
    try {
        TJsonDoc doc;
        if (doc.Parse(Bytes(data, size), TJsonDoc::TShape::TypesFile) == TJsonDoc::TResult::Ok) {
            if (const TJsonView types = JsonArray(doc.Root(), "types"); types.IsValid()) {
                for (std::uint32_t i = 0; i < types.Count(); ++i) {
                    const TJsonView e = types.Element(i);
                    if (!e.IsObject())
                        continue;
                    auto t = std::make_unique<TDeviceType>();
                    FromJSON(*t, e);
                    (void)t->DisplayText();
                    (void)t->ImageFileName();
                    // Tested only after the calls above, so a type with a repeated Id still goes
                    // through them and is then freed instead of being added twice.
                    if (!lib.Find(t->Id))
                        lib.Add(std::move(t));
                }
                lib.Sort();
                (void)TypesDocument(lib);
            }
        }
    } catch (const TError&) {
    }
    return 0;
}
