#pragma once

#include <optional>
#include <string>

#include "sim/Parameters.h"

namespace Kiv::Application {

// Where the refined model cannot be exact at the chosen grid, one sentence saying so and what
// would make it right; none under the specified model or when the grid does.

// The beam's steepest waves leave the window: the cone from the aperture's rim at the source's
// steepest angle (a cap's converging through its centre of curvature, a disc's diverging at its
// first diffraction null), refracted by Snell's law below Z1, reaches past W/2 above the bottom
// of the media. The padded grid's band limit then cuts those waves, and the field is not exact
// from that depth on. Names the depth and the W that keeps the cone inside down to Z1 + Z2.
// Where the sampled Rayleigh kernel carries the field (a pitch within half the medium's
// wavelength) waves that leave the window take nothing from its points: in the source's medium
// there is nothing to say, and below a boundary into another fluid, which the kernel crosses
// with the field that passed it within the window, only the cone at the boundary must fit.
std::optional<std::string> BeamWidthWarning(const Parameters& p);

// A flat disc's near field on a coarse pitch: at depth Z the waves from the disc's rim reach the
// axis at sin θ = a/sqrt(a² + Z²), steeper than its far field's first null, and a pitch above
// λ1/(2·sin θ) cannot carry them. Names the W at this N, or the N at this W, that would.
std::optional<std::string> RimWaveWarning(const Parameters& p);

} // namespace Kiv::Application
