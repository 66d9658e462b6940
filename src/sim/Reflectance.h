#pragma once

#include <optional>
#include <vector>

#include "sim/LayeredStack.h"
#include "sim/Media.h"

namespace Kiv::Application::PlaneWaves {

// A stack's reflection coefficient against the angle of incidence in the coupling fluid, with
// the shares of the incident energy flux reflected and carried into the last layer.
struct Reflectance
{
    std::vector<double> angleDeg;
    std::vector<double> magnitude;
    std::vector<double> phase; // rad, in (−π, π]
    std::vector<double> energyReflected;
    std::vector<double> energyLongitudinal;
    std::vector<double> energyShear;
};

// At the angles 0, step, 2·step, ... up to the largest not beyond maxDeg, each the decimal it
// names (steps and the maximum are taken in thousandths of a degree). Throws a KivException
// unless 0 < step and 0 ≤ max < 90.
Reflectance ReflectanceOf(const LayeredStack& stack, double stepDeg, double maxDeg);

// cR/cS of an isotropic solid of the given cS/cL: the root below 1 of the Rayleigh equation
// (2 − ξ)² = 4·sqrt(1 − ξ·(cS/cL)²)·sqrt(1 − ξ), ξ = (cR/cS)².
double RayleighRatio(double shearOverLongitudinal);

// The angles of incidence in the coupling fluid, degrees, at which the first solid below it
// turns its longitudinal and its shear wave evanescent and launches its leaky Rayleigh wave;
// none for a wave no faster than sound in the coupling fluid, or without a solid.
struct StackAngles
{
    std::optional<double> longitudinal, shear, rayleigh;
};
StackAngles AnglesOf(const Media& media);

} // namespace Kiv::Application::PlaneWaves
