#include <vector>

#include <benchmark/benchmark.h>

#include "io/StackFile.h"
#include "sim/AScan.h"
#include "sim/Echo.h"
#include "sim/Materials.h"

using namespace Kiv::Application;

namespace {

// The defaults (the panel's two fluids, 100 MHz, a flat disc of 2.4 mm) with the window's cap
// of 22° when state.range(0) is 22.
Parameters Lens(int halfAngle)
{
    Parameters p = Parameters::Defaults();
    if (halfAngle) {
        p.Set(Input::HalfAngle, halfAngle);
        p.Set(Flag::HalfAngle, true);
    }
    return p;
}

// V(z) at 1000 positions from the rim plane down to the coupling fluid's thickness.
void BM_Vz(benchmark::State& state)
{
    const Parameters p                         = Lens(static_cast<int>(state.range(0)));
    const std::vector<LayerDescription> layers = Io::PanelLayers(p);
    for (auto _ : state)
        benchmark::DoNotOptimize(Echo::ComputeVz(p, layers, 0, layers.front().thicknessUm, 1000));
}
BENCHMARK(BM_Vz)->Arg(0)->Arg(22)->Unit(benchmark::kMillisecond);

// The A-scan of 512 frequencies of the flat disc at the defaults: the Gaussian pulse of the
// frequency, half as wide.
void BM_AScan(benchmark::State& state)
{
    const Parameters p                         = Lens(0);
    const std::vector<LayerDescription> layers = Io::PanelLayers(p);
    const Echo::Pulse pulse                    = Echo::GaussianPulse(100, 50);
    for (auto _ : state)
        benchmark::DoNotOptimize(Echo::ComputeAScan(p, layers, pulse, 512));
}
BENCHMARK(BM_AScan)->Unit(benchmark::kMillisecond);

} // namespace
