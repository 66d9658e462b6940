#include "oracle/LiteralCurved.h"

#include <cstdint>
#include <memory>

namespace Kiv::Application::Oracle {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

void AddPropagatedLevel(const Simulation& sim, const Parameters& prm, const LevelMap& map,
                        const std::vector<double>& levels, int l, SimpleImageC& accumulator,
                        const FieldPtr& levelSource)
{
    const std::size_t total   = map.Length();
    Complex* source           = levelSource->Data();
    const std::int32_t* entry = map.Data();
    for (std::size_t k = 0; k < total; ++k)
        source[k] = entry[k] == l ? Complex(Simulation::initialAmplitude, 0) : Complex(0, 0);

    FieldPtr propagated = sim.Propagate(prm.Get(Input::Lambda1), levels[l], prm.D2(), levelSource,
                                        prm.Get(Input::Alpha1));
    Complex* sum        = accumulator.Data();
    const Complex* part = propagated->Data();
    for (std::size_t k = 0; k < total; ++k)
        sum[k] += part[k];
}

FieldPtr MakeCurvatureTransducerSonic(Simulation& sim, Worker& thread, bool& stopped, double& d2)
{
    const Parameters prm = sim.Params().Snapshot();
    const int n          = prm.N();
    d2                   = prm.D2();

    CapHeights cap = MakeCapHeights(prm);
    if (thread.WaitStop()) {
        stopped = true;
        return nullptr;
    }
    const std::vector<double> levels = FormHeightLevels(cap.collected, cap.count);
    const int count                  = static_cast<int>(levels.size());
    thread.InvokeMain(StepCount{static_cast<std::uint32_t>(count)});

    const LevelMap map = MakeLevelMap(cap.table, levels, d2);
    if (thread.WaitStop()) {
        stopped = true;
        return nullptr;
    }

    auto accumulator = std::make_shared<SimpleImageC>(n, n);
    auto levelSource = std::make_shared<SimpleImageC>(n, n);
    for (int l = 0; l < count; ++l) {
        AddPropagatedLevel(sim, prm, map, levels, l, *accumulator, levelSource);
        if (thread.WaitStop()) {
            stopped = true;
            return nullptr;
        }
        sim.CopyToBeamProfile(thread, *accumulator);
        thread.InvokeMain(StepDone{l + 1});
    }
    return accumulator;
}

} // namespace Kiv::Application::Oracle
