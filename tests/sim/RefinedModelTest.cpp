#include "sim/RefinedModel.h"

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
#include "run/Simulation.h"

// The refined model against closed forms of the radiators it stands for, and its boundary
// against the energy balance of a fluid–fluid interface. Each bound says what separates the
// sampled model from the ideal one.
namespace Kiv::Application::Testing {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;
using Propagation = Simulation::Propagation;

constexpr double pi = 3.141592653589793;

// The axis runs between the four central samples, which are equal by symmetry.
double NearAxis(const SimpleImageC& f)
{
    const int h = f.Width() / 2;
    return std::abs((f(h - 1, h - 1) + f(h - 1, h) + f(h, h - 1) + f(h, h)) / 4.0);
}

// Prints the table of errors when VELMARIS_PRINT_ERRORS is set (for the comparison notes).
bool PrintErrors()
{
    return std::getenv("VELMARIS_PRINT_ERRORS") != nullptr;
}

// On-axis amplitude of the ideal radiator at depth z below the rim plane: the piston's
// 2·100·|sin(k(√(z² + a²) − z)/2)|, or O'Neil's bowl 100·|2/(1 − s/R)|·|sin(k(√(z² + a²) − s)/2)|
// with s = z + h from the apex, and 100·k·h at the centre of curvature.
double OnAxisClosedForm(const Setup& s, double z)
{
    const double a = s.diameterUm / 2;
    const double k = 2 * pi / s.lambdaUm;
    if (!s.halfAngleDeg)
        return 2 * 100 * std::abs(std::sin(k * (std::sqrt(z * z + a * a) - z) / 2));
    const double theta = *s.halfAngleDeg * pi / 180;
    const double r     = a / std::sin(theta);
    const double h     = r - r * std::cos(theta);
    const double apex  = z + h;
    if (std::abs(1 - apex / r) < 1e-9)
        return 100 * k * h;
    return 100 * std::abs(2 / (1 - apex / r)) *
           std::abs(std::sin(k * (std::sqrt(z * z + a * a) - apex) / 2));
}

// The value the closed form's errors are measured against: the piston's near-field maximum
// 200, the bowl's focal amplitude 100·k·h.
double Scale(const Setup& s)
{
    if (!s.halfAngleDeg)
        return 200;
    const double a     = s.diameterUm / 2;
    const double theta = *s.halfAngleDeg * pi / 180;
    const double r     = a / std::sin(theta);
    return 100 * 2 * pi / s.lambdaUm * (r - r * std::cos(theta));
}

double RadiusOfCurvature(const Setup& s)
{
    return s.diameterUm / 2 / std::sin(*s.halfAngleDeg * pi / 180);
}

SimpleImageC SpecifiedField(SimFixture& fx, Propagation propagation, double z)
{
    ScriptedWorker worker;
    double d2       = 0;
    bool stopped    = false;
    FieldPtr source = fx.params.Get(Flag::HalfAngle)
                          ? fx.sim.MakeCurvatureTransducerSonic(worker, stopped, d2)
                          : fx.sim.MakeTransducerSonic(d2);
    fx.sim.LimitByCriticalAngle(*source, d2);
    const bool stop = propagation == Propagation::AngularSpectrum
                          ? fx.sim.ExecZ(worker, z, source, d2)
                          : fx.sim.ExecZByNumericalIntegration(worker, z, source, d2);
    EXPECT_FALSE(stop);
    return *fx.results.PropagatedSonic();
}

struct ClosedFormCase
{
    std::string name;
    Setup setup;
    Propagation propagation;
    std::vector<double> depthsUm; // below the rim plane
    double bound;                 // of the refined model, share of Scale()
    const char* reason;
};

std::vector<ClosedFormCase> ClosedFormCases()
{
    const Setup piston{600, 256, 300, std::nullopt};
    const double a2l = 150.0 * 150.0 / 15;
    const std::vector<double> pistonDepths{a2l / 3 - 11.25, a2l / 2 - 7.5, a2l - 3.75, 2 * a2l,
                                           5 * a2l};
    // Pitches well below λ/(2 sin θ), so that the cap's spatial frequencies are resolved and
    // the central samples, p/√2 off the axis, read the axis to 0.2 % at the focus
    // (1 − 2J1(v)/v ≈ v²/8 with v = k·(p/√2)·sin θ).
    const Setup cap10{1200, 512, 500, 10.0};
    const Setup cap22{580, 512, 240, 22.0};
    const Setup cap45{600, 1024, 140, 45.0};
    const auto capDepths = [](const Setup& s) {
        const double r = RadiusOfCurvature(s);
        const double h = r - r * std::cos(*s.halfAngleDeg * pi / 180);
        // From the rim plane through the focus (apex distance R) to 2R.
        std::vector<double> z{0.0};
        for (double share : {0.25, 0.5, 0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 2.0})
            if (share * r > h)
                z.push_back(share * r - h);
        return z;
    };
    // The bowl's spectrum is exact to the quadrature (a few 1e-9) and its table (cubics at df/8,
    // about 1e-5); what remains is the sampling at df = 1/(2W) of its sharp edge at k·sin θ,
    // a lattice-count error of about (2W·sin θ/λ)^(−4/3), and the central samples' offset.
    const char* bowl = "bowl spectrum sampled at df = 1/(2W); central samples p/sqrt(2) off axis";
    return {
        // In a window only 2D wide, on a pitch the sampled Rayleigh kernel resolves: the field
        // is the integral's, and what remains is the central samples' offset from the axis
        // (0.5 % at the first maximum; the band-limited transfer function left up to 1.3 %).
        {"PistonBySpectrum", piston, Propagation::AngularSpectrum, pistonDepths, 0.015,
         "central samples p/sqrt(2) off axis"},
        // The padded field summed sample by sample: no repeats at all; one point per pixel at
        // λ/6.4 is exact to a few 1e-3 for depths of many wavelengths.
        {"PistonByIntegration", piston, Propagation::NumericalIntegration, pistonDepths, 0.01,
         "padded source summed point by point at a pitch of lambda/6.4"},
        {"Cap10BySpectrum", cap10, Propagation::AngularSpectrum, capDepths(cap10), 0.01, bowl},
        {"Cap22BySpectrum", cap22, Propagation::AngularSpectrum, capDepths(cap22), 0.01, bowl},
        {"Cap45BySpectrum", cap45, Propagation::AngularSpectrum, capDepths(cap45), 0.01, bowl},
        {"Cap22ByIntegration", cap22, Propagation::NumericalIntegration, capDepths(cap22), 0.01,
         "padded bowl field summed point by point"},
    };
}

void PrintTo(const ClosedFormCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClosedForm : public testing::TestWithParam<ClosedFormCase>
{
};

TEST_P(ClosedForm, RefinedModelFollowsTheRadiatorOnTheAxis)
{
    const ClosedFormCase& c = GetParam();
    SimFixture fx(c.setup.n);
    Apply(fx, c.setup);
    const double scale = Scale(c.setup);
    RefinedRun run(fx, c.propagation);
    for (double z : c.depthsUm) {
        SCOPED_TRACE(testing::Message() << "z " << z);
        const double exact   = OnAxisClosedForm(c.setup, z);
        const double refined = NearAxis(run.FieldAt(z));
        if (PrintErrors()) {
            const double specified = NearAxis(SpecifiedField(fx, c.propagation, z));
            std::printf(
                "%-20s z %8.1f  closed form %8.2f  refined %+6.2f %%  specified %+6.2f %%\n",
                c.name.c_str(), z, exact, 100 * (refined - exact) / scale,
                100 * (specified - exact) / scale);
        }
        EXPECT_NEAR(refined, exact, c.bound * scale) << c.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Refined, ClosedForm, testing::ValuesIn(ClosedFormCases()),
                         [](const auto& info) { return info.param.name; });

// The same 2D-wide window under the specified model: its periodic grid lets the spreading beam
// re-enter, and its pressure disc is not the piston, so it errs by several per cent somewhere
// out to 5a²/λ, where the refined model keeps within 1.5 %.
TEST(RefinedModel, SpecifiedModelErrsInANarrowWindow)
{
    const ClosedFormCase c = ClosedFormCases().front();
    SimFixture fx(c.setup.n);
    Apply(fx, c.setup);
    double worst = 0;
    for (double z : c.depthsUm)
        worst = std::max(worst, std::abs(NearAxis(SpecifiedField(fx, c.propagation, z)) -
                                         OnAxisClosedForm(c.setup, z)));
    EXPECT_GT(worst, 0.05 * Scale(c.setup));
}

// Known values of the tables: J0 and J1 at their extrema, zeros and far out.
TEST(RefinedModel, BesselFunctionsMatchTheStandardLibrary)
{
    for (double x : {0.0, 0.5, 1.0, 2.404825557695773, 3.8317, 7.9, 8.1, 20.0, 150.0, 1234.5}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(Refined::BesselJ0(x), std::cyl_bessel_j(0.0, x), 2e-8);
        EXPECT_NEAR(Refined::BesselJ1(x), std::cyl_bessel_j(1.0, x), 2e-8);
        EXPECT_NEAR(Refined::BesselJ1(-x), -std::cyl_bessel_j(1.0, x), 2e-8);
    }
}

// The bowl's integral against closed forms. Straight down (κ = 0) it is
// R·(e^{i·k·h} − 1)/(i·k) for every half-angle (1e-8: the quadrature's panels hold at most 2π
// of phase each). As the bowl flattens it tends to the disc's a²·J1(κa)/(κa): at θ = 0.01° its
// sag h is 0.013 µm and the two differ by at most k·h·a²/2 (about 6e-3 of a²/2).
TEST(RefinedModel, BowlIntegralMatchesClosedForms)
{
    const double k = 2 * pi / 15, a = 150;
    for (double thetaDeg : {0.1, 10.0, 22.0, 45.0}) {
        SCOPED_TRACE(thetaDeg);
        const double theta = thetaDeg * pi / 180, r = a / std::sin(theta);
        const double h      = r - r * std::cos(theta);
        const Complex exact = r * (std::polar(1.0, k * h) - Complex(1, 0)) / Complex(0, k);
        EXPECT_LT(std::abs(Refined::SourceIntegral(0, k, a, theta) - exact),
                  1e-8 * std::abs(exact));
    }
    const double theta = 0.01 * pi / 180;
    const double h     = a / std::sin(theta) * (1 - std::cos(theta));
    for (double kappa : {0.0, 0.01, 0.05, 0.2, 0.5}) {
        SCOPED_TRACE(kappa);
        const Complex disc = Refined::SourceIntegral(kappa, k, a, std::nullopt);
        const Complex bowl = Refined::SourceIntegral(kappa, k, a, theta);
        EXPECT_LT(std::abs(bowl - disc), k * h * a * a / 2);
    }
}

// The padded field's spectrum and back again: the two cosine transforms are inverses
// (1e-12: a round trip in double), and the fast synthesis is the literal cosine sum.
TEST(RefinedModel, SynthesisIsTheCosineSumAndAnalysisItsInverse)
{
    const Refined::PaddedGrid g{8, 80};
    SimpleImageC spectrum(8, 8);
    for (int my = 0; my < 8; ++my)
        for (int mx = 0; mx < 8; ++mx)
            spectrum(my, mx) = Complex(std::cos(my + 2.0 * mx), std::sin(3.0 * my - mx));
    const SimpleImageC padded = Refined::PaddedField(spectrum, g);
    // u(x) = df²·Σ over ±mx, ±my of U·e^{i 2π f·x}, x measured from the centre of the 2N grid.
    double worst = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            Complex sum(0, 0);
            for (int my = -7; my <= 7; ++my)
                for (int mx = -7; mx <= 7; ++mx) {
                    const double phase =
                        2 * pi * g.Df() * g.PitchUm() * (mx * (i - 7.5) + my * (j - 7.5));
                    sum += spectrum(std::abs(my), std::abs(mx)) * std::polar(1.0, phase);
                }
            worst = std::max(worst, std::abs(sum * (g.Df() * g.Df()) - padded(j, i)));
        }
    EXPECT_LT(worst, 1e-12 * 64);
    EXPECT_LT(RelativeL2(Refined::SpectrumOfPadded(padded, g), spectrum), 1e-12);
    EXPECT_LT(RelativeL2(Refined::Window(spectrum, g), Refined::CropWindow(padded)), 1e-12);
}

} // namespace
} // namespace Kiv::Application::Testing

