#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "beam/BeamState.h"
#include "companion/Fft.h"
#include "run/Simulation.h"

using namespace Kiv::Application;
using namespace Kiv::Image;
using namespace Kiv::SignalProcess;

namespace {

using Clock = std::chrono::steady_clock;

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
        bool stopped      = false;
        double d2         = 0;
        const auto source = cap ? sim.MakeCurvatureTransducerSonic(worker, stopped, d2)
                                : sim.MakeTransducerSonic(d2);
        sim.LimitByCriticalAngle(*source, d2);
        sim.ExecZ(worker, params.Get(Input::Z), source, d2);
    };
    run(); // the first run of the size
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        run();
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    const double f          = InverseFftSeconds(n).wall * 1e3;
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
