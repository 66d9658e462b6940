#include "sim/Echo.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EchoTestSupport.h"
#include "sim/Constants.h"
#include "sim/RefinedModel.h"

namespace Kiv::Application::Testing {
namespace {

using Echo::Complex;

// Water of the panel's medium 1 (λ1 = 15 µm at 100 MHz) over the panel's medium 2.
std::vector<LayerDescription> PanelFluids()
{
    return {Fluid(1500, 1000, 3000), Fluid(4000, 1225, 300)};
}

// Over a perfect reflector near the focus a bowl of Fresnel number N = a²/(λR) ≫ 1 sends and
// receives a uniform pupil in Debye's approximation: its spectrum is (R/k)·e^{ik(R − f·cos θ)}
// up to a constant phase for θ < θ0, so that V(z) = −e^{2ikR}·(e^{2ikz'} − e^{2ikz'·cos θ0})/
// (2ikz'·(1 − cos θ0)), z' = z − f: |V| = |sin(kz'(1 − cos θ0))/(kz'(1 − cos θ0))|. Debye leaves
// out the rim's edge wave, whose share near the focus falls as 1/sqrt(N); the relative L2 error
// over the main lobe measures 0.68/sqrt(N) on bowls of N = 28 to 240, and is held to
// 1/sqrt(N). A missing obliquity k/kz, or the focus placed at R instead of R·cos θ0, leaves an
// error that does not shrink with N.
TEST(Echo, MirrorFollowsTheUniformPupilNearTheFocus)
{
    struct Case
    {
        double diameterUm, halfAngleDeg;
    };
    for (const Case c : {Case{1200, 45}, Case{3600, 45}, Case{1200, 30}}) {
        SCOPED_TRACE(std::to_string(c.diameterUm) + " um, " + std::to_string(c.halfAngleDeg));
        const Parameters p    = LensParameters(c.diameterUm, c.halfAngleDeg);
        const Echo::Lens lens = Echo::LensOf(p);
        const double k = twoPi / 15, a = c.diameterUm / 2, f = lens.FocalDistanceUm();
        const double r = f + lens.SagUm(), c0 = std::cos(c.halfAngleDeg * pi / 180);
        const double firstNull = pi / (k * (1 - c0));
        const Echo::VzCurve curve =
            Echo::ComputeVz(p, PanelFluids(), f - firstNull, f + firstNull, 41);
        double error = 0, norm = 0;
        for (std::size_t i = 0; i < curve.zUm.size(); ++i) {
            const double zp     = curve.zUm[i] - f;
            const Complex debye = std::abs(zp) < 1e-9
                                      ? -std::exp(Complex(0, 2 * k * r))
                                      : -std::exp(Complex(0, 2 * k * r)) *
                                            (std::exp(Complex(0, 2 * k * zp)) -
                                             std::exp(Complex(0, 2 * k * zp * c0))) /
                                            Complex(0, 2 * k * zp * (1 - c0));
            error += std::norm(curve.mirror[i] - debye);
            norm += std::norm(debye);
        }
        const double fresnel = a * a / (15 * r);
        EXPECT_LT(std::sqrt(error / norm), 1 / std::sqrt(fresnel));
    }
}

// Between two fluids the stack's R is the textbook one, (Z2·cos θ1 − Z1·cos θ2)/(Z2·cos θ1 +
// Z1·cos θ2), cos θ2 imaginary beyond the critical angle: V over the stack (from its table of R
// where the nodes are many) and the same sum over the formula at every node agree to the
// table's tolerance, 1e-7 of R, times Σ|terms| (about 1): 1e-6.
TEST(Echo, FluidInterfaceMatchesTheTextbookReflection)
{
    struct Case
    {
        double speed2, density2;
        std::optional<double> halfAngleDeg;
    };
    for (const Case c :
         {Case{4000, 1225, std::nullopt}, Case{2500, 1500, 30.0}, Case{1000, 3000, 20.0}}) {
        SCOPED_TRACE(std::to_string(c.speed2));
        const std::vector<LayerDescription> layers{Fluid(1500, 1000, 3000),
                                                   Fluid(c.speed2, c.density2, 1)};
        const Echo::Scene scene =
            Echo::SceneOf(Echo::LensOf(LensParameters(1200, c.halfAngleDeg)), layers, 100, false);
        const double k1 = twoPi / 15, k2 = twoPi * 100 / c.speed2;
        const double z1 = 1.5, z2 = c.speed2 * c.density2 * 1e-6;
        Echo::Scene textbook = Echo::MirrorOf(scene);
        textbook.reflection  = [=](double kappa) {
            const Complex cos1 = std::sqrt(Complex(1 - kappa * kappa / (k1 * k1), 0));
            const Complex cos2 = std::sqrt(Complex(1 - kappa * kappa / (k2 * k2), 0));
            return (z2 * cos1 - z1 * cos2) / (z2 * cos1 + z1 * cos2);
        };
        const Echo::LensTerms terms = Echo::MakeLensTerms(scene, 3000);
        const Echo::EchoSum stack(terms, scene), formula(terms, textbook);
        for (double z : {0.0, 700.0, 1500.0, 3000.0})
            EXPECT_LT(std::abs(stack.At(z) - formula.At(z)), 1e-6) << "z = " << z;
    }
}

// The panels take 1.5 turns of the integrand's phase, with Gauss–Legendre's 8 nodes each
// (about 1e-7 of a panel's share): twice the nodes change V by less than 1e-6 anywhere in the
// range, over a fluid, over fused silica (its leaky Rayleigh wave under a 45° bowl) and with
// loss in the coupling fluid.
TEST(Echo, QuadratureHoldsAtTwiceTheNodes)
{
    struct Case
    {
        const char* name;
        std::vector<LayerDescription> layers;
        std::optional<double> halfAngleDeg;
        bool attenuation;
    };
    const std::vector<Case> cases{{"disc over fluid", PanelFluids(), std::nullopt, false},
                                  {"bowl over fused silica", WaterOver("fused-silica"), 45, false},
                                  {"bowl, lossy water", WaterOver("steel"), 30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Echo::Scene scene = Echo::SceneOf(Echo::LensOf(LensParameters(800, c.halfAngleDeg)),
                                                c.layers, 100, c.attenuation);
        const Echo::EchoSum once(Echo::MakeLensTerms(scene, 1000), scene);
        const Echo::EchoSum twice(Echo::MakeLensTerms(scene, 1000, nullptr, 2), scene);
        for (double z = 0; z <= 1000; z += 125)
            EXPECT_LT(std::abs(once.At(z) - twice.At(z)), 1e-6) << "z = " << z;
    }
}

// The positions of a curve are rotated on from one to the next; they agree with the sum taken
// afresh at each to rounding (1e-12 after hundreds of rotations).
TEST(Echo, AlongAgreesWithEachPosition)
{
    const Echo::Scene scene =
        Echo::SceneOf(Echo::LensOf(LensParameters(800, 30.0)), WaterOver("aluminium"), 100, true);
    const Echo::EchoSum sum(Echo::MakeLensTerms(scene, 2000), scene);
    const std::vector<Complex> along = sum.Along(100, 1.9, 1000);
    for (int i : {0, 63, 64, 500, 999})
        EXPECT_LT(std::abs(along[i] - sum.At(100 + i * 1.9)), 1e-12) << i;
}

// The same V from the refined model's two-dimensional spectrum on the padded grid: the source
// spectrum of every sample (MakeSourceSpectrum, with its cell-averaged obliquity), the plane
// waves' round trip e^{2i·kz·z} and R at each sample's κ, summed over the propagating samples
// of all four quadrants and divided by their radiated power. The grid samples κ every
// 2π/(2W) and cuts at κ = k by sample centres; its sum differs from the radial quadrature by
// 2e-5 to 6e-4 here (V ≤ 1), held to 1e-3; without the obliquity k/kz it differs by 1.4e-3 to
// 3e-2.
TEST(Echo, TwoDimensionalSpectrumOnTheGridAgrees)
{
    struct Case
    {
        double diameterUm;
        std::optional<double> halfAngleDeg;
    };
    for (const Case c : {Case{200, std::nullopt}, Case{400, 30.0}}) {
        SCOPED_TRACE(std::to_string(c.diameterUm));
        Parameters p     = LensParameters(c.diameterUm, c.halfAngleDeg);
        p.fullPixelWidth = 128;
        p.Set(Input::FullWidth, 800);
        const auto grid = *Refined::MakeSourceSpectrum(p, {});
        const auto g    = Refined::GridOf(p);
        const double k = twoPi / 15, dk = twoPi * g.Df();
        const Echo::Scene scene = Echo::SceneOf(Echo::LensOf(p), PanelFluids(), 100, false);
        const Echo::EchoSum sum(Echo::MakeLensTerms(scene, 300), scene);
        for (double z : {20.0, 100.0, 300.0}) {
            Complex v(0, 0);
            double power = 0;
            for (int my = 1 - g.n; my < g.n; ++my)
                for (int mx = 1 - g.n; mx < g.n; ++mx) {
                    const double kappa = dk * std::hypot(mx, my);
                    if (kappa >= k)
                        continue;
                    const Complex a = grid(std::abs(my), std::abs(mx));
                    const double kz = std::sqrt(k * k - kappa * kappa);
                    v += a * a * (kz / k) * scene.reflection(kappa) *
                         std::exp(Complex(0, 2 * kz * z));
                    power += std::norm(a) * kz / k;
                }
            EXPECT_LT(std::abs(v / power - sum.At(z)), 1e-3) << "z = " << z;
        }
    }
}

} // namespace
} // namespace Kiv::Application::Testing
