#include <benchmark/benchmark.h>

#include "companion/Memory.h"

// The window's memory settings, so that its kernels are timed as it runs them.
int main(int argc, char** argv)
{
    Kiv::Common::SetFreedMemory(Kiv::Common::FreedMemory::KeepForReuse);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
