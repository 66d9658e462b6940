#include <complex>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "companion/Fft.h"
#include "companion/SimpleImage.h"

using namespace Kiv::Image;
using namespace Kiv::SignalProcess;

namespace {

// Forward 2-D transform in place, as the propagator runs it per depth. Arguments: N and the
// thread count (0: one per core). Planning happens before the timed loop.
void BM_Fft2DInPlace(benchmark::State& state)
{
    const int n       = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    SetFftThreads(threads);
    PrepareFft(n);
    SimpleImageC g(n, n);
    std::mt19937 random(1);
    std::uniform_real_distribution<double> uniform(-1, 1);
    for (std::size_t i = 0; i < g.Length(); ++i)
        g.Data()[i] = Complex(uniform(random), uniform(random));
    for (auto _ : state) {
        Fft2DInPlace(g);
        benchmark::DoNotOptimize(g.Data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(FftThreads()) + " thread(s)");
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(n) * n);
    SetFftThreads(0);
}

} // namespace

BENCHMARK(BM_Fft2DInPlace)
    ->ArgNames({"N", "threads"})
    ->ArgsProduct({{256, 512, 1024}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