namespace Kiv::Application::Testing {
namespace {

// cos θ of a plane wave of radial wavenumber κ in a medium of wavelength λ, on the branch that
// decays beyond k.
Complex Cosine(double kappa, double lambdaUm)
{
    const double k = 2 * pi / lambdaUm;
    return std::sqrt(Complex(1 - (kappa / k) * (kappa / k), 0));
}

struct BoundaryCase
{
    const char* name;
    Layer from, to;
};

// Water into a faster solid-like medium (critical angle 22°), into a slower one (no critical
// angle), and equal wavelengths with unequal impedances.
const BoundaryCase boundaryCases[] = {
    {"IntoFaster", {3000, 15, 0, 1.5}, {300, 40, 0, 4.9}},
    {"IntoSlower", {3000, 40, 0, 4.9}, {300, 15, 0, 1.5}},
    {"EqualSpeeds", {3000, 15, 0, 1.5}, {300, 15, 0, 30}},
};

// Straight through, each plane wave gets exactly the factor of the specified model; below the
// critical angle it keeps its energy flux, |r|² + Re(cos θ2/cos θ1)·|t|² = 1 (1e-12: rounding);
// beyond it nothing crosses: |r| = 1 and no flux, and the wave dies away in medium 2.
TEST(RefinedBoundary, ConservesFluxPlaneWaveByPlaneWave)
{
    int beyondCritical = 0;
    for (const BoundaryCase& c : boundaryCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refined::TransmissionCoefficient(0, c.from, c.to),
                  Complex(TransmissionFactor(c.from, c.to), 0));
        const double k1 = 2 * pi / c.from.lambdaUm, k2 = 2 * pi / c.to.lambdaUm;
        for (double share : {0.1, 0.3, 0.37, 0.38, 0.6, 0.99}) {
            const double kappa = share * k1;
            SCOPED_TRACE(share);
            const Complex t    = Refined::TransmissionCoefficient(kappa, c.from, c.to);
            const Complex r    = Refined::ReflectionCoefficient(kappa, c.from, c.to);
            const Complex cos1 = Cosine(kappa, c.from.lambdaUm);
            const Complex cos2 = Cosine(kappa, c.to.lambdaUm);
            const double flux  = (cos2 / cos1).real() * std::norm(t);
            EXPECT_NEAR(std::norm(r) + flux, 1, 1e-12);
            if (kappa > k2) {
                EXPECT_EQ(flux, 0);
                EXPECT_NEAR(std::abs(r), 1, 1e-12);
                ++beyondCritical;
            }
        }
    }
    EXPECT_GT(beyondCritical, 0);
    // Beyond the critical angle the component decays as e^{−sqrt(κ² − k²)·z} in medium 2. A
    // window 600 µm wide reaches k2 at its 30th frequency sample; the samples here lie beyond,
    // from one that dies away slowly to the last.
    const Refined::PaddedGrid g{64, 600};
    const double z = 30, k2 = 2 * pi / 40;
    const SimpleImageC h = Refined::Transfer(g, 40, z, 0);
    for (int m : {31, 40, 63}) {
        SCOPED_TRACE(m);
        const double kappa = 2 * pi * g.Df() * m;
        ASSERT_GT(kappa, k2);
        EXPECT_NEAR(std::abs(h(0, m)), std::exp(-std::sqrt(kappa * kappa - k2 * k2) * z), 1e-15);
    }
}

// A uniform plane wave (the spectrum's zero-frequency sample alone) crosses the boundary with
// exactly the specified factor; under the refined model it does so with attenuation off too.
TEST(RefinedBoundary, WideBeamReceivesTheSpecifiedFactor)
{
    const BoundaryCase& c = boundaryCases[0];
    const Refined::PaddedGrid g{16, 600};
    SimpleImageC spectrum(16, 16);
    spectrum(0, 0) = Complex(3, -2);
    Refined::TransmitPlaneWaves(spectrum, g, c.from, c.to);
    EXPECT_EQ(spectrum(0, 0), Complex(3, -2) * TransmissionFactor(c.from, c.to));
}

// What leaves the window does not come back. A Gaussian beam (100·e^{−r²/w0²}, w0 = 30 µm,
// spectrum 100·π·w0²·e^{−κ²w0²/4}) spreads past a 600 µm window in medium 1 and, faster, in
// medium 2; its field in the window equals the middle of a window twice as wide at the same
// pitch, within 1e-3 relative L2 (the rest of the beam's spectrum beyond the narrower band
// limit). On a periodic grid of the window's width the beam re-enters and errs by per cent.
TEST(RefinedModel, WindowEqualsTheMiddleOfAWindowTwiceAsWide)
{
    const double w0 = 30, z1 = 1000;
    const Layer medium1{z1, 15, 0, 1.5}, medium2{3000, 20, 0, 4.9};
    const auto gaussian = [w0](const Refined::PaddedGrid& g) {
        SimpleImageC spectrum(g.n, g.n);
        const double dk = 2 * pi * g.Df();
        for (int my = 0; my < g.n; ++my)
            for (int mx = 0; mx < g.n; ++mx) {
                const double k2  = dk * dk * (double(mx) * mx + double(my) * my);
                spectrum(my, mx) = 100 * pi * w0 * w0 * std::exp(-k2 * w0 * w0 / 4);
            }
        return spectrum;
    };
    const auto windowAt = [&](int n, double widthUm, double z) {
        const Refined::PaddedGrid g{n, widthUm};
        SimpleImageC spectrum = gaussian(g);
        Refined::Propagate(spectrum, g, 15, std::min(z, z1), 0);
        if (z > z1) {
            Refined::TransmitPlaneWaves(spectrum, g, medium1, medium2);
            Refined::Propagate(spectrum, g, 20, z - z1, 0);
        }
        return Refined::Window(spectrum, g);
    };
    const auto energy = [](const SimpleImageC& f) {
        double sum = 0;
        for (std::size_t k = 0; k < f.Length(); ++k)
            sum += std::norm(f.Data()[k]);
        return sum;
    };
    for (double z : {z1, 1400.0, 1600.0}) {
        SCOPED_TRACE(z);
        const SimpleImageC narrow = windowAt(64, 600, z);
        const SimpleImageC wide   = windowAt(128, 1200, z);
        SimpleImageC middle(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                middle(y, x) = wide(y + 32, x + 32);
        EXPECT_LT(RelativeL2(narrow, middle), 1e-3);
        if (z > z1) { // by now over 3 % of the beam's energy lies outside the window
            EXPECT_LT(energy(narrow), 0.97 * energy(wide));
        }
    }

    // The same beam sampled on the window's own periodic grid and carried by the specified
    // propagator to 1400 µm in medium 1.
    SimFixture fx(64);
    fx.params.Set(Input::FullWidth, 600);
    auto periodic = std::make_shared<SimpleImageC>(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double r2   = ((x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5)) * 9.375 * 9.375;
            (*periodic)(y, x) = 100 * std::exp(-r2 / (w0 * w0));
        }
    const SimpleImageC wrapped = *fx.sim.Propagate(15, 1400, 0, periodic, 0);
    SimpleImageC middle(64, 64);
    const SimpleImageC wide = [&] {
        const Refined::PaddedGrid g{128, 1200};
        SimpleImageC spectrum = gaussian(g);
        Refined::Propagate(spectrum, g, 15, 1400, 0);
        return Refined::Window(spectrum, g);
    }();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            middle(y, x) = wide(y + 32, x + 32);
    EXPECT_GT(RelativeL2(wrapped, middle), 1e-2);
}

} // namespace
} // namespace Kiv::Application::Testing

