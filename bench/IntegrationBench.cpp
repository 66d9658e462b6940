#include <memory>
#include <mutex>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "beam/BeamState.h"
#include "companion/Fft.h"
#include "companion/KivThread.h"
#include "oracle/LiteralIntegration.h"
#include "run/Simulation.h"
#include "sim/SpecifiedLegs.h"

using namespace Kiv::Application;
using namespace Kiv::Image;
using namespace Kiv::SignalProcess;

namespace {

struct LegSetup
{
    explicit LegSetup(int n) : sim(params, results)
    {
        params.SetN(n);
        results.Reallocate(n, 20);
        source = sim.MakeTransducerSonic(d2);
        sim.LimitByCriticalAngle(*source, d2);
    }
    LiveParameters params;
    BeamState results;
    Simulation sim;
    FieldPtr source;
    double d2 = 0;
};

// One leg at the defaults: the flat disc cut to the critical-angle circle, propagated 2000 µm
// through medium 1 (the first leg of exec-z --z 2000).
template <bool literal> void BM_IntegrationLeg(benchmark::State& state)
{
    LegSetup setup(static_cast<int>(state.range(0)));
    const double lambda = setup.params.Get(Input::Lambda1);
    const double alpha  = setup.params.Get(Input::Alpha1);
    for (auto _ : state) {
        FieldPtr field = literal ? Oracle::PropagateByNumericalIntegration(
                                       setup.sim, lambda, 2000, setup.d2, setup.source, alpha)
                                 : setup.sim.PropagateByNumericalIntegration(lambda, 2000, setup.d2,
                                                                             setup.source, alpha);
        benchmark::DoNotOptimize(field.get());
    }
}

// The cap by direct integration at the defaults.
template <bool literal> void BM_CapByIntegration(benchmark::State& state)
{
    LegSetup setup(static_cast<int>(state.range(0)));
    setup.params.Set(Flag::HalfAngle, true);
    QuietWorker worker;
    for (auto _ : state) {
        bool stopped = false;
        double d2    = 0;
        FieldPtr field =
            literal
                ? Oracle::MakeCurvatureTransducerSonicByNumericalIntegration(setup.sim, worker,
                                                                             stopped, d2)
                : setup.sim.MakeCurvatureTransducerSonicByNumericalIntegration(worker, stopped, d2);
        benchmark::DoNotOptimize(field.get());
    }
}

// A whole Trace Z by integration at the default inputs (H = 500, both legs) as the worker body
// runs it: every row's legs, metrics, profile and trace row, on both cores. Compare with
// BM_InverseFft (F) of the same N; the target is 6·H·F. Argument: attenuation.
void BM_IntegrationTraceZ(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    LegSetup setup(n);
    setup.params.Set(Flag::Attenuation, state.range(1) != 0);
    const Parameters p = setup.params.Snapshot();
    const int rows     = p.H();
    setup.results.Reallocate(n, rows);
    QuietWorker worker;
    const RunDescription spec = RunDescription::Of(p);
    for (auto _ : state)
        TraceRows(
            spec, setup.results, worker,
            [&](const LegSettings& s) {
                return SpecifiedFirstLeg(spec, {setup.source, setup.d2}, s);
            },
            1, 1);
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(BM_IntegrationTraceZ)
    ->ArgNames({"N", "att"})
    ->Args({256, 0})
    ->Args({512, 0})
    ->Args({512, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_IntegrationLeg<true>)
    ->Name("BM_IntegrationLegLiteral")
    ->ArgName("N")
    ->Arg(256)
    ->Arg(512)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_IntegrationLeg<false>)
    ->Name("BM_IntegrationLegFast")
    ->ArgName("N")
    ->Arg(256)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CapByIntegration<true>)
    ->Name("BM_CapByIntegrationLiteral")
    ->ArgName("N")
    ->Arg(256)
    ->Arg(512)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CapByIntegration<false>)
    ->Name("BM_CapByIntegrationFast")
    ->ArgName("N")
    ->Arg(256)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
