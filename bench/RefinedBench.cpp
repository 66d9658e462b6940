#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "beam/BeamState.h"
#include "companion/Fft.h"
#include "run/Simulation.h"
#include "run/WorkerSink.h"
#include "sim/Materials.h"
#include "sim/ModelSource.h"
#include "sim/RefinedKernel.h"
#include "sim/RefinedModel.h"

using namespace Kiv::Application;
using namespace Kiv::Image;

namespace {

Parameters RefinedParameters(int n, bool cap)
{
    Parameters p     = Parameters::Defaults();
    p.fullPixelWidth = n;
    p.model          = Model::Refined;
    p.Set(Flag::HalfAngle, cap);
    return p;
}

// The source spectrum of the default flat disc (closed form per sample) or 22° bowl (table).
void BM_RefinedSource(benchmark::State& state)
{
    const Parameters p = RefinedParameters(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(Refined::MakeSourceSpectrum(p, {}));
}
BENCHMARK(BM_RefinedSource)->ArgsProduct({{256, 512, 1024}, {0, 1}})->Unit(benchmark::kMillisecond);

// One depth row's work: band limit, weights, twiddle and the inverse transform of the window.
void BM_RefinedWindow(benchmark::State& state)
{
    const Parameters p = RefinedParameters(static_cast<int>(state.range(0)), false);
    const auto g       = Refined::GridOf(p);
    const auto source  = *Refined::MakeSourceSpectrum(p, {});
    const Refined::BandLimit band(g, 15, 2000);
    const SimpleImageC transfer = Refined::Transfer(g, 15, 2000, 0);
    Kiv::SignalProcess::PrepareFft(g.n, 1);
    Refined::WindowMaker maker(g, 1);
    SimpleImageC out(g.n, g.n);
    for (auto _ : state) {
        maker.Make(source, &transfer, &band, out);
        benchmark::DoNotOptimize(out.Data());
    }
}
BENCHMARK(BM_RefinedWindow)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

// One depth of the source's own medium by the sampled Rayleigh kernel (its spectrum on the
// padded grid, times the velocity, then the window), against BM_RefinedWindow's one depth by
// the band-limited transfer function: what a row costs where the kernel carries the field.
void BM_RefinedKernelDepth(benchmark::State& state)
{
    const Parameters p = RefinedParameters(static_cast<int>(state.range(0)), false);
    const auto g       = Refined::GridOf(p);
    SimpleImageC velocity =
        Refined::VelocitySpectrum(*Refined::MakeSourceSpectrum(p, {}), g, 15, 0);
    Refined::WeighForWindow(velocity, g);
    Kiv::SignalProcess::PrepareFft(g.n, 1);
    Kiv::SignalProcess::PrepareEvenFft(2 * g.n, 1);
    Refined::KernelTransfer kernel(g, 1);
    Refined::WindowMaker maker(g, 1);
    SimpleImageC spectrum(g.n, g.n), out(g.n, g.n);
    for (auto _ : state) {
        kernel.Make(Refined::KernelOf::Velocity, 2000, 15, 0, spectrum);
        Refined::MultiplyInto(spectrum, velocity);
        maker.MakeWeighed(spectrum, nullptr, out);
        benchmark::DoNotOptimize(out.Data());
    }
}
BENCHMARK(BM_RefinedKernelDepth)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_RefinedTransfer(benchmark::State& state)
{
    const Parameters p = RefinedParameters(static_cast<int>(state.range(0)), false);
    const auto g       = Refined::GridOf(p);
    for (auto _ : state)
        benchmark::DoNotOptimize(Refined::Transfer(g, 15, 2000, 0));
}
BENCHMARK(BM_RefinedTransfer)->Arg(512)->Unit(benchmark::kMillisecond);

// The rows of a Trace Z of the parameters, source included, as the worker body runs them.
void TraceRowsOf(benchmark::State& state, const Parameters& p)
{
    BeamState results(p.N(), p.H());
    QuietWorker worker;
    WorkerSink sink(worker, results);
    const RunDescription spec = RunDescription::Of(p);
    const int threads         = Kiv::SignalProcess::FftThreads();
    for (auto _ : state) {
        ModelSource source(spec, sink);
        benchmark::DoNotOptimize(source.CutToCriticalCone());
        TraceRows(
            spec, results, worker, [&](const LegSettings& s) { return source.FirstLeg(s); },
            DepthEngine::LanesFor(spec.propagation, threads),
            DepthEngine::FftThreadsPerLane(spec.propagation, threads));
    }
}

// The rows of a default Trace Z (H = 500, flat disc or 22° bowl) under either model, source
// included, as the worker body runs them: the refined model's cost against the specified one's.
void BM_TraceZRows(benchmark::State& state)
{
    Parameters p       = Parameters::Defaults();
    p.fullPixelWidth   = static_cast<int>(state.range(0));
    const bool refined = state.range(1) != 0;
    p.Set(Flag::HalfAngle, state.range(2) != 0);
    p.model = refined ? Model::Refined : Model::Specified;
    TraceRowsOf(state, p);
}
BENCHMARK(BM_TraceZRows)
    ->ArgsProduct({{512}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The rows of a default lens's Trace Z under the refined model into 300 µm below medium 1: the
// panel's fluid medium 2 (0), an aluminium half-space (1), or eight layers (8), source included.
// A stack adds work per spatial frequency, not per sample of each depth.
void BM_SpecimenTraceZRows(benchmark::State& state)
{
    Parameters p     = Parameters::Defaults();
    p.fullPixelWidth = 512;
    p.model          = Model::Refined;
    p.Set(Flag::HalfAngle, true);
    const auto layer = [](const char* name, double thicknessUm) {
        return LayerDescriptionOf(*MaterialByName(name), thicknessUm);
    };
    if (state.range(0) == 1)
        p.specimen = {layer("aluminium", 300)};
    else if (state.range(0) == 8)
        p.specimen = {layer("mould-compound", 40), layer("copper", 10), layer("silicon", 60),
                      layer("pmma", 20),           layer("gold", 2),    layer("fused-silica", 50),
                      layer("aluminium", 40),      layer("steel", 78)};
    TraceRowsOf(state, p);
}
BENCHMARK(BM_SpecimenTraceZRows)
    ->ArgName("layers")
    ->Arg(0)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// One Exec Z of the default lens (22° bowl, N from the argument, Z = 2000 µm) under either model,
// source included, as the worker body runs it: plans made before the timed loop.
void BM_LensExecZ(benchmark::State& state)
{
    Parameters p     = Parameters::Defaults();
    p.fullPixelWidth = static_cast<int>(state.range(0));
    p.model          = state.range(1) != 0 ? Model::Refined : Model::Specified;
    p.Set(Flag::HalfAngle, true);
    BeamState results(p.N(), p.H());
    QuietWorker worker;
    WorkerSink sink(worker, results);
    const RunDescription spec = RunDescription::Of(p);
    const auto run            = [&] {
        ModelSource source(spec, sink);
        benchmark::DoNotOptimize(source.CutToCriticalCone());
        DepthEngine engine(
                       spec, sink, [&](const LegSettings& s) { return source.FirstLeg(s); },
                       Kiv::SignalProcess::FftThreads());
        engine.ExecZ(p.Get(Input::Z));
    };
    run();
    for (auto _ : state)
        run();
}
BENCHMARK(BM_LensExecZ)
    ->ArgNames({"N", "refined"})
    ->ArgsProduct({{512}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
