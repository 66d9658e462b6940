#pragma once

#include <vector>

#include "run/Simulation.h"
#include "run/Worker.h"
#include "sim/CurvedSource.h"

namespace Kiv::Application::Oracle {

// The cap by height levels as first written: every level filled, propagated on its own with
// sim.Propagate and added to the accumulator, the profile of the partial sum stored after each.
FieldPtr MakeCurvatureTransducerSonic(Simulation& sim, Worker& thread, bool& stopped, double& d2);

// One level of that loop: fills levelSource with level l and adds its propagated field to
// accumulator.
void AddPropagatedLevel(const Simulation& sim, const Parameters& prm, const LevelMap& map,
                        const std::vector<double>& levels, int l,
                        Kiv::Image::SimpleImageC& accumulator, const FieldPtr& levelSource);

} // namespace Kiv::Application::Oracle
