#pragma once

#include <cstddef>

#include "companion/SimpleImage.h"
#include "sim/Geometry.h"
#include "sim/Media.h"
#include "sim/Parameters.h"
#include "sim/Sources.h"

namespace Kiv::Application {

// The specified model's boundary between two media, on a field in space.

// Multiplies by the amplitude transmission factor 2·sqrt(R1·R2)/(R1 + R2) from one layer into
// the next.
void TransmitBoundary(Kiv::Image::SimpleImageC& field, const Layer& from, const Layer& to);

// Cuts the grid to the critical-angle circle at the given boundary of the media (0: between
// the first two layers), the cone drawn from the aperture's rim at that boundary's critical
// angle down to its depth, when it fits the grid, and returns the cut; the grid is left alone
// when no critical angle exists or the circle does not fit.
ConeCut CutToCriticalCone(Kiv::Image::SimpleImageC& field, const Parameters& p, const Media& media,
                          std::size_t boundary);

// The field entering the layer below a boundary from the field arriving there, as a new grid:
// the transmission factor while attenuation is on, then the critical-cone cut, whose d2 the
// next leg takes. The arriving field is left as it is.
Source CrossBoundary(const Kiv::Image::SimpleImageC& arriving, const Parameters& p,
                     const Media& media, std::size_t boundary);

} // namespace Kiv::Application
