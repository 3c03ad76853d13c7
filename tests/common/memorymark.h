// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How much memory a piece of work makes this process take, read from /proc (Linux). Shared by
// the tests and the benchmarks, so it needs neither the model nor a test framework.

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long ProcStatusKB(const char* field);

// Set before the work: the freed heap goes back to the system first, so that reused memory
// cannot hide growth, and the peak starts again from here.
class TMemoryMark {
public:
    TMemoryMark();
    // MB the resident memory now stands above the mark, the freed heap returned first.
    double HeldMB() const;
    // MB the resident peak since the mark rose above it.
    double PeakMB() const;

private:
    long FBeforeKB;
};
