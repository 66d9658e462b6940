#include "sim/LevelSteps.h"

#include <algorithm>

#include "companion/SideBySide.h"

namespace Kiv::Application {

FieldPtr SumLevels(const LevelSteps& steps, RunSink& sink, Kiv::Common::SideBySide* side)
{
    bool added[2] = {true, true};
    for (int first = 0; first < steps.count; first += steps.lanes) {
        const auto addLevel = [&](int part) {
            const int l = first + part;
            if (l < steps.count)
                added[part] = steps.addLevel(part, l);
        };
        if (side)
            side->RunBoth(addLevel);
        else
            addLevel(0);

        for (int l = first; l < std::min(first + steps.lanes, steps.count); ++l) {
            if (!added[l - first])
                throw RunStopped{};
            steps.addRow(l - first, l);
            const FieldPtr field = l == steps.count - 1 ? steps.field() : nullptr;
            sink.Check();
            if (field)
                sink.StoreProfile(*field);
            else
                sink.StoreProfile(steps.rowMagnitudes());
            sink.Send(StepDone{l + 1});
            if (field)
                return field;
        }
    }
    return nullptr;
}

} // namespace Kiv::Application
