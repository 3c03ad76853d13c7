// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/common/memorymark.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Each call rereads /proc/self/status; the mark keeps VmRSS in kB, and later readings subtract it
// and divide by 1024, so a process that shrank gives a negative figure.
long ProcStatusKB(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(field);
    // The colon must follow directly, so a name that merely begins a longer one does not match;
    // strtol stops at the unit.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            value = std::strtol(line + n + 1, nullptr, 10);
    std::fclose(f);
    return value;
}

TMemoryMark::TMemoryMark()
{
    ::malloc_trim(0);
    FBeforeKB = ProcStatusKB("VmRSS");
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) { // "5" resets the peak
        std::fputs("5", f);
        std::fclose(f);
    }
}

double TMemoryMark::HeldMB() const
{
    ::malloc_trim(0);
    return static_cast<double>(ProcStatusKB("VmRSS") - FBeforeKB) / 1024.0;
}

double TMemoryMark::PeakMB() const
{
    return static_cast<double>(ProcStatusKB("VmHWM") - FBeforeKB) / 1024.0;
}
