#include "sim/SurfaceWave.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "EchoTestSupport.h"
#include "sim/Constants.h"
#include "sim/Reflectance.h"

namespace Kiv::Application::Testing {
namespace {

using Echo::Complex;

// The leaky Rayleigh wave of a solid half-space under a fluid: the root near the free one of
// ρs·[(kS² − 2κ²)² − 4κ²·qL·qS] + i·ρf·kS⁴·qL/kzf = 0 (q = sqrt(κ² − k²) in the solid, kzf
// the fluid's vertical wavenumber continued from the real axis, where it is positive), the
// zero of the liquid–solid reflection coefficient's denominator; Newton's method in complex κ
// from the free surface's root. Its speed is ω/Re κ.
double LeakySpeed(const Material& solid, double fluidSpeed, double fluidDensity, double fMHz)
{
    const double w = twoPi * fMHz, kL = w / solid.speedL, kS = w / solid.speedS;
    const double kf = w / fluidSpeed;
    const auto g    = [&](Complex kappa) {
        const Complex k2 = kappa * kappa;
        const Complex qL = std::sqrt(k2 - kL * kL), qS = std::sqrt(k2 - kS * kS);
        const Complex kzf = std::sqrt(kf * kf - k2);
        return solid.density * ((kS * kS - 2.0 * k2) * (kS * kS - 2.0 * k2) - 4.0 * k2 * qL * qS) +
               Complex(0, 1) * fluidDensity * std::pow(kS, 4) * qL / kzf;
    };
    Complex kappa = kS / PlaneWaves::RayleighRatio(solid.speedS / solid.speedL);
    for (int i = 0; i < 50; ++i) {
        const Complex h = 1e-7 * kappa;
        kappa -= g(kappa) * (2.0 * h) / (g(kappa + h) - g(kappa - h));
    }
    return w / kappa.real();
}

// A 45° bowl of 2.4 mm at 100 MHz over three solids in water, V(z) from the rim plane to the
// focus: the beat below the focus gives the leaky Rayleigh wave's speed within 0.25 % of the
// root of the water-loaded Rayleigh equation (measured 0.15 % fused silica, 0.10 % aluminium,
// 0.01 % steel; the ray relation's own offset, which falls with the lens's size). The free
// surface's root lies 0.56 %, 0.46 % and 0.05 % below the loaded one. The period against its
// speed by the ray relation, and the uncertainty below 1 %.
TEST(SurfaceWave, RayleighSpeedOfThreeSolidsUnderWater)
{
    const Material& water = *MaterialByName("water");
    const Parameters p    = LensParameters(2400, 45.0);
    for (const char* name : {"fused-silica", "aluminium", "steel"}) {
        SCOPED_TRACE(name);
        const std::vector<LayerDescription> layers = WaterOver(name);
        const Echo::VzCurve curve                  = Echo::ComputeVz(p, layers, 0, 1200, 1000);
        const auto wave = Echo::RayleighWaveOf(curve, Echo::LensOf(p), MediaOf(layers, 100), 100);
        ASSERT_TRUE(wave);
        const double leaky = LeakySpeed(*MaterialByName(name), water.speedL, water.density, 100);
        EXPECT_LT(std::abs(wave->speed / leaky - 1), 0.0025);
        const double sine = water.speedL / wave->speed, lambda = water.speedL / 100;
        EXPECT_NEAR(wave->periodUm, lambda / (2 * (1 - std::sqrt(1 - sine * sine))),
                    1e-9 * wave->periodUm);
        EXPECT_LT(wave->speedUncertainty, 0.01 * wave->speed);
    }
}

// No Rayleigh speed where the curve holds none: a flat disc has no focus to beat against; a
// 30° bowl cannot launch aluminium's wave at 31.4° (its strongest beat is a lateral wave);
// PMMA's Rayleigh wave is slower than water's sound and never leaks; a slower fluid below has
// no critical angle and gives no beat at all.
TEST(SurfaceWave, NoneWhereTheCurveShowsNone)
{
    struct Case
    {
        const char* name;
        Parameters p;
        std::vector<LayerDescription> layers;
    };
    const std::vector<Case> cases{
        {"disc", LensParameters(2400, std::nullopt), WaterOver("fused-silica")},
        {"30 deg over aluminium", LensParameters(2400, 30.0), WaterOver("aluminium")},
        {"pmma", LensParameters(2400, 45.0), WaterOver("pmma")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Echo::Lens lens     = Echo::LensOf(c.p);
        const Echo::VzCurve curve = Echo::ComputeVz(c.p, c.layers, 0, 1200, 600);
        EXPECT_FALSE(Echo::RayleighWaveOf(curve, lens, MediaOf(c.layers, 100), 100));
    }
    const std::vector<LayerDescription> slower{Fluid(1500, 1000, 3000), Fluid(1000, 3000, 1)};
    const Parameters p = LensParameters(2400, 45.0);
    EXPECT_FALSE(Echo::EstimateSurfaceWave(Echo::ComputeVz(p, slower, 0, 1200, 600),
                                           Echo::LensOf(p), 15, 100));
}

} // namespace
} // namespace Kiv::Application::Testing
