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
// there is nothing to say, and below a boundary into another fluid, where the field is carried
// on from what passed the boundary within the window, only the cone at the boundary must fit.
std::optional<std::string> BeamWidthWarning(const Parameters& p);

// A pitch over λ1/2: the grid carries plane waves only up to sin θ = λ1/(2·pitch) along its
// axes, and the waves a disc's or a cap's rim sends reach the window's row through the axis, at
// depth d (Z, or Z1 when deeper), from up to r = a + W/2 away, at sin θ = r/sqrt(r² + d²). Where
// those are steeper the field is not exact (measured: the flat disc of the defaults at Z = 2 mm,
// 2.4 % of the plane's peak; the default lens's side lobes). Names the depth from which it is,
// and the W at this N, or the N at this W, of a pitch within λ1/2, where the sampled Rayleigh
// kernel carries the field exactly.
std::optional<std::string> RimWaveWarning(const Parameters& p);

} // namespace Kiv::Application
