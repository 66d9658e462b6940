#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RefinedTestSupport.h"
#include "oracle/RayleighIntegral.h"
#include "oracle/TwoFluidField.h"
#include "sim/RefinedModel.h"
#include "sim/RefinedWarnings.h"

// The refined model away from its axis, against references computed without it: the Rayleigh
// integral over the radiating surface, the textbook coefficients of a fluid–fluid boundary, and
// the plane-wave integral through a boundary, and the sampling criterion its band limit stands
// for.
namespace Kiv::Application::Testing {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

constexpr double pi = 3.141592653589793;

// The reference itself: on the axis it is the closed form of the piston and of O'Neil's bowl
// (1e-12: rounding of sums of some 10⁵ terms), and off the axis it does not move when the
// panels are made twice as many each way (1e-12).
TEST(RayleighIntegral, MeetsTheClosedFormsAndIsConverged)
{
    const double k = 2 * pi / 15, a = 150;
    for (double z : {100.0, 375.0, 1500.0}) {
        SCOPED_TRACE(z);
        const double piston = 200 * std::abs(std::sin(k * (std::sqrt(z * z + a * a) - z) / 2));
        EXPECT_NEAR(std::abs(Oracle::RayleighField(0, z, 15, a, std::nullopt)), piston,
                    1e-12 * 200);
        const double theta = 22 * pi / 180, r = a / std::sin(theta);
        const double s = z + r * (1 - std::cos(theta)); // from the apex
        const double bowl =
            100 * std::abs(2 / (1 - s / r) * std::sin(k * (std::sqrt(z * z + a * a) - s) / 2));
        EXPECT_NEAR(std::abs(Oracle::RayleighField(0, z, 15, a, theta)), bowl, 1e-12 * bowl);
        for (const std::optional<double> shape : {std::optional<double>(), std::optional(theta)}) {
            const Complex coarse = Oracle::RayleighField(90, z, 15, a, shape);
            const Complex fine   = Oracle::RayleighField(90, z, 15, a, shape, pi / 2);
            EXPECT_LT(std::abs(coarse - fine), 1e-12 * std::abs(fine));
        }
    }
}

struct PlaneCase
{
    std::string name;
    Setup setup;
    Propagation propagation;
    double depthUm; // below the rim plane
    double bound;   // relative L2 over the samples
    const char* reason;
};

void PrintTo(const PlaneCase& c, std::ostream* os)
{
    *os << c.name;
}

// The largest error of a field along the row next to the axis, from the axis to the window's
// edge (`samples` samples; the field is radially symmetric), as a share of the largest exact
// value there: exactAt(ρ) is the reference at ρ µm from the axis.
template <class ExactAt>
double WorstShareOfPeak(const SimpleImageC& field, const Setup& s, int samples, ExactAt&& exactAt)
{
    const int n        = s.n;
    const double pitch = s.widthUm / n, centre = (n - 1) / 2.0;
    double peak = 0, worst = 0;
    for (int x = n / 2; x < n; x += n / 2 / samples) {
        const Complex exact = exactAt(pitch * std::hypot(x - centre, n / 2 - centre));
        peak                = std::max(peak, std::abs(exact));
        worst               = std::max(worst, std::abs(field(n / 2, x) - exact));
    }
    return worst / peak;
}

std::optional<double> HalfAngleRad(const Setup& s)
{
    if (!s.halfAngleDeg)
        return std::nullopt;
    return *s.halfAngleDeg * pi / 180;
}

double FocalDepth(const Setup& s)
{
    return s.diameterUm / 2 / std::tan(*s.halfAngleDeg * pi / 180);
}

std::vector<PlaneCase> PlaneCases()
{
    const Setup pistonWide{1200, 256, 300, std::nullopt};
    const Setup piston{600, 256, 300, std::nullopt};
    const Setup cap10{1200, 512, 500, 10.0};
    const Setup cap22{580, 512, 240, 22.0};
    // Pitches just over half a wavelength: the band-limited transfer function carries these.
    const Setup pistonCoarse{1200, 256, 300, std::nullopt, 9};
    const Setup cap10Coarse{1200, 128, 500, 10.0};
    const double a2l = 150.0 * 150.0 / 15; // the last maximum on the axis
    return {
        {"PistonBySpectrum", pistonWide, Propagation::AngularSpectrum, a2l, 1e-5,
         "the sampled Rayleigh kernel over the source as the grid holds it (2.9e-6 measured)"},
        {"PistonByIntegration", piston, Propagation::NumericalIntegration, a2l, 1e-3,
         "padded source summed point by point at a pitch of lambda/6.4 (4.0e-4 measured)"},
        {"Cap10FocalPlaneBySpectrum", cap10, Propagation::AngularSpectrum, FocalDepth(cap10), 1e-6,
         "the sampled Rayleigh kernel over the bowl's rim-plane velocity (2.8e-7 measured)"},
        {"Cap22FocalPlaneByIntegration", cap22, Propagation::NumericalIntegration,
         FocalDepth(cap22), 2e-3, "padded bowl field from its sampled spectrum (1.4e-3 measured)"},
        {"PistonByTransferFunction", pistonCoarse, Propagation::AngularSpectrum, 150.0 * 150.0 / 9,
         2e-3,
         "the piston's slowly decaying spectrum cut at the band limit, its neighbouring "
         "periods 2W away (1.25e-3 measured)"},
        {"Cap10FocalPlaneByTransferFunction", cap10Coarse, Propagation::AngularSpectrum,
         FocalDepth(cap10Coarse), 1.5e-3,
         "bowl spectrum sampled at df = 1/(2W) across its edge at k sin(theta) (1.03e-3)"},
    };
}

class ReferencePlane : public testing::TestWithParam<PlaneCase>
{
};

// Across a depth plane, from the axis to the edge of the window (16 samples of the row next to
// the axis: the field is radially symmetric), the refined field is the Rayleigh integral's,
// phase included. Each bound leaves 40 % or more over the error measured; a doubled κ = 0
// sample errs by 2.5 times that error or more. A band limit twice too wide errs by 1.5 times or
// more where the transfer function carries the field (pitches over half a wavelength); on finer
// pitches the sampled Rayleigh kernel carries it and no band limit applies.
TEST_P(ReferencePlane, RefinedFieldIsTheRayleighIntegral)
{
    const PlaneCase& c = GetParam();
    SimFixture fx(c.setup.n);
    Apply(fx, c.setup);
    RefinedRun run(fx, c.propagation);
    const SimpleImageC field = run.FieldAt(c.depthUm);
    const int n              = c.setup.n;
    const double pitch = c.setup.widthUm / n, centre = (n - 1) / 2.0;
    std::optional<double> theta;
    if (c.setup.halfAngleDeg)
        theta = *c.setup.halfAngleDeg * pi / 180;
    double diff = 0, norm = 0;
    for (int x = n / 2; x < n; x += n / 32) {
        const double rho = pitch * std::hypot(x - centre, n / 2 - centre);
        const Complex exact =
            Oracle::RayleighField(rho, c.depthUm, c.setup.lambdaUm, c.setup.diameterUm / 2, theta);
        const Complex refined = field(n / 2, x);
        diff += std::norm(refined - exact);
        norm += std::norm(exact);
    }
    if (std::getenv("VELMARIS_PRINT_ERRORS"))
        std::printf("%-30s rel. L2 %.2e\n", c.name.c_str(), std::sqrt(diff / norm));
    EXPECT_LT(std::sqrt(diff / norm), c.bound) << c.reason;
}

INSTANTIATE_TEST_SUITE_P(Refined, ReferencePlane, testing::ValuesIn(PlaneCases()),
                         [](const auto& info) { return info.param.name; });

// Where the transfer function's band limit falls short, in a window barely wider than the
// transducer or under waves near grazing, the field comes from the sampled Rayleigh kernel: every
// point of the plane, from the axis to the window's edge, holds the Rayleigh integral to 0.5 % of
// the plane's peak (measured: 1e-6 for the discs, 3e-4 for the bowl). By the band-limited transfer
// function alone these planes err by 0.3 to 7.5 %.
struct WindowCase
{
    std::string name;
    Setup setup;
    double depthUm;
};

void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<WindowCase> WindowCases()
{
    const auto disc = [](double widthUm, int n, double diameterUm, double lambdaUm) {
        return Setup{widthUm, n, diameterUm, std::nullopt, lambdaUm};
    };
    const Setup cap45{330, 256, 300, 45.0};
    const double far = 300.0 * 300.0 / 2 / 60; // 2a²/λ, the disc's last maximum
    return {
        {"DiscIn1p1D", disc(660, 256, 600, 60), far},
        {"DiscIn2D", disc(1200, 256, 600, 60), far},
        {"DiscIn4D", disc(2400, 256, 600, 60), far},
        {"DiscNearGrazing", disc(4000, 512, 1200, 50), 400},
        {"Cap45In1p1DFocalPlane", cap45, FocalDepth(cap45)},
        {"Cap45In1p1DAt0p7F", cap45, 0.7 * FocalDepth(cap45)},
    };
}

class NarrowWindow : public testing::TestWithParam<WindowCase>
{
};

TEST_P(NarrowWindow, EveryPointHoldsTheRayleighIntegral)
{
    const WindowCase& c = GetParam();
    SimFixture fx(c.setup.n);
    Apply(fx, c.setup);
    const SimpleImageC field = RefinedRun(fx, Propagation::AngularSpectrum).FieldAt(c.depthUm);
    const std::optional<double> theta = HalfAngleRad(c.setup);
    const double worst                = WorstShareOfPeak(field, c.setup, 16, [&](double rho) {
        return Oracle::RayleighField(rho, c.depthUm, c.setup.lambdaUm, c.setup.diameterUm / 2,
                                                    theta);
    });
    if (std::getenv("VELMARIS_PRINT_ERRORS"))
        std::printf("%-24s worst %.2e of the peak\n", c.name.c_str(), worst);
    EXPECT_LT(worst, 5e-3);
}

INSTANTIATE_TEST_SUITE_P(Refined, NarrowWindow, testing::ValuesIn(WindowCases()),
                         [](const auto& info) { return info.param.name; });

// The plane-wave reference through a boundary is the Rayleigh integral where the boundary is
// none (1e-9 of the peak: rounding of some 10⁴ terms), and through a real one does not move when
// its panels are made twice as many (1e-9).
TEST(TwoFluidField, IsTheRayleighIntegralAcrossNoBoundaryAndIsConverged)
{
    const double a = 300, lambda = 50;
    for (const std::optional<double> shape :
         {std::optional<double>(), std::optional<double>(22 * pi / 180)}) {
        const double z = shape ? 700 : 1800;
        SCOPED_TRACE(z);
        const Oracle::Fluid water{lambda, 1.5}, faster{4.2 * lambda, 6.3};
        const Oracle::TwoFluidField none(a, shape, water, water, z / 2, z, 1000);
        const Oracle::TwoFluidField real(a, shape, water, faster, z / 2, z, 1000);
        const Oracle::TwoFluidField finer(a, shape, water, faster, z / 2, z, 1000, 2);
        const double peak = std::abs(Oracle::RayleighField(0, z, lambda, a, shape));
        for (double rho : {0.0, 100.0, 400.0, 1000.0}) {
            EXPECT_LT(std::abs(none.At(rho) - Oracle::RayleighField(rho, z, lambda, a, shape)),
                      1e-9 * peak)
                << rho;
            EXPECT_LT(std::abs(real.At(rho) - finer.At(rho)), 1e-9 * peak) << rho;
        }
    }
}

// Below a boundary into another fluid every point of the plane, from the axis to the window's
// edge, holds the plane-wave integral with each wave's own transmission coefficient to 0.5 % of
// the plane's peak. The field is carried on from what passed the boundary within the window (by
// the sampled kernel on a pitch within half medium 2's wavelength, else by plane waves from that
// plane alone), so no neighbouring period's waves come back in, however steeply the boundary
// bends them: through the periodic transfer function of the whole path the bowls into a fluid
// 4.2 times faster erred by 8 to 19 %.
struct BoundaryCase
{
    std::string name;
    Setup setup;
    double lambda2Um, boundaryUm, depthUm;
    const char* measured;
};

void PrintTo(const BoundaryCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<BoundaryCase> BoundaryCases()
{
    const Setup cap22{2000, 256, 1200, 22.0}, cap45{2000, 512, 1200, 45.0},
        cap10{2000, 512, 1200, 10.0}, disc{2400, 256, 1000, std::nullopt, 30};
    return {
        {"Cap22IntoFasterFluid", cap22, 63, 1000, 2000,
         "1.2e-3 (8.4e-2 by the transfer function); medium 1's pitch is over lambda/2"},
        {"Cap45IntoFasterFluid", cap45, 63, 300, 600, "2.3e-4 (1.7e-1)"},
        {"Cap45JustBelowTheBoundary", cap45, 63, 300, 303,
         "9.9e-5, within two pitches of the boundary by the transfer function (5.8e-4)"},
        {"Cap10FarBelow", cap10, 63, 1500, 5000,
         "3.1e-3 (1.9e-1), the waves the coefficients spread beyond the window left out"},
        {"DiscIntoSlowerFluid", disc, 7.5, 4167, 10000,
         "3.1e-3 (1.2e-2 by the periodic plane waves of the whole path), medium 2 on a pitch "
         "over lambda/2: plane waves from the window's field at the boundary carry it"},
    };
}

class ThroughABoundary : public testing::TestWithParam<BoundaryCase>
{
};

TEST_P(ThroughABoundary, EveryPointHoldsThePlaneWaveIntegral)
{
    const BoundaryCase& c   = GetParam();
    const Testing::Setup& s = c.setup;
    // Impedances in proportion to the speeds, as of two fluids of one density.
    const Oracle::Fluid upper{s.lambdaUm, 1.5}, lower{c.lambda2Um, 1.5 * c.lambda2Um / s.lambdaUm};
    SimFixture fx(s.n);
    Apply(fx, s);
    fx.params.Set(Input::Lambda2, lower.lambdaUm);
    fx.params.Set(Input::R1, upper.impedance);
    fx.params.Set(Input::R2, lower.impedance);
    fx.params.Set(Input::Z1, c.boundaryUm);
    const SimpleImageC field = RefinedRun(fx, Propagation::AngularSpectrum).FieldAt(c.depthUm);
    const Oracle::TwoFluidField exact(s.diameterUm / 2, HalfAngleRad(s), upper, lower, c.boundaryUm,
                                      c.depthUm, s.widthUm / 2);
    const double worst = WorstShareOfPeak(field, s, 16, [&](double rho) { return exact.At(rho); });
    if (std::getenv("VELMARIS_PRINT_ERRORS"))
        std::printf("%-26s worst %.2e of the peak\n", c.name.c_str(), worst);
    EXPECT_LT(worst, 5e-3) << "measured " << c.measured;
}

INSTANTIATE_TEST_SUITE_P(Refined, ThroughABoundary, testing::ValuesIn(BoundaryCases()),
                         [](const auto& info) { return info.param.name; });

// On a pitch over half a wavelength the grid holds plane waves only up to asin(λ/(2·pitch))
// along its axes (39.8° at the defaults), and the disc's rim waves reach the window's row from
// up to a + W/2 away: the warning speaks exactly where they come steeper than that and the field
// misses the integral by more than 0.5 % of the plane's peak (measured: 2.4 % at 2 mm, 0.16 %
// at 5.1 mm), and the W it names, a pitch within λ/2, makes the field exact.
TEST(RefinedCoarsePitch, WarnsWhereTheRimWavesAreMissedAndNamesWhatCarriesThem)
{
    struct Case
    {
        double widthUm, depthUm;
        bool warns;
    };
    const Testing::Setup defaults{6000, 512, 2400, std::nullopt};
    for (const Case& c :
         {Case{6000, 2000, true}, Case{6000, 5100, false}, Case{3840, 2000, false}}) {
        SCOPED_TRACE(testing::Message() << c.widthUm << " " << c.depthUm);
        SimFixture fx(defaults.n);
        Testing::Setup s = defaults;
        s.widthUm        = c.widthUm;
        Apply(fx, s);
        fx.params.Set(Input::Z, c.depthUm);
        Parameters p       = fx.params.Snapshot();
        p.model            = Model::Refined;
        const auto warning = RimWaveWarning(p);
        EXPECT_EQ(warning.has_value(), c.warns);
        if (warning) {
            EXPECT_NE(warning->find("use W ≤ 3840 µm at N = 512."), std::string::npos) << *warning;
        }
        const SimpleImageC field = RefinedRun(fx, Propagation::AngularSpectrum).FieldAt(c.depthUm);
        const Oracle::Fluid water{s.lambdaUm, 1.5};
        const Oracle::TwoFluidField exact(s.diameterUm / 2, std::nullopt, water, water, 10000,
                                          c.depthUm, s.widthUm / 2);
        const double worst =
            WorstShareOfPeak(field, s, 32, [&](double rho) { return exact.At(rho); });
        EXPECT_EQ(worst > 5e-3, c.warns) << worst;
    }
}

// The band limit passes a propagating component only while the transfer function's phase
// z·sqrt(k² − κ²), sampled at df, turns by at most π from it to its neighbour along either
// axis; along the axis it stops at the step where that turn would pass π, so on these grids the
// last step passed turns by more than 0.8π (a limit too narrow stops short of it). Read from
// what Propagate leaves of a spectrum of ones.
TEST(RefinedBandLimit, PassesWhatTheFrequencyStepSamples)
{
    struct Case
    {
        Refined::PaddedGrid g;
        double lambdaUm, zUm;
    };
    const Case cases[] = {{{64, 600}, 15, 1000}, {{64, 600}, 15, 5000}, {{64, 400}, 40, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.g.widthUm << " " << c.lambdaUm << " " << c.zUm);
        const int n     = c.g.n;
        const double dk = 2 * pi * c.g.Df(), k = 2 * pi / c.lambdaUm;
        SimpleImageC passed(n, n);
        for (std::size_t i = 0; i < passed.Length(); ++i)
            passed.Data()[i] = 1;
        Refined::Propagate(passed, c.g, c.lambdaUm, c.zUm, 0);
        const auto propagating = [&](int my, int mx) {
            return dk * dk * (double(mx) * mx + double(my) * my) < k * k;
        };
        const auto phase = [&](int my, int mx) {
            return c.zUm * std::sqrt(k * k - dk * dk * (double(mx) * mx + double(my) * my));
        };
        const auto inBand = [&](int my, int mx) {
            return propagating(my, mx) && passed(my, mx) != Complex(0, 0);
        };
        // The largest turn between neighbours that both pass, along x and along y.
        double largest = 0;
        int steps      = 0;
        for (int my = 0; my < n; ++my)
            for (int mx = 0; mx + 1 < n; ++mx) {
                if (inBand(my, mx) && inBand(my, mx + 1)) {
                    largest = std::max(largest, phase(my, mx) - phase(my, mx + 1));
                    ++steps;
                }
                if (inBand(mx, my) && inBand(mx + 1, my))
                    largest = std::max(largest, phase(mx, my) - phase(mx + 1, my));
            }
        EXPECT_LE(largest, pi);
        EXPECT_GT(steps, n);
        int last = 0;
        while (last + 1 < n && inBand(0, last + 1))
            ++last;
        ASSERT_TRUE(last + 1 < n && propagating(0, last + 1)) << "the limit lies beyond the grid";
        EXPECT_GT(phase(0, last - 1) - phase(0, last), 0.8 * pi);
    }
}

// The window's own band limit, which drops whole runs of a row at once, is Propagate's: the
// field of a spectrum times its transfer function within the limit is the field of the
// propagated spectrum (1e-13: the same sums, rounded alike but for the product's order).
TEST(RefinedBandLimit, WindowKeepsWhatPropagateKeeps)
{
    const Refined::PaddedGrid g{64, 600};
    SimpleImageC spectrum(64, 64);
    for (int my = 0; my < 64; ++my)
        for (int mx = 0; mx < 64; ++mx)
            spectrum(my, mx) = Complex(std::cos(0.3 * mx + my), 1.0 / (1 + mx + my));
    for (double z : {1000.0, 5000.0}) {
        SCOPED_TRACE(z);
        const SimpleImageC transfer = Refined::Transfer(g, 15, z, 0);
        const Refined::BandLimit band(g, 15, z);
        SimpleImageC propagated = spectrum;
        Refined::Propagate(propagated, g, 15, z, 0);
        EXPECT_LT(RelativeL2(Refined::Window(spectrum, g, 1, &transfer, &band),
                             Refined::Window(propagated, g)),
                  1e-13);
    }
}

// cos θ2 of a plane wave meeting the boundary at θ1, by Snell's law sin θ2 = (λ2/λ1)·sin θ1;
// beyond the critical angle i·sqrt(sin²θ2 − 1), the wave that dies away below the boundary.
Complex RefractedCosine(double theta1, double lambda1, double lambda2)
{
    const double sin2 = lambda2 / lambda1 * std::sin(theta1);
    return sin2 <= 1 ? Complex(std::sqrt(1 - sin2 * sin2), 0)
                     : Complex(0, std::sqrt(sin2 * sin2 - 1));
}

// Media of unequal speeds and impedances, into a faster one (critical angle 22°) and into a
// slower one, at angles from normal incidence to grazing: each plane wave gets the textbook
// pressure coefficients T = 2·Z2·cos θ1/(Z2·cos θ1 + Z1·cos θ2) and
// R = (Z2·cos θ1 − Z1·cos θ2)/(Z2·cos θ1 + Z1·cos θ2), the transmitted one carried as
// p/sqrt(Z), so times sqrt(Z1/Z2) (1e-12: the angles and κ round differently).
TEST(RefinedBoundary, MatchesTheTextbookCoefficients)
{
    const Layer water{3000, 15, 0, 1.5}, fast{300, 40, 0, 4.9};
    struct Case
    {
        const char* name;
        Layer from, to;
    };
    const Case cases[] = {{"IntoFaster", water, fast}, {"IntoSlower", fast, water}};
    for (const Case& c : cases)
        for (double degrees : {0.0, 10.0, 20.0, 21.9, 30.0, 60.0, 89.0}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << degrees);
            const double theta1 = degrees * pi / 180;
            const double kappa  = 2 * pi / c.from.lambdaUm * std::sin(theta1);
            const double z1 = c.from.impedance, z2 = c.to.impedance;
            const Complex cos1(std::cos(theta1), 0);
            const Complex cos2  = RefractedCosine(theta1, c.from.lambdaUm, c.to.lambdaUm);
            const Complex denom = z2 * cos1 + z1 * cos2;
            const Complex t     = 2.0 * z2 * cos1 / denom * std::sqrt(z1 / z2);
            const Complex r     = (z2 * cos1 - z1 * cos2) / denom;
            EXPECT_LT(std::abs(Refined::TransmissionCoefficient(kappa, c.from, c.to) - t), 1e-12);
            EXPECT_LT(std::abs(Refined::ReflectionCoefficient(kappa, c.from, c.to) - r), 1e-12);
        }
}

} // namespace
} // namespace Kiv::Application::Testing
