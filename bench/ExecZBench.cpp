#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "beam/BeamState.h"
#include "companion/Fft.h"
#include "sim/Simulation.h"

using namespace Kiv::Application;
using namespace Kiv::Image;
using namespace Kiv::SignalProcess;

namespace {

using Clock = std::chrono::steady_clock;

// F: the median wall time of one-thread inverse transforms of size n on a measured plan, taken
// next to the run so that both see the same machine.
double InverseFftMs(int n)
{
    PrepareFft(n, 1);
    SimpleImageC g(n, n);
    std::mt19937 random(1);
    std::uniform_real_distribution<double> uniform(-1, 1);
    for (std::size_t i = 0; i < g.Length(); ++i)
        g.Data()[i] = Complex(uniform(random), uniform(random));
    std::vector<double> wall;
    for (int i = 0; i < 31; ++i) {
        const auto start = Clock::now();
        IFft2DUnscaledInPlace(g, 1);
        benchmark::DoNotOptimize(g.Data());
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::nth_element(wall.begin(), wall.begin() + wall.size() / 2, wall.end());
    return wall[wall.size() / 2];
}

// One interactive Exec Z as the worker body runs it, after a first run of the same size has
// made the plans: clear the trace, make the source, cut it to the cone, the depth operation
// with its metrics and profile. Arguments: N, cap by levels (0: flat disc), FFT threads (0: one
// per core, as the worker). Counters: F in ms and the time per run in units of F.
void BM_ExecZ(benchmark::State& state)
{
    const int n       = static_cast<int>(state.range(0));
    const bool cap    = state.range(1) != 0;
    const int threads = static_cast<int>(state.range(2));
    LiveParameters params;
    BeamState results;
    Simulation sim(params, results);
    params.SetN(n);
    params.Set(Flag::HalfAngle, cap);
    results.Reallocate(n, 20);
    SetFftThreads(threads);
    QuietWorker worker;
    const auto run = [&] {
        sim.ClearBeam(worker);
        const auto source = cap ? sim.MakeCapByLevels(worker) : sim.MakeFlatSource();
        const ConeCut cut = sim.CutToCriticalCone(*source->field);
        sim.ExecZ(worker, params.Get(Input::Z), source->field, cut.d2);
    };
    run(); // the first run of the size
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        run();
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    const double f          = InverseFftMs(n);
    state.counters["F_ms"]  = f;
    state.counters["per_F"] = totalMs / (double(state.iterations()) * f);
    SetFftThreads(0);
}

} // namespace

BENCHMARK(BM_ExecZ)
    ->ArgNames({"N", "cap", "threads"})
    ->Args({512, 0, 0})
    ->Args({512, 0, 1})
    ->Args({512, 1, 0})
    ->Args({256, 0, 0})
    ->Args({1024, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
