// SPDX-License-Identifier: GPL-3.0-or-later
// The version-1 documentation file ("Lanivo.json") from arbitrary bytes.
#include "fuzz/fuzzinput.h"

#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/workspace.h"

// Imports the input and hands the resulting site to ExerciseSite. The type library is global, so
// it is emptied first; otherwise types left by an earlier input could change the result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzApplication(true);
    TypeLibrary().Clear();
    try {
        std::unique_ptr<TSite> site =
            TWorkspace::ImportV1File(ScratchFile(QStringLiteral("Lanivo.json"), data, size));
        ExerciseSite(site.get());
    } catch (const TError&) {
    }
    return 0;
}
