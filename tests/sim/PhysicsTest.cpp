#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "CurvedSourceRecorder.h"
#include "SimTestSupport.h"
#include "run/Simulation.h"

// Checks that the computed fields mean what a user of an acoustic microscope expects of them,
// against closed forms of textbook acoustics. Each bound states what separates the sampled
// model from the ideal one.
namespace Kiv::Application::Testing {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

constexpr double pi     = 3.141592653589793;
constexpr double lambda = 15;  // µm, medium 1
constexpr double a      = 150; // aperture radius in µm

// A 300 µm aperture at pitch 5.86 µm (about λ/2.6): 51.2 samples across. Medium 1 is deep
// enough that every depth here lies in it.
void UseSmallAperture(SimFixture& fx, double widthUm)
{
    fx.params.Set(Input::FullWidth, widthUm);
    fx.params.Set(Input::D, 2 * a);
    fx.params.Set(Input::Lambda1, lambda);
    fx.params.Set(Input::Z1, 10000);
}

// The field at depth z through the depth pipeline, as a run computes it.
SimpleImageC FieldAt(SimFixture& fx, const FieldPtr& source, double d2, double z, bool integrate)
{
    ScriptedWorker worker;
    const bool stopped = integrate ? fx.sim.ExecZByNumericalIntegration(worker, z, source, d2)
                                   : fx.sim.ExecZ(worker, z, source, d2);
    EXPECT_FALSE(stopped);
    return *fx.results.PropagatedSonic();
}

// The axis runs between the four central samples, which are equal by symmetry.
double OnAxis(const SimpleImageC& f)
{
    const int h = f.Width() / 2;
    return std::abs((f(h - 1, h - 1) + f(h - 1, h) + f(h, h - 1) + f(h, h)) / 4.0);
}

// The field on the row coordinate c, left of the axis: the mean of the two rows beside it.
std::vector<Complex> CentreLine(const SimpleImageC& f)
{
    const int n = f.Width();
    std::vector<Complex> line(n / 2);
    for (int x = 0; x < n / 2; ++x)
        line[x] = (f(n / 2, x) + f(n / 2 - 1, x)) / 2.0;
    return line;
}

// Baffled circular piston: |p| = 2·100·|sin(π/λ·(√(z² + a²) − z))| on the axis, through the
// near-field maximum and minimum of order 1, the last maximum at a²/λ − λ/4 and the far field.
// The source here is a pressure of 100 over the disc, the piston a velocity: on the axis the
// edge wave then carries the obliquity z/√(z² + a²), which moves the field by up to
// 100·(1 − z/√(z² + a²)) from the piston's. Beyond that, 5 % of the 200 peak (10) covers the
// staircase edge of the sampled disc, which blurs the edge wave (worst at the near-field
// extremes), and the periodic images of the grid 3000 µm away.
TEST(Physics, FlatDiscFollowsTheBaffledPistonOnTheAxis)
{
    SimFixture fx(512);
    UseSmallAperture(fx, 3000);
    double d2         = 0;
    const auto source = fx.sim.MakeTransducerSonic(d2);
    for (bool integrate : {false, true}) {
        for (double z : {a * a / (3 * lambda) - 3 * lambda / 4, a * a / (2 * lambda) - lambda / 2,
                         a * a / lambda - lambda / 4, 2 * a * a / lambda}) {
            SCOPED_TRACE(testing::Message() << "integration " << integrate << ", z " << z);
            const double edge   = std::sqrt(z * z + a * a);
            const double piston = 2 * 100 * std::abs(std::sin(pi / lambda * (edge - z)));
            const double bound  = 100 * (1 - z / edge) + 10;
            EXPECT_NEAR(OnAxis(FieldAt(fx, source, d2, z, integrate)), piston, bound);
        }
    }
}

// O'Neil's focused spherical radiator, on the axis at distance s from the cap's vertex:
// |p| = 2·100/|1 − s/R|·|sin(k/2·(r_e − s))|, r_e the distance from the rim, and 100·k·h at
// the centre of curvature s = R (h the cap height). Depth z here counts from the rim plane,
// so s = z + h and r_e = √(z² + a²). θ = 15° gives R ≈ 579.6 µm, h ≈ 19.7 µm and a focal gain
// k·h ≈ 8.3. Bound: 10 % of the focal pressure. The height levels radiate as flat pressure
// patches with the axial obliquity rather than along the surface normal, about a²/(2R²) ≈ 3 %
// low at the focus; the 5.86 µm sampling of a cap only 51 samples across, and the converging
// beam's periodic images, add the rest (largest just before the focus).
TEST(Physics, CapByLevelsFollowsONeilsFocusedRadiatorOnTheAxis)
{
    SimFixture fx(256);
    UseSmallAperture(fx, 1500);
    const double thetaDeg = 15;
    fx.params.Set(Input::HalfAngle, thetaDeg);
    RecordingWorker worker;
    bool stopped   = false;
    double d2      = 0;
    const auto cap = fx.sim.MakeCurvatureTransducerSonic(worker, stopped, d2);
    ASSERT_TRUE(cap);

    const double theta = thetaDeg * pi / 180;
    const double r     = a / std::sin(theta);
    const double h     = r - r * std::cos(theta);
    const double k     = 2 * pi / lambda;
    const double focal = 100 * k * h;
    for (double z : {450.0, r * std::cos(theta), 700.0, 1000.0, 2000.0}) {
        SCOPED_TRACE(testing::Message() << "z " << z);
        const double s     = z + h;
        const double edge  = std::sqrt(z * z + a * a);
        const double oNeil = std::abs(s - r) < 1e-9 ? focal
                                                    : 2 * 100 / std::abs(1 - s / r) *
                                                          std::abs(std::sin(k / 2 * (edge - s)));
        EXPECT_NEAR(OnAxis(FieldAt(fx, cap, d2, z, false)), oNeil, 0.1 * focal);
    }
}

// Both propagators solve the same first Rayleigh–Sommerfeld problem, so their complex fields on
// the centre line agree, phase convention included. Bound: 4 % relative L2. The integration
// weights each sample by its pixel area (one point per pixel, coarse within a few pixels of
// the observation point), while the angular spectrum propagates the band-limited, periodic
// interpolation of the same samples and drops its evanescent part; its periodic images grow
// with depth.
TEST(Physics, AngularSpectrumMatchesNumericalIntegration)
{
    SimFixture fx(512);
    UseSmallAperture(fx, 3000);
    double d2         = 0;
    const auto source = fx.sim.MakeTransducerSonic(d2);
    for (double z : {100.0, a * a / (3 * lambda), a * a / lambda, 2 * a * a / lambda}) {
        SCOPED_TRACE(testing::Message() << "z " << z);
        const auto spectral   = CentreLine(FieldAt(fx, source, d2, z, false));
        const auto integrated = CentreLine(FieldAt(fx, source, d2, z, true));
        double diff = 0, norm = 0;
        for (std::size_t x = 0; x < spectral.size(); ++x) {
            diff += std::norm(spectral[x] - integrated[x]);
            norm += std::norm(integrated[x]);
        }
        EXPECT_LT(std::sqrt(diff / norm), 0.04);
    }
}

} // namespace
} // namespace Kiv::Application::Testing
