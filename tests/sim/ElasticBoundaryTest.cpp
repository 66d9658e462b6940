#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StackTestSupport.h"
#include "companion/NumberFormat.h"
#include "sim/ElasticWaves.h"
#include "sim/LayeredStack.h"
#include "sim/Media.h"
#include "sim/Parameters.h"
#include "sim/RefinedModel.h"

// One boundary between two layers: the energy balance of every wave kind, normal incidence
// against the impedance formulas, and water on aluminium against the textbook liquid–solid
// reflection coefficient with its critical and Rayleigh angles.
namespace Kiv::Application::Testing {
namespace {

using PlaneWaves::Boundary;
using PlaneWaves::Waves;

struct Pair
{
    std::string name;
    WaveMedium above, below;
};

std::vector<Pair> Pairs()
{
    return {
        {"water|aluminium", MaterialLayer("water", 100), MaterialLayer("aluminium", 100)},
        {"aluminium|water", MaterialLayer("aluminium", 100), MaterialLayer("water", 100)},
        {"aluminium|steel", MaterialLayer("aluminium", 100), MaterialLayer("steel", 100)},
        {"gold|silicon", MaterialLayer("gold", 100), MaterialLayer("silicon", 100)},
        // PMMA's shear wave is slower than sound in water: it propagates at every angle.
        {"water|pmma", MaterialLayer("water", 100), MaterialLayer("pmma", 100)},
        {"water|oil", MaterialLayer("water", 100), LayerOfSpeeds(1740, 0, 870, 100)},
    };
}

// Flux of the waves a unit incident wave makes, each alone (|A|²·cos θ), over the incident's.
double FluxBalance(const Boundary& b, const Waves& wa, const Waves& wb, const WaveMedium& above,
                   const WaveMedium& below, bool fromAbove, int incident)
{
    const auto k             = [](const WaveMedium& m, int w) { return w == 0 ? m.kL : m.kS; };
    const WaveMedium& source = fromAbove ? above : below;
    const Waves& ws          = fromAbove ? wa : wb;
    double out               = 0;
    for (int r = 0; r < wa.count; ++r)
        out += std::norm(fromAbove ? b.rd(r, incident) : b.tu(r, incident)) *
               Cosine(wa.kz[r], k(above, r));
    for (int t = 0; t < wb.count; ++t)
        out += std::norm(fromAbove ? b.td(t, incident) : b.ru(t, incident)) *
               Cosine(wb.kz[t], k(below, t));
    return out / Cosine(ws.kz[incident], k(source, incident));
}

// Every propagating wave, from either side, at angles from normal to grazing: what it carries
// in leaves in the reflected and transmitted waves, and an amplitude's square is its intensity
// (a misplaced impedance or obliquity breaks the balance by far more than the bound).
// Bound 1e-12: a 4 × 4 solve in double, whose conditioning grows near grazing.
TEST(ElasticBoundary, EveryPropagatingWaveKeepsItsEnergy)
{
    int checked  = 0;
    double worst = 0;
    for (const Pair& p : Pairs())
        for (bool fromAbove : {true, false}) {
            const WaveMedium& source = fromAbove ? p.above : p.below;
            for (int w = 0; w < (source.solid ? 2 : 1); ++w)
                for (double angle = 0; angle < 89.95; angle += 0.5) {
                    SCOPED_TRACE(p.name + (fromAbove ? " down" : " up") + " wave " +
                                 std::to_string(w) + " at " + std::to_string(angle));
                    const double kappa   = KappaAt(w == 0 ? source.kL : source.kS, angle);
                    const Waves wa       = PlaneWaves::WavesAt(p.above, kappa);
                    const Waves wb       = PlaneWaves::WavesAt(p.below, kappa);
                    const Boundary b     = PlaneWaves::BoundaryAt(p.above, wa, p.below, wb, kappa);
                    const double balance = FluxBalance(b, wa, wb, p.above, p.below, fromAbove, w);
                    EXPECT_NEAR(balance, 1, 1e-12);
                    worst = std::max(worst, std::abs(balance - 1));
                    ++checked;
                }
        }
    EXPECT_GT(checked, 1000);
    RecordProperty("worst", Kiv::Common::FormatG15(worst));
}

// At normal incidence no wave converts, and each kind meets the impedance formulas
// r = (Z2 − Z1)/(Z2 + Z1), t = 2·sqrt(Z1·Z2)/(Z1 + Z2) with Z = ρ·c of its own speed (a
// fluid's shear impedance is 0: a shear wave is turned back whole). Bound 1e-14: a few
// roundings of values of order one.
TEST(ElasticBoundary, NormalIncidenceMeetsTheImpedanceFormulas)
{
    int checked = 0;
    for (const Pair& p : Pairs()) {
        const Waves wa   = PlaneWaves::WavesAt(p.above, 0);
        const Waves wb   = PlaneWaves::WavesAt(p.below, 0);
        const Boundary b = PlaneWaves::BoundaryAt(p.above, wa, p.below, wb, 0);
        for (int w = 0; w < wa.count; ++w) {
            SCOPED_TRACE(p.name + " wave " + std::to_string(w));
            const double z1 = (w == 0 ? p.above.zL : p.above.zS).real();
            const double z2 = w < wb.count ? (w == 0 ? p.below.zL : p.below.zS).real() : 0;
            EXPECT_NEAR(std::abs(b.rd(w, w) - (z2 - z1) / (z2 + z1)), 0, 1e-14);
            if (w < wb.count) {
                EXPECT_NEAR(std::abs(b.td(w, w) - 2 * std::sqrt(z1 * z2) / (z1 + z2)), 0, 1e-14);
            }
            for (int other = 0; other < wb.count; ++other) {
                if (other != w) {
                    EXPECT_EQ(std::abs(b.td(other, w)), 0);
                }
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 9);
}

// Between the panel's two fluids the boundary is the refined model's fluid–fluid one, in the
// same scaling and with the same branch of kz, propagating and evanescent alike. Bound 1e-15:
// the same formula reached by elimination instead of in closed form.
TEST(ElasticBoundary, TwoFluidsAreTheRefinedModelsBoundary)
{
    const Media media  = MediaOf(Parameters::Defaults());
    const WaveMedium a = PlaneWaves::WaveMediumOf(media[0], 0, 0);
    const WaveMedium b = PlaneWaves::WaveMediumOf(media[1], 0, 0);
    for (int m = 0; m < 998; ++m) {
        const double kappa = m * a.kL.real() / 499;
        const Waves wa     = PlaneWaves::WavesAt(a, kappa);
        const Waves wb     = PlaneWaves::WavesAt(b, kappa);
        const Boundary x   = PlaneWaves::BoundaryAt(a, wa, b, wb, kappa);
        EXPECT_LT(
            std::abs(x.td(0, 0) - Refined::TransmissionCoefficient(kappa, media[0], media[1])),
            1e-15)
            << kappa;
        EXPECT_LT(std::abs(x.rd(0, 0) - Refined::ReflectionCoefficient(kappa, media[0], media[1])),
                  1e-15)
            << kappa;
    }
}

// cos θ of a wave at sin θ beyond its critical angle: i·sqrt(sin²θ − 1), the root that decays
// into the solid for waves e^{i(κx + kz·z − ωt)}.
Complex CosOf(double sine)
{
    return sine <= 1 ? Complex(std::sqrt(1 - sine * sine), 0)
                     : Complex(0, std::sqrt(sine * sine - 1));
}

// The liquid–solid reflection coefficient (Brekhovskikh, Waves in Layered Media):
// R = (ZL·cos²2θS + ZS·sin²2θS − Z1)/(ZL·cos²2θS + ZS·sin²2θS + Z1), Z = ρ·c/cos θ of each
// wave, the angles by Snell's law.
Complex LiquidSolidReflection(double c1, double rho1, double cL, double cS, double rho2,
                              double angleDeg)
{
    const double s1 = std::sin(angleDeg * degree);
    const double sL = s1 * cL / c1, sS = s1 * cS / c1;
    const Complex z1     = rho1 * c1 / CosOf(s1);
    const Complex zL     = rho2 * cL / CosOf(sL);
    const Complex zS     = rho2 * cS / CosOf(sS);
    const double cos2S   = 1 - 2 * sS * sS;
    const Complex sin2S2 = 4 * sS * sS * CosOf(sS) * CosOf(sS);
    const Complex x      = zL * cos2S * cos2S + zS * sin2S2;
    return (x - z1) / (x + z1);
}

struct LiquidSolid
{
    std::string solid;
};

class LiquidSolidTest : public ::testing::TestWithParam<LiquidSolid>
{
};

// Water on a solid half-space, every 0.1° from normal to grazing, against the closed form.
// Both are double-precision evaluations of the same physics, one by solving the boundary's
// conditions, the other by the impedance formula. kz² = k² − κ² rounds by about ε·k², a
// relative ε/cos²θ of cos²θ, and towards grazing R turns with cos θ as steeply as the solid's
// impedance is above the water's (R ≈ −1 + 2·cos θ·Z/Z1): the error times cos θ stays under
// 1e-13 (measured: 2.4e-14).
TEST_P(LiquidSolidTest, ReflectionMatchesTheTextbookFormula)
{
    const Material& water = *MaterialByName("water");
    const Material& solid = *MaterialByName(GetParam().solid);
    const PlaneWaves::LayeredStack stack(
        {MaterialLayer("water", 100), MaterialLayer(GetParam().solid, 100)});
    double worst = 0;
    for (int tenth = 0; tenth < 900; ++tenth) {
        const double angle     = tenth / 10.0;
        const Complex expected = LiquidSolidReflection(water.speedL, water.density, solid.speedL,
                                                       solid.speedS, solid.density, angle);
        const Complex r        = stack.Reflection(KappaAt(stack.Media()[0].kL, angle));
        worst                  = std::max(worst, std::abs(r - expected) * std::cos(angle * degree));
    }
    EXPECT_LT(worst, 1e-13);
    RecordProperty("worst", Kiv::Common::FormatG15(worst));
}

INSTANTIATE_TEST_SUITE_P(Solids, LiquidSolidTest,
                         ::testing::Values(LiquidSolid{"aluminium"}, LiquidSolid{"steel"},
                                           LiquidSolid{"gold"}, LiquidSolid{"pmma"}),
                         [](const auto& info) { return info.param.solid; });

// The Rayleigh wave speed of a solid: the root c < cS of (2 − ξ)² = 4·sqrt(1 − ξ·cS²/cL²)·
// sqrt(1 − ξ), ξ = c²/cS², by bisection to the last bit.
double RayleighSpeed(double cL, double cS)
{
    const double r = (cS / cL) * (cS / cL);
    const auto f   = [r](double x) {
        return (2 - x) * (2 - x) - 4 * std::sqrt(1 - x * r) * std::sqrt(1 - x);
    };
    double lo = 1e-3, hi = 1;
    for (int i = 0; i < 200; ++i) {
        const double mid                        = (lo + hi) / 2;
        ((f(lo) > 0) == (f(mid) > 0) ? lo : hi) = mid;
    }
    return cS * std::sqrt((lo + hi) / 2);
}

// The solids whose shear wave is faster than sound in water: they have both critical angles
// and a Rayleigh angle.
const std::vector<std::string> fastSolids{"aluminium", "steel",    "copper",     "fused-silica",
                                          "silicon",   "sapphire", "crown-glass"};

// Just below each critical angle its wave carries energy into the solid, just beyond it none
// (the wave is evanescent), and beyond the shear critical angle everything comes back: |R| = 1
// to rounding, which grows towards grazing as in the comparison with the closed form
// (||R| − 1|·cos θ under 1e-13; measured 1.1e-14).
TEST(WaterOnSolid, CriticalAnglesStopEachWaveAndThenAllTransmission)
{
    const double c1 = MaterialByName("water")->speedL;
    for (const std::string& name : fastSolids) {
        SCOPED_TRACE(name);
        const Material& m = *MaterialByName(name);
        const PlaneWaves::LayeredStack stack(
            {MaterialLayer("water", 100), MaterialLayer(name, 100)});
        const auto energy = [&](double angle) {
            return stack.Energy(stack.Solve(KappaAt(stack.Media()[0].kL, angle)));
        };
        const double criticalL = std::asin(c1 / m.speedL) / degree;
        const double criticalS = std::asin(c1 / m.speedS) / degree;
        EXPECT_GT(energy(criticalL - 0.01).longitudinal, 1e-3);
        EXPECT_EQ(energy(criticalL + 0.01).longitudinal, 0);
        EXPECT_GT(energy(criticalS - 0.01).shear, 1e-3);
        EXPECT_EQ(energy(criticalS + 0.01).shear, 0);
        double worst = 0;
        for (double angle = criticalS + 0.01; angle < 89.95; angle += 0.1) {
            const double r = std::abs(stack.Reflection(KappaAt(stack.Media()[0].kL, angle)));
            worst          = std::max(worst, std::abs(r - 1) * std::cos(angle * degree));
        }
        EXPECT_LT(worst, 1e-13);
    }
}

// At the Rayleigh angle the solid's surface impedance ZL·cos²2θS + ZS·sin²2θS vanishes (it is
// the Rayleigh equation), so R = −1 exactly whatever the fluid. Bound 1e-12: the root is exact
// to the last bit and R turns there by about 3 rad per degree.
TEST(WaterOnSolid, ReflectionIsMinusOneAtTheRayleighAngle)
{
    const double c1 = MaterialByName("water")->speedL;
    for (const std::string& name : fastSolids) {
        SCOPED_TRACE(name);
        const Material& m = *MaterialByName(name);
        const PlaneWaves::LayeredStack stack(
            {MaterialLayer("water", 100), MaterialLayer(name, 100)});
        const double angle = std::asin(c1 / RayleighSpeed(m.speedL, m.speedS)) / degree;
        EXPECT_LT(std::abs(stack.Reflection(KappaAt(stack.Media()[0].kL, angle)) + 1.0), 1e-12);
    }
}

// The leaky Rayleigh wave turns the phase of R by a full 2π across the Rayleigh angle; the
// turn spreads over an angle in proportion to the fluid's loading, so under a fluid of a
// thousandth of water's density it lies within ±0.5° of the angle. Bound 2 % short of 2π:
// what is left outside ±0.5° at that loading (measured 0.1 % to 0.7 %); a turn of the wrong
// sense or centre fails by far more.
TEST(WaterOnSolid, PhaseTurnsByTwoPiAcrossTheRayleighAngle)
{
    const double c1        = MaterialByName("water")->speedL;
    const WaveMedium light = LayerOfSpeeds(c1, 0, MaterialByName("water")->density / 1000, 100);
    for (const std::string& name : fastSolids) {
        SCOPED_TRACE(name);
        const Material& m = *MaterialByName(name);
        const PlaneWaves::LayeredStack stack({light, MaterialLayer(name, 100)});
        const double rayleigh = std::asin(c1 / RayleighSpeed(m.speedL, m.speedS)) / degree;
        const auto phase      = [&](double angle) {
            return std::arg(stack.Reflection(KappaAt(light.kL, angle)));
        };
        double turn = 0, last = phase(rayleigh - 0.5);
        for (int step = 1; step <= 2000; ++step) {
            const double now = phase(rayleigh - 0.5 + step * 0.0005);
            turn += std::remainder(now - last, 2 * std::acos(-1.0));
            last = now;
        }
        EXPECT_LT(turn, -2 * std::acos(-1.0) * 0.98);
        EXPECT_GT(turn, -2 * std::acos(-1.0) * (1 + 1e-9));
    }
}

} // namespace
} // namespace Kiv::Application::Testing
