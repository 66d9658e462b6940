#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "beam/BeamState.h"
#include "companion/Fft.h"
#include "companion/KivThread.h"
#include "oracle/LiteralCurved.h"
#include "run/Simulation.h"
#include "sim/CurvedSource.h"

using namespace Kiv::Application;
using namespace Kiv::Image;
using namespace Kiv::SignalProcess;

namespace {

struct CapSetup
{
    explicit CapSetup(int n) : sim(params, results)
    {
        params.SetN(n);
        params.Set(Flag::HalfAngle, true);
        results.Reallocate(n, 20);
        PrepareFft(n);
    }
    LiveParameters params;
    BeamState results;
    Simulation sim;
};

// The literal kernel, level by level (fill, Propagate, add) on 16 levels spread over the cap;
// reported per level, with the estimate for all L levels (the level map not counted).
void BM_CapLevelsLiteralPerLevel(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CapSetup setup(n);
    const Parameters prm             = setup.params.Snapshot();
    CapHeights cap                   = MakeCapHeights(prm);
    const std::vector<double> levels = FormHeightLevels(cap.collected, cap.count);
    const LevelMap map               = MakeLevelMap(cap.table, levels, prm.D2());
    const int count                  = static_cast<int>(levels.size());
    constexpr int sampled            = 16;
    SimpleImageC accumulator(n, n);
    auto levelSource = std::make_shared<SimpleImageC>(n, n);
    for (auto _ : state)
        for (int i = 0; i < sampled; ++i)
            Oracle::AddPropagatedLevel(setup.sim, prm, map, levels, i * (count - 1) / (sampled - 1),
                                       accumulator, levelSource);
    state.counters["levels"]      = count;
    state.counters["s_per_level"] = benchmark::Counter(
        sampled * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * sampled);
}

// The product's cap by height levels, whole: heights, levels, level map and every level.
void BM_CapLevelsFast(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CapSetup setup(n);
    QuietWorker worker;
    for (auto _ : state) {
        bool stopped   = false;
        double d2      = 0;
        FieldPtr field = setup.sim.MakeCurvatureTransducerSonic(worker, stopped, d2);
        benchmark::DoNotOptimize(field.get());
    }
}

} // namespace

BENCHMARK(BM_CapLevelsLiteralPerLevel)
    ->ArgName("N")
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CapLevelsFast)
    ->ArgName("N")
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
