#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "sim/LayeredStack.h"
#include "sim/Materials.h"

using namespace Kiv::Application;

namespace {

// Water over aluminium (state.range(0) == 2), or eight layers below the water, tens of
// wavelengths thick, at 200 MHz.
PlaneWaves::LayeredStack Stack(int layers)
{
    const auto layer = [](std::string_view name, double thicknessUm) {
        return PlaneWaves::WaveMediumOf(
            LayerOf(LayerDescriptionOf(*MaterialByName(name), thicknessUm), 200), 0, 0);
    };
    if (layers == 2)
        return PlaneWaves::LayeredStack({layer("water", 100), layer("aluminium", 100)});
    return PlaneWaves::LayeredStack({layer("water", 100), layer("mould-compound", 300),
                                     layer("copper", 35), layer("silicon", 200), layer("pmma", 25),
                                     layer("gold", 2), layer("fused-silica", 500),
                                     layer("aluminium", 150), layer("steel", 100)});
}

// 4096 radial spatial frequencies from normal incidence to twice the water's wavenumber, about
// as many as a radial table of one N = 512 run holds: every partial wave of every layer.
void BM_StackSolve(benchmark::State& state)
{
    const PlaneWaves::LayeredStack stack = Stack(static_cast<int>(state.range(0)));
    const double k                       = stack.Media().front().kL.real();
    for (auto _ : state)
        for (int i = 0; i < 4096; ++i)
            benchmark::DoNotOptimize(stack.Solve(2 * k * i / 4096));
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_StackSolve)->Arg(2)->Arg(9)->Unit(benchmark::kMillisecond);

// The same with the reflection coefficient alone.
void BM_StackReflection(benchmark::State& state)
{
    const PlaneWaves::LayeredStack stack = Stack(static_cast<int>(state.range(0)));
    const double k                       = stack.Media().front().kL.real();
    for (auto _ : state)
        for (int i = 0; i < 4096; ++i)
            benchmark::DoNotOptimize(stack.Reflection(2 * k * i / 4096));
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_StackReflection)->Arg(2)->Arg(9)->Unit(benchmark::kMillisecond);

} // namespace
