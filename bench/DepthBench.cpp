#include <algorithm>
#include <chrono>
#include <complex>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "beam/BeamState.h"
#include "companion/Fft.h"
#include "companion/KivThread.h"
#include "oracle/LiteralPropagate.h"
#include "run/Simulation.h"
#include "sim/DepthKernels.h"
#include "sim/MirrorQuarter.h"
#include "sim/SpecifiedLegs.h"

using namespace Kiv::Application;
using namespace Kiv::Image;
using namespace Kiv::SignalProcess;

namespace {

// Default trace inputs at grid n; medium 2 moves Z1 up to 100 µm, so that almost every row
// lies in the second medium.
Parameters TraceParameters(int n, bool attenuation, bool medium2)
{
    Parameters p     = Parameters::Defaults();
    p.fullPixelWidth = n;
    p.Set(Flag::Attenuation, attenuation);
    if (medium2) {
        p.Set(Input::Z1, 100);
        p.Set(Input::Z2, 3200);
    }
    return p;
}

struct TraceSetup
{
    explicit TraceSetup(const Parameters& p)
        : live(p), results(p.N(), p.H()), sim(live, results), rows(p.H()),
          step(p.TotalDepth() / (p.H() - 1))
    {
        source = sim.MakeTransducerSonic(d2);
        sim.LimitByCriticalAngle(*source, d2);
    }
    LiveParameters live;
    BeamState results;
    Simulation sim;
    QuietWorker worker;
    FieldPtr source;
    double d2 = 0;
    int rows;
    double step;
};

// F, the unit of every speed target here: one single-threaded inverse transform on a plan
// made with FFTW_MEASURE.
void BM_InverseFft(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PrepareFft(n, 1);
    SimpleImageC g = RandomGrid(n);
    for (auto _ : state) {
        IFft2DUnscaledInPlace(g, 1);
        benchmark::ClobberMemory();
    }
}

// One row's field of a mirror-symmetric source on one thread, from the quarter spectrum and a
// transfer quadrant multiplied together (as a lane carries them) to the mirror-filled N × N
// grid: the twiddle pass, the (N/2)² transform and the fill.
void BM_QuarterField(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PrepareFft(n / 2, 1);
    TraceSetup t(TraceParameters(n, false, false));
    const MirrorQuarter quarter(n);
    SimpleImageC product = DepthKernels::MakeTransferQuadrant(n, 15, 1000, 6000);
    DepthKernels::MultiplyBy(product, quarter.Spectrum(*t.source, 1));
    MirrorQuarter::Scratch scratch(n);
    SimpleImageC out(n, n);
    for (auto _ : state) {
        quarter.Field(product, scratch, out, 1);
        benchmark::ClobberMemory();
    }
}

// A whole Trace Z of H = 500 rows as the worker body runs it: every row's field, metrics,
// profile and trace row. Arguments: N, lanes (1: one thread; 2: both cores), attenuation,
// medium 2. Plans are made before the timed loop. Counters: the time in units of H·F, in wall
// time and, with one lane, in the thread's CPU time over F's (on a busy machine the steadier).
void BM_TraceZ(benchmark::State& state)
{
    const int n     = static_cast<int>(state.range(0));
    const int lanes = static_cast<int>(state.range(1));
    TraceSetup t(TraceParameters(n, state.range(2) != 0, state.range(3) != 0));
    PrepareFft(n, 1);
    PrepareFft(n / 2, 1); // a mirror-symmetric source is worked on one quarter
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        const auto start          = std::chrono::steady_clock::now();
        const double cpuStart     = ThreadSeconds();
        const RunDescription spec = RunDescription::Of(t.live.Snapshot());
        TraceRows(
            spec, t.results, t.worker,
            [&](const LegSettings& s) {
                return SpecifiedFirstLeg(spec, {t.source, t.d2}, s);
            },
            lanes, 1);
        cpu += ThreadSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const FloorTimes f       = InverseFftSeconds(n);
    const double runs        = static_cast<double>(state.iterations());
    state.counters["rows"]   = t.rows;
    state.counters["F_ms"]   = f.wall * 1e3;
    state.counters["per_HF"] = wall / (runs * t.rows * f.wall);
    if (lanes == 1)
        state.counters["per_HF_cpu"] = cpu / (runs * t.rows * f.cpu);
}

// The literal depth operation on one thread at eight depths spread over the trace's rows;
// the time is scaled to the H rows of a whole trace.
void BM_LiteralTraceZ(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    TraceSetup t(TraceParameters(n, state.range(1) != 0, state.range(2) != 0));
    SetFftThreads(1);
    PrepareFft(n);
    constexpr int samples = 8;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < samples; ++s) {
            const int r = 1 + s * (t.rows - 2) / (samples - 1);
            Oracle::LiteralExecZ(t.sim, t.worker, r * t.step, t.source, t.d2);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() * t.rows / samples);
    }
    SetFftThreads(0);
    state.counters["rows"] = t.rows;
}

} // namespace

BENCHMARK(BM_InverseFft)
    ->ArgName("N")
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_QuarterField)
    ->ArgName("N")
    ->Arg(512)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_TraceZ)
    ->ArgNames({"N", "lanes", "att", "medium2"})
    ->Args({512, 1, 0, 0})
    ->Args({512, 2, 0, 0})
    ->Args({512, 1, 1, 0})
    ->Args({512, 2, 1, 0})
    ->Args({512, 1, 0, 1})
    ->Args({512, 2, 0, 1})
    ->Args({512, 1, 1, 1})
    ->Args({1024, 1, 0, 0})
    ->Args({1024, 2, 0, 0})
    ->Args({1024, 1, 1, 0})
    ->Args({1024, 2, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(BM_LiteralTraceZ)
    ->ArgNames({"N", "att", "medium2"})
    ->Args({512, 0, 0})
    ->Args({512, 1, 0})
    ->Args({512, 0, 1})
    ->Args({1024, 0, 0})
    ->Args({1024, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