namespace Kiv::Application::Testing {
namespace {

// Layers of equal wavelength: every plane wave meets the boundary at the same angle on both
// sides, so the whole field beyond it is the unbounded one times 2·sqrt(R1·R2)/(R1 + R2), with
// attenuation off too (1e-12: rounding). By integration the boundary goes through the padded
// field's spectrum and back, to the same end.
TEST(RefinedModel, BoundaryOfEqualSpeedsScalesTheWholeField)
{
    for (const Propagation propagation :
         {Propagation::AngularSpectrum, Propagation::NumericalIntegration}) {
        SCOPED_TRACE(propagation == Propagation::AngularSpectrum ? "spectrum" : "integration");
        const auto fieldAt = [propagation](double r2, double z) {
            SimFixture fx(64);
            fx.params.Set(Input::FullWidth, 1200);
            fx.params.Set(Input::D, 400);
            fx.params.Set(Input::Z1, 500);
            fx.params.Set(Input::Lambda2, 15);
            fx.params.Set(Input::R2, r2);
            RefinedRun run(fx, propagation);
            return run.FieldAt(z);
        };
        const Layer from{500, 15, 0, 1.5}, to{0, 15, 0, 4.9};
        for (double z : {500.0, 800.0}) {
            SCOPED_TRACE(z);
            SimpleImageC expected = fieldAt(1.5, z);
            if (z > 500)
                for (std::size_t k = 0; k < expected.Length(); ++k)
                    expected.Data()[k] *= TransmissionFactor(from, to);
            EXPECT_LT(RelativeL2(fieldAt(4.9, z), expected), 1e-12);
        }
    }
}

// With attenuation on, the medium's wavenumber is k + i·a. Straight down a plane wave is damped
// by e^{−a·z} exactly (1e-15: rounding of the exponentials); obliquely by e^{−a·z·k/kz} to first
// order in a (bound 1e-6 relative: the next order, (a·k/kz²)²·a·z·k/kz, is 4e-7 here), its phase
// moved by the second order only (bound z·a²·k²/kz³, 1e-4 rad here, twice the term's size).
TEST(RefinedModel, AttenuationDampsEachPlaneWaveAlongItsPath)
{
    const Refined::PaddedGrid g{32, 600};
    const double a = 2e-4, z = 1500, k = 2 * pi / 15;
    const SimpleImageC damped = Refined::Transfer(g, 15, z, a);
    const SimpleImageC plain  = Refined::Transfer(g, 15, z, 0);
    EXPECT_NEAR(std::abs(damped(0, 0)), std::exp(-a * z), 1e-15);
    const int m        = 20;
    const double kappa = 2 * pi * g.Df() * m;
    const double kz    = std::sqrt(k * k - kappa * kappa);
    const double first = std::exp(-a * z * k / kz);
    EXPECT_NEAR(std::abs(damped(0, m)), first, 1e-6 * first);
    EXPECT_NEAR(std::arg(damped(0, m) / plain(0, m)), 0, z * a * a * k * k / (kz * kz * kz));
}

// The fluid inside the bowl attenuates as the fluid below it does: at the centre of curvature
// every ray has travelled the radius R, so attenuation scales the focal amplitude by e^{−a·R}
// (the closed form k·h·e^{−a·R}), here e^{−1/2}. Bound 0.5 %: the plane waves decay along their
// own paths, which agree with the rays' R at the stationary points; what differs is of second
// order in a·R and in the focal spot's spread of angles. Without the bowl's own path damped, the
// ratio is 1.9 % (10°) and 8 % (22°) too high.
TEST(RefinedModel, AttenuationInsideTheBowlDampsTheFocusByTheRadius)
{
    const Testing::Setup bowls[] = {
        {1200, 512, 500, 10.0}, {580, 512, 240, 22.0}, {600, 1024, 140, 45.0}};
    for (const Testing::Setup& s : bowls) {
        SCOPED_TRACE(*s.halfAngleDeg);
        const double r = RadiusOfCurvature(s), z = r * std::cos(*s.halfAngleDeg * pi / 180);
        SimFixture fx(s.n);
        Apply(fx, s);
        const double plain = NearAxis(RefinedRun(fx, Propagation::AngularSpectrum).FieldAt(z));
        // a = ((α·f)·f)·1e-9 per µm, chosen for a·R = 1/2 at f = 100 MHz.
        fx.params.Set(Input::Alpha1, 0.5 / r / 1e-5);
        fx.params.Set(Flag::Attenuation, true);
        const double a      = fx.params.Snapshot().AttenuationPerUm(fx.params.Get(Input::Alpha1));
        const double damped = NearAxis(RefinedRun(fx, Propagation::AngularSpectrum).FieldAt(z));
        EXPECT_NEAR(damped / plain, std::exp(-a * r), 0.005 * std::exp(-a * r));
    }
}

// A boundary between identical media changes nothing, wherever it lies: the field at z is that
// of one medium, with Z1 at 1 µm, halfway or 1 µm above z. Bound 1e-10: the two legs' phases
// round differently from the one leg's (about 1e-13). A band limit of each leg's own lets through
// what the whole path cuts (0.3–13 % here); grazing waves dropped at the boundary, 0.6 %.
TEST(RefinedModel, ABoundaryBetweenIdenticalMediaChangesNothing)
{
    const double z = 3000;
    SimFixture one(256);
    Apply(one, {4000, 256, 600, std::nullopt, 50});
    one.params.Set(Input::Lambda2, 50);
    const SimpleImageC expected = RefinedRun(one, Propagation::AngularSpectrum).FieldAt(z);
    for (const double z1 : {1.0, z / 2, z - 1}) {
        SCOPED_TRACE(z1);
        SimFixture two(256);
        Apply(two, {4000, 256, 600, std::nullopt, 50});
        two.params.Set(Input::Lambda2, 50);
        two.params.Set(Input::R2, two.params.Get(Input::R1));
        two.params.Set(Input::Z1, z1);
        const SimpleImageC split = RefinedRun(two, Propagation::AngularSpectrum).FieldAt(z);
        EXPECT_LT(RelativeL2(split, expected), 1e-10);
    }
}

// The quoted peak is the field's height on the axis, where the grid has no sample: exact from the
// spectrum, at the piston's axial nulls as at its maxima (1.5 % of the scale 200, as the piston's
// closed-form case: the spectrum sampled at df = 1/(2W) and cut at the band limit). Read off the
// samples around the axis, a null would report the ring around it.
TEST(RefinedModel, QuotedPeakIsTheHeightOnTheAxis)
{
    const Testing::Setup piston{600, 256, 300, std::nullopt};
    SimFixture fx(piston.n);
    Apply(fx, piston);
    RefinedRun run(fx, Propagation::AngularSpectrum);
    // Nulls where √(z² + a²) − z is a whole number of wavelengths, maxima half-way.
    for (const double z : {360.0, 742.5, 488.75, 1496.25}) {
        SCOPED_TRACE(z);
        run.FieldAt(z);
        const BeamInfo info = std::get<Metrics>(run.worker.messages.back()).info;
        EXPECT_NEAR(info.PeakMaximum(), OnAxisClosedForm(piston, z), 0.015 * 200);
    }
}

// A wave just past k decays as much as one just before it: the damping is continuous where a
// wave turns evanescent, so no grid sample near k passes undamped (the ripple a lossless
// evanescent tail left behind an attenuated beam). At κ = k(1 ∓ 1e-9), 8 mm deep with the
// attenuation of 80·10⁻¹⁵ s²/m at 100 MHz, both amplitudes are below 1e-30 (the exact decay is
// e^{−z·sqrt(a·k)} ≈ e^{−127}) and agree within a factor of 1.01.
TEST(RefinedModel, DampingIsContinuousWhereAWaveTurnsEvanescent)
{
    const double k = 2 * pi / 20, a = 8e-4, z = 8000;
    const auto amplitude = [&](double kappa) {
        return std::exp(-Refined::Kz(kappa * kappa, k, a).imag() * z);
    };
    const double below = amplitude(k * (1 - 1e-9)), above = amplitude(k * (1 + 1e-9));
    EXPECT_LT(below, 1e-30);
    EXPECT_LT(above, 1e-30);
    EXPECT_NEAR(above / below, 1, 0.01);
}

} // namespace
} // namespace Kiv::Application::Testing

