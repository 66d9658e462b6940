#pragma once

#include <functional>
#include <vector>

#include "beam/BeamState.h"
#include "sim/RunSink.h"

namespace Kiv::Common {
class SideBySide;
}

namespace Kiv::Application {

// The steps a cap's summed level routes share. The levels go in groups of `lanes` side by side;
// after each group, level by level in order: its part of the centre row added to the running
// row, the field made after the last level, the stop check, the profile stored (of the finished
// field after the last level, else of the running row) and StepDone l + 1. What differs between
// the routes is what adding a level means.
struct LevelSteps
{
    int count = 0;
    int lanes = 1; // 1, or 2 with a second thread to run them
    // Adds level l on lane `part`; false when a poll saw a stop midway.
    std::function<bool(int part, int l)> addLevel;
    // Adds level l, just made on lane `part`, to the running centre row.
    std::function<void(int part, int l)> addRow;
    // The magnitudes of the running centre row, as the profile shows them.
    std::function<const std::vector<double>&()> rowMagnitudes;
    // The field of every level, once the last one is added.
    std::function<FieldPtr()> field;
};

// The field of the levels; null when there are none. A stop throws RunStopped.
FieldPtr SumLevels(const LevelSteps& steps, RunSink& sink, Kiv::Common::SideBySide* side);

} // namespace Kiv::Application
