#include "sim/AScan.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "EchoTestSupport.h"
#include "companion/KivException.h"
#include "sim/Constants.h"

namespace Kiv::Application::Testing {
namespace {

using Echo::Complex;

// Rogers and Van Buren's diffraction correction of a disc of radius a heard by itself over a
// path of Fresnel parameter s = path·λ/a²: the mean pressure over the disc against a plane
// wave's, 1 − e^{−2πi/s}·(J0(2π/s) + i·J1(2π/s)), for ka ≫ 1.
Complex Diffraction(double s)
{
    const double x = twoPi / s;
    return 1.0 - std::exp(Complex(0, -x)) *
                     (std::cyl_bessel_j(0.0, x) + Complex(0, 1) * std::cyl_bessel_j(1.0, x));
}

// A 100 µm aluminium plate in water under a flat disc of 1.2 mm, 0.5 mm away, a Gaussian pulse
// of 100 MHz and 50 MHz at −6 dB. The echoes of the plate's faces are 2d/cL apart: the first two
// envelope maxima within one time sample. At normal incidence the second echo is the first
// times T01·T10·R12/R01 = −(1 − R²), R = (Z_Al − Z_w)/(Z_Al + Z_w), for plane waves; the disc's
// beam spreads more on the second echo's longer path, its Fresnel parameter 2z·λw/a² grown by
// 2d·λAl/a², which takes 1.6 % off that ratio at the centre frequency. The ratio holds to the
// plane waves' times that correction within 1 % (measured 0.3 %; without it, 1.9 % apart).
TEST(AScan, PlateEchoesAsThePlaneWavesSay)
{
    const Material& water = *MaterialByName("water");
    const Material& al    = *MaterialByName("aluminium");
    const double a = 600, z = 500, d = 100;
    const std::vector<LayerDescription> layers{
        LayerDescriptionOf(water, z), LayerDescriptionOf(al, d), LayerDescriptionOf(water, 100)};
    const Echo::AScan scan = Echo::ComputeAScan(LensParameters(2 * a, std::nullopt), layers,
                                                Echo::GaussianPulse(100, 50), 128);
    ASSERT_GE(scan.echoes.size(), 2u);
    const double dt = scan.tUs[1] - scan.tUs[0];
    EXPECT_NEAR(scan.echoes[0].tUs, 2 * z / water.speedL, dt);
    EXPECT_NEAR(scan.echoes[1].tUs - scan.echoes[0].tUs, 2 * d / al.speedL, dt);
    const double zw = water.density * water.speedL, za = al.density * al.speedL;
    const double r  = (za - zw) / (za + zw);
    const double lw = water.speedL / 100, la = al.speedL / 100;
    const double expected =
        (1 - r * r) * std::abs(Diffraction((2 * z * lw + 2 * d * la) / (a * a)) /
                               Diffraction(2 * z * lw / (a * a)));
    EXPECT_NEAR(scan.echoes[1].amplitude / scan.echoes[0].amplitude, expected, 0.01 * expected);
    for (std::size_t i = 1; i < scan.echoes.size(); ++i)
        EXPECT_GT(scan.echoes[i].tUs, scan.echoes[i - 1].tUs);
}

// The sent pulse alone (X = P on the band's frequencies): Parseval over the record,
// Σ|a(t)|²·dt = 4·Δf·Σ|X|², to rounding (1e-12); and the Gaussian's envelope, which peaks at 1
// at emission and falls to half at ±sqrt(2·ln 2)·σt, σt = 1/(2π·σf), σf = B/(2·sqrt(2·ln 2)):
// its −6 dB width read off the samples to 1e-3 (linear interpolation between samples a
// sixteenth of the width apart).
TEST(AScan, PulseKeepsItsEnergyAndWidth)
{
    const Echo::Pulse pulse = Echo::GaussianPulse(100, 40);
    const auto [lo, hi]     = pulse.Band();
    const int frequencies   = 256;
    const double df         = (hi - lo) / (frequencies - 1);
    std::vector<Complex> x;
    double energy = 0, scale = 0;
    for (int j = 0; j < frequencies; ++j)
        scale += 2 * df * std::abs(pulse.At(lo + j * df));
    for (int j = 0; j < frequencies; ++j) {
        x.push_back(pulse.At(lo + j * df) / scale);
        energy += 4 * df * std::norm(x.back());
    }
    const int samples = 4096;
    const double t0 = -0.5 / df, dt = 1 / df / samples;
    const std::vector<Complex> a = Echo::AnalyticSignal(lo, df, x, t0, samples);
    double sum                   = 0;
    for (const Complex& v : a)
        sum += std::norm(v) * dt;
    EXPECT_NEAR(sum, energy, 1e-12 * energy);

    EXPECT_NEAR(std::abs(a[samples / 2]), 1, 1e-9);
    std::size_t i = samples / 2;
    while (std::abs(a[i]) > 0.5)
        ++i;
    const double above = std::abs(a[i - 1]), below = std::abs(a[i]);
    const double half   = (i - 1 - samples / 2 + (above - 0.5) / (above - below)) * dt;
    const double sigmaT = 1 / (twoPi * 40 / (2 * std::sqrt(2 * std::log(2.0))));
    EXPECT_NEAR(half, std::sqrt(2 * std::log(2.0)) * sigmaT, 1e-3 * half);
}

// A pulse the user gives is taken between its samples linearly and is zero outside them; one
// that cannot be a spectrum is refused.
TEST(AScan, GivenPulse)
{
    Echo::Pulse given;
    given.givenMHz       = {50, 100, 150};
    given.givenAmplitude = {Complex(0, 0), Complex(2, 2), Complex(1, 0)};
    EXPECT_EQ(given.At(75), Complex(1, 1));
    EXPECT_EQ(given.At(125), Complex(1.5, 1));
    EXPECT_EQ(given.At(160), Complex(0, 0));
    EXPECT_EQ(given.Band(), (std::pair<double, double>(50, 150)));
    EXPECT_NO_THROW(Echo::CheckPulse(given));
    given.givenMHz = {50, 40, 150};
    EXPECT_THROW(Echo::CheckPulse(given), Kiv::Common::KivException);
    EXPECT_THROW(Echo::CheckPulse(Echo::GaussianPulse(100, 0)), Kiv::Common::KivException);
}

} // namespace
} // namespace Kiv::Application::Testing
