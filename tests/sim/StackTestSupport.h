#pragma once

#include <cmath>
#include <string_view>

#include "sim/ElasticWaves.h"
#include "sim/Materials.h"

namespace Kiv::Application::Testing {

using PlaneWaves::Complex;
using PlaneWaves::WaveMedium;

inline constexpr double degree = 3.141592653589793 / 180;

// A lossless layer of a material of the table at f MHz.
inline WaveMedium MaterialLayer(std::string_view name, double thicknessUm, double fMHz = 100)
{
    return PlaneWaves::WaveMediumOf(
        LayerOf(LayerDescriptionOf(*MaterialByName(name), thicknessUm), fMHz), 0, 0);
}

// A lossless layer of the given speeds (m/s; cS = 0: a fluid) and density (kg/m³) at f MHz.
inline WaveMedium LayerOfSpeeds(double cL, double cS, double density, double thicknessUm,
                                double fMHz = 100)
{
    LayerDescription spec{
        cS > 0 ? LayerKind::Solid : LayerKind::Fluid, thicknessUm, cL, cS, density, 0, 0, ""};
    return PlaneWaves::WaveMediumOf(LayerOf(spec, fMHz), 0, 0);
}

// κ of a wave of wavenumber k travelling at the angle θ (degrees) from the normal.
inline double KappaAt(Complex k, double angleDeg)
{
    return k.real() * std::sin(angleDeg * degree);
}

// cos of a lossless wave's angle from the normal: Re kz / k while it propagates, 0 once it is
// evanescent (it then carries no flux of its own).
inline double Cosine(Complex kz, Complex k)
{
    return kz.imag() == 0 ? kz.real() / k.real() : 0;
}

} // namespace Kiv::Application::Testing
