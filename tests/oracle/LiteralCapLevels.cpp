#include "oracle/LiteralCapLevels.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "oracle/LiteralPropagate.h"
#include "sim/CurvedSource.h"

namespace Kiv::Application::Oracle {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

FieldPtr LiteralCapByLevels(Simulation& sim, Worker& thread, bool& stopped, double& d2)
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

    auto accumulator        = std::make_shared<SimpleImageC>(n, n);
    auto levelSource        = std::make_shared<SimpleImageC>(n, n);
    const std::size_t total = map.Length();
    for (int l = 0; l < count; ++l) {
        for (std::size_t k = 0; k < total; ++k)
            levelSource->Data()[k] =
                map.Data()[k] == l ? Complex(Simulation::initialAmplitude, 0) : Complex(0, 0);
        const FieldPtr propagated = LiteralPropagate(sim, prm.Get(Input::Lambda1), levels[l], d2,
                                                     levelSource, prm.Get(Input::Alpha1));
        for (std::size_t k = 0; k < total; ++k)
            accumulator->Data()[k] += propagated->Data()[k];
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
