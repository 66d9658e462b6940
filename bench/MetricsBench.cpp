#include <cmath>

#include <benchmark/benchmark.h>

#include "beam/Metrics.h"
#include "beam/QuotedMetrics.h"

using namespace Kiv::Application;
using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

namespace {

// A disc of radius N/4 with a curved phase: the quoted width then walks a quarter of the centre
// line, about the longest walk a beam inside the window asks for.
SimpleImageC WideBeam(int n)
{
    SimpleImageC g(n, n);
    const double c = (n - 1) / 2.0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double r2 = (x - c) * (x - c) + (y - c) * (y - c);
            if (r2 <= n * n / 16.0)
                g(y, x) = std::polar(100.0, 1e-3 * r2);
        }
    return g;
}

// The whole beam record as the depth operations make it: the specified pass over N² samples and
// the quoted metrics. Argument: N.
void BM_MeasureBeam(benchmark::State& state)
{
    const SimpleImageC g = WideBeam(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasureBeam(g, -6, 6000));
}

// The quoted metrics alone, to set against the whole record. Argument: N.
void BM_MeasureQuoted(benchmark::State& state)
{
    const SimpleImageC g = WideBeam(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasureQuoted(g, -6, 6000));
}

} // namespace

BENCHMARK(BM_MeasureBeam)
    ->ArgName("N")
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeasureQuoted)
    ->ArgName("N")
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond);
