// SPDX-License-Identifier: GPL-3.0-or-later
// The type library file from arbitrary bytes, with the front pictures it holds decoded.
#include "fuzz/fuzzinput.h"

#include "draw/images.h"
#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/typelibraryfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzApplication(true);
    TTypeLibrary lib;
    try {
        LoadFromFile(lib, ScratchFile(QStringLiteral("Gerätetypen.lvtypes"), data, size));
        for (const TDeviceTypePtr& t : lib.Items()) {
            (void)t->DisplayText();
            (void)DeviceTypeBitmap(t.get());
        }
        (void)TypesDocument(lib);
    } catch (const TError&) {
    }
    return 0;
}
