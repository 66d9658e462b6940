#pragma once

#include "companion/KivThread.h"
#include "run/Simulation.h"

namespace Kiv::Application::Oracle {

// The cap by height levels with the literal propagator throughout: every level filled,
// propagated by LiteralPropagate (attenuated while the flag is set), added in space, then the
// stop check, the profile of the partial sum and Int32 l + 1.
FieldPtr LiteralCapByLevels(Simulation& sim, Worker& thread, bool& stopped, double& d2);

} // namespace Kiv::Application::Oracle
