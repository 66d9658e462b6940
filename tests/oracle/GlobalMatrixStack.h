#pragma once

#include <vector>

#include "sim/LayeredStack.h"

namespace Kiv::Application::Oracle {

// The plane waves of one radial spatial frequency through a stack, as the global-matrix method
// writes them: every condition of every boundary in one dense system over all partial-wave
// amplitudes at once (each referenced where it starts, as the product does), solved by
// Gaussian elimination with partial pivoting. No boundary coefficients and no recursion.
PlaneWaves::StackWaves GlobalMatrixStack(const std::vector<PlaneWaves::WaveMedium>& media,
                                         double kappa);

} // namespace Kiv::Application::Oracle
