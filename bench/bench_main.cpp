// SPDX-License-Identifier: GPL-3.0-or-later
#include "benchchild.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    // Some figures are taken in a new process of this program, started by the benchmark itself.
    if (IsBenchChild(argc, argv))
        return RunBenchChild(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
