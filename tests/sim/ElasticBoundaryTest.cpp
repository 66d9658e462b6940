#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StackTestSupport.h"
#include "sim/ElasticWaves.h"
#include "sim/LayeredStack.h"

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
    RecordProperty("worst", std::to_string(worst));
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
// 1e-13 (measured: 3.4e-14).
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
    RecordProperty("worst", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Solids, LiquidSolidTest,
                         ::testing::Values(LiquidSolid{"aluminium"}, LiquidSolid{"steel"},
                                           LiquidSolid{"gold"}, LiquidSolid{"pmma"}),
                         [](const auto& info) { return info.param.solid; });

} // namespace
} // namespace Kiv::Application::Testing
