#pragma once

#include <vector>

#include "companion/SimpleImage.h"

namespace Kiv::Application {

// Rows and columns lo to hi, both inclusive, whose source samples a propagator leg sums.
struct IntegrationBox
{
    int lo = 0;
    int hi = 0;
};

// The box around the centre c reaching d2 pixels out, within 0 … length − 1; any d2, however
// large, converts without overflow.
IntegrationBox IntegrationBoxOf(double c, double d2, int length);

// Gives every sample of the square grid the observation-line entry nearest to its own distance
// from the centre; the corners, beyond the line's reach, take entry 0.
void FillRadially(Kiv::Image::SimpleImageC& grid, const std::vector<Kiv::Image::Complex>& line);

} // namespace Kiv::Application