namespace Kiv::Application::Testing {
namespace {

// Both propagators solve the same problem on either side of a boundary into a faster medium,
// so their fields agree on the centre line, where the integration computes them (5 % relative
// L2: the integration weights each sample by its pixel area, one point per pixel).
TEST(RefinedModel, PropagatorsAgreeBeyondTheBoundary)
{
    SimFixture fx(256);
    fx.params.Set(Input::FullWidth, 1200);
    fx.params.Set(Input::D, 400);
    fx.params.Set(Input::Z1, 600);
    RefinedRun spectral(fx, Propagation::AngularSpectrum);
    RefinedRun integrated(fx, Propagation::NumericalIntegration);
    for (double z : {400.0, 900.0}) {
        SCOPED_TRACE(z);
        const SimpleImageC a = integrated.FieldAt(z), b = spectral.FieldAt(z);
        double diff = 0, norm = 0;
        for (int x = 0; x < 128; ++x) {
            const Complex ua = (a(128, x) + a(127, x)) / 2.0, ub = (b(128, x) + b(127, x)) / 2.0;
            diff += std::norm(ua - ub);
            norm += std::norm(ub);
        }
        EXPECT_LT(std::sqrt(diff / norm), 0.05);
    }
}

} // namespace
} // namespace Kiv::Application::Testing
