// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file from arbitrary bytes: read, the program's keys looked up and written back.
#include "fuzz/fuzzinput.h"

#include "model/errors.h"
#include "storage/inifile.h"

// Lookups run first on the freshly read TIniFile, then two values are written and the whole text
// is produced, so the writes have to work on whatever structure the reader made of the input. A
// TError is an accepted outcome; an exception of another type leaves the function and ends the
// process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzApplication(false);
    try {
        TIniFile ini(ScratchFile(QStringLiteral("Rangiro.ini"), data, size));
        (void)ini.ReadString(QStringLiteral("Allgemein"), QStringLiteral("Datenordner"), {});
        (void)ini.ReadString(QStringLiteral("Darstellung"), QStringLiteral("Skin"), {});
        for (const char* key : {"Name", "Strasse", "Ort", "Telefon", "EMail", "Web"})
            (void)ini.ReadString(QStringLiteral("Hersteller"), QString::fromLatin1(key), {});
        // The key may be present, absent or repeated in the input, so this write meets each of
        // these cases.
        ini.WriteString(QStringLiteral("Allgemein"), QStringLiteral("Datenordner"),
                        QStringLiteral("/home/anna/Standorte"));
        ini.WriteString(QStringLiteral("Darstellung"), QStringLiteral("Skin"),
                        QStringLiteral("Dunkel"));
        (void)ini.Text();
    } catch (const TError&) {
    }
    return 0;
}
