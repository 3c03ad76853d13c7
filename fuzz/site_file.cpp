// SPDX-License-Identifier: GPL-3.0-or-later
// A site file from arbitrary bytes: container, document, types, plans, and what is drawn of it.
#include "fuzz/fuzzinput.h"

#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzApplication(true);
    TypeLibrary().Clear();
    try {
        std::unique_ptr<TSite> site =
            TWorkspace::LoadSiteFile(ScratchFile(QStringLiteral("Standort.lvsite"), data, size));
        ExerciseSite(site.get());
    } catch (const TError&) {
    }
    TypeLibrary().Clear();
    return 0;
}
