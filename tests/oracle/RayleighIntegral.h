#pragma once

#include <optional>

#include "companion/SimpleImage.h"

namespace Kiv::Application::Oracle {

// The field of a disc or a spherical bowl of rim radius a vibrating uniformly with ρ·c·u = 100
// in a rigid baffle, at rhoUm from the axis and zUm > 0 below the rim plane: the Rayleigh
// integral p = −(i·k·100/2π)·∫ e^{i·k·d}/d dS over the radiating surface itself (the bowl of
// half-angle θ sags behind the rim plane). Summed by composite 16-point Gauss–Legendre in the
// radius (the bowl's polar angle) and the azimuth, each panel holding at most panelPhase radians
// of the phase k·d (π: exact to rounding).
Kiv::Image::Complex RayleighField(double rhoUm, double zUm, double lambdaUm, double radiusUm,
                                  std::optional<double> halfAngleRad,
                                  double panelPhase = 3.141592653589793);

} // namespace Kiv::Application::Oracle
