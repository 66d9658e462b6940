#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "beam/BeamState.h"
#include "companion/Fft.h"
#include "run/Simulation.h"
#include "sim/CapLevelsAttenuated.h"
#include "sim/CurvedSource.h"

using namespace Kiv::Application;
using namespace Kiv::Image;
using namespace Kiv::SignalProcess;

namespace {

using Clock = std::chrono::steady_clock;

// Smallest and middle value of a set of timings.
std::pair<double, double> MinAndMedian(std::vector<double> times)
{
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    const double median = times[times.size() / 2];
    return {*std::min_element(times.begin(), times.end()), median};
}

// The cap by height levels with attenuation, whole (heights, levels, level map and every
// level), at the defaults. Arguments: N and the FFT threads (1: one thread; 2: both cores).
// Counters: L, F in ms and the time in units of L·F (wall time; with one thread also the
// thread's CPU time over F's). Plans are made before the timed loop.
void BM_CapLevelsAttenuated(benchmark::State& state)
{
    const int n       = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    LiveParameters params;
    BeamState results;
    Simulation sim(params, results);
    params.SetN(n);
    params.Set(Flag::HalfAngle, true);
    params.Set(Flag::Attenuation, true);
    results.Reallocate(n, 20);
    SetFftThreads(threads);
    PrepareFft(n);
    PrepareFft(n, 1);
    PrepareEvenFft(n, 1);
    PrepareEvenFft(n, threads);
    QuietWorker worker;

    const Parameters prm = params.Snapshot();
    CapHeights cap       = MakeCapHeights(prm);
    const auto levels    = FormHeightLevels(cap.collected, cap.count).size();

    double seconds = 0, cpuSeconds = 0;
    for (auto _ : state) {
        const auto start      = Clock::now();
        const double cpuStart = ThreadSeconds();
        bool stopped          = false;
        double d2             = 0;
        FieldPtr field        = sim.MakeCurvatureTransducerSonic(worker, stopped, d2);
        benchmark::DoNotOptimize(field.get());
        seconds    = std::chrono::duration<double>(Clock::now() - start).count();
        cpuSeconds = ThreadSeconds() - cpuStart;
    }
    const auto [f, fCpu]      = InverseFftSeconds(n);
    const double lf           = static_cast<double>(levels);
    state.counters["L"]       = lf;
    state.counters["F_ms"]    = f * 1e3;
    state.counters["per_L_F"] = seconds / (lf * f);
    if (threads == 1)
        state.counters["cpu_per_L_F"] = cpuSeconds / (lf * fCpu);
    SetFftThreads(0);
}

// One level of the kernel against F, each timed one by one in the thread's CPU time, levels and
// transforms interleaved so that both see the same load: 64 levels spread over the default cap.
// Counters: the level's cost in F, from the smallest and from the middle timings.
void BM_AttenuatedLevelCost(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    LiveParameters params;
    BeamState results;
    Simulation sim(params, results);
    params.SetN(n);
    params.Set(Flag::HalfAngle, true);
    params.Set(Flag::Attenuation, true);
    PrepareFft(n, 1);
    PrepareEvenFft(n, 1);
    const Parameters prm              = params.Snapshot();
    CapHeights cap                    = MakeCapHeights(prm);
    const std::vector<double> heights = FormHeightLevels(cap.collected, cap.count);
    const LevelMap map                = MakeLevelMap(cap.table, heights, prm.D2());
    const int count                   = static_cast<int>(heights.size());
    const AttenuatedLevelSum sum(n, prm.Get(Input::FullWidth), prm.Get(Input::Lambda1),
                                 sim.CalcAttenuationCoefficient(prm.Get(Input::Alpha1)), map,
                                 count);
    AttenuatedLevelSum::Part part = sum.MakePart(1);
    SimpleImageC g(n, n);
    std::vector<double> levelTimes, fftTimes;
    for (auto _ : state)
        for (int i = 0; i < 64; ++i) {
            const int l  = 1 + i * (count - 2) / 63;
            double start = ThreadSeconds();
            sum.AddLevel(l, heights[l], part, nullptr);
            levelTimes.push_back(ThreadSeconds() - start);
            start = ThreadSeconds();
            IFft2DUnscaledInPlace(g, 1);
            benchmark::DoNotOptimize(g.Data());
            fftTimes.push_back(ThreadSeconds() - start);
        }
    const auto [levelMin, levelMedian] = MinAndMedian(levelTimes);
    const auto [fMin, fMedian]         = MinAndMedian(fftTimes);
    state.counters["F_ms"]             = fMedian * 1e3;
    state.counters["level_F_min"]      = levelMin / fMin;
    state.counters["level_F_median"]   = levelMedian / fMedian;
}

} // namespace

BENCHMARK(BM_AttenuatedLevelCost)
    ->ArgName("N")
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_CapLevelsAttenuated)
    ->ArgNames({"N", "threads"})
    ->Args({256, 1})
    ->Args({256, 2})
    ->Args({512, 1})
    ->Args({512, 2})
    ->Args({1024, 1})
    ->Args({1024, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
