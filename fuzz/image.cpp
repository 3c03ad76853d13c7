// SPDX-License-Identifier: GPL-3.0-or-later
// A picture file chosen by the user, read and decoded as for a front picture or a plan.
#include "fuzz/fuzzinput.h"

#include "draw/images.h"
#include "model/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzApplication(true);
    try {
        QByteArray stored;
        QString ext;
        (void)LoadImageFile(ScratchFile(QStringLiteral("Bild.png"), data, size),
                            kTypeImageDecodeMax, stored, ext);
    } catch (const TError&) {
    }
    return 0;
}
