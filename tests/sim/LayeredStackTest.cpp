#include "sim/LayeredStack.h"

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StackTestSupport.h"
#include "oracle/GlobalMatrixStack.h"

// Plane waves through stacks: the recursion against the global matrix, energy through every
// layer, the plate formula, the fluid limit of a solid, layers that are not there, and a deep
// stack at a high frequency.
namespace Kiv::Application::Testing {
namespace {

using PlaneWaves::LayeredStack;
using PlaneWaves::StackWaves;

WaveMedium Water(double thicknessUm = 100, double fMHz = 100)
{
    return MaterialLayer("water", thicknessUm, fMHz);
}

// Eight layers below the coupling fluid, tens of wavelengths thick at 200 MHz: beyond each
// critical angle their waves decay by e^{-100} and more across a layer.
std::vector<WaveMedium> DeepStack(double fMHz = 200)
{
    return {Water(100, fMHz),
            MaterialLayer("mould-compound", 300, fMHz),
            MaterialLayer("copper", 35, fMHz),
            MaterialLayer("silicon", 200, fMHz),
            MaterialLayer("pmma", 25, fMHz),
            MaterialLayer("gold", 2, fMHz),
            MaterialLayer("fused-silica", 500, fMHz),
            MaterialLayer("aluminium", 150, fMHz),
            MaterialLayer("steel", 100, fMHz)};
}

// A medium of the deep stack with attenuation: each wave loses a/k = 1e-3 per radian.
std::vector<WaveMedium> Lossy(std::vector<WaveMedium> media)
{
    for (WaveMedium& m : media) {
        const Complex scale(1, 1e-3);
        const Complex rhoW = m.zL * m.kL;
        m.kL *= scale;
        m.zL = rhoW / m.kL;
        if (m.solid) {
            m.kS *= scale;
            m.zS = rhoW / m.kS;
        }
    }
    return media;
}

struct StackCase
{
    std::string name;
    std::vector<WaveMedium> media;
};

std::vector<StackCase> StackCases()
{
    return {
        {"water|aluminium", {Water(), MaterialLayer("aluminium", 100)}},
        {"water|gold|silicon", {Water(), MaterialLayer("gold", 3), MaterialLayer("silicon", 100)}},
        {"water|pmma|water|steel",
         {Water(), MaterialLayer("pmma", 40), Water(20), MaterialLayer("steel", 100)}},
        {"water|oil|water", {Water(), LayerOfSpeeds(1740, 0, 870, 30), Water()}},
        {"deep", DeepStack()},
        {"deep lossy", Lossy(DeepStack())},
    };
}

// |a − b| within bound relative to the larger of 1 and |b|.
bool Close(Complex a, Complex b, double bound)
{
    return std::abs(a - b) <= bound * std::max(1.0, std::abs(b));
}

// Every partial wave of every layer, propagating or evanescent in the coupling fluid (κ up to
// 3·k), as the dense global matrix gives them. Bound 1e-9 relative: two eliminations of the
// same conditions in double, the recursion through products of up to 8 boundaries; amplitudes
// near a guided wave's pole (κ > k) are large and lose digits in both alike.
TEST(LayeredStack, AmplitudesMatchTheGlobalMatrix)
{
    for (const StackCase& c : StackCases()) {
        SCOPED_TRACE(c.name);
        const LayeredStack stack(c.media);
        const double k0 = c.media[0].kL.real();
        int compared    = 0;
        for (double kappa = 0; kappa < 3 * k0; kappa += k0 / 97) {
            const StackWaves fast = stack.Solve(kappa);
            const StackWaves slow = Oracle::GlobalMatrixStack(c.media, kappa);
            for (std::size_t i = 0; i < c.media.size(); ++i)
                for (int w = 0; w < 2; ++w) {
                    EXPECT_TRUE(Close(fast.layers[i].down[w], slow.layers[i].down[w], 1e-9))
                        << "layer " << i << " wave " << w << " kappa " << kappa;
                    EXPECT_TRUE(Close(fast.layers[i].up[w], slow.layers[i].up[w], 1e-9))
                        << "layer " << i << " wave " << w << " kappa " << kappa;
                    ++compared;
                }
            EXPECT_EQ(stack.Reflection(kappa), fast.Reflection());
        }
        EXPECT_GT(compared, 1000);
    }
}

// Without loss the flux that enters the stack leaves through its last layer, and the net
// flux through every plane of every layer is that same flux: the reflected and transmitted
// shares sum to 1 and the amplitudes inside carry it. Bound 1e-11: the balance of amplitudes
// each right to about 1e-13, summed over the waves of 8 layers near grazing.
TEST(LayeredStack, EnergyEntersAndLeavesThroughEveryLayer)
{
    int checked = 0;
    for (const StackCase& c : StackCases()) {
        if (c.name == "deep lossy")
            continue;
        SCOPED_TRACE(c.name);
        const LayeredStack stack(c.media);
        for (double angle = 0; angle < 89.95; angle += 0.5) {
            const StackWaves w = stack.Solve(KappaAt(c.media[0].kL, angle));
            const auto e       = stack.Energy(w);
            const double in    = PlaneWaves::Flux(PlaneWaves::WavesAt(c.media[0], w.kappa).down[0]);
            EXPECT_NEAR(e.reflected + e.longitudinal + e.shear, 1, 1e-11) << angle;
            for (std::size_t i = 1; i < c.media.size(); ++i)
                for (double share : {0.0, 0.5, 1.0}) {
                    const double dz = share * c.media[i].thicknessUm;
                    EXPECT_NEAR(PlaneWaves::Flux(stack.StateAt(w, i, dz)) / in,
                                e.longitudinal + e.shear, 1e-11)
                        << "layer " << i << " at " << dz << " um, angle " << angle;
                }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 5 * 180);
}

// With loss in the specimen less comes back and out than went in, and the net flux falls with
// depth through every layer without turning negative, to 1e-12 of the incident flux (the
// energy balance's own rounding). (The coupling fluid is kept lossless:
// in a lossy one the incident and reflected waves exchange energy, and |R| may pass 1 near the
// Rayleigh angle.)
TEST(LayeredStack, LossySpecimenAbsorbsOnTheWayDown)
{
    std::vector<WaveMedium> media = Lossy(DeepStack());
    media.front()                 = DeepStack().front();
    const LayeredStack stack(media);
    int checked = 0;
    for (double angle = 0; angle < 89.95; angle += 0.5) {
        SCOPED_TRACE(angle);
        const StackWaves w = stack.Solve(KappaAt(media[0].kL, angle));
        const auto e       = stack.Energy(w);
        EXPECT_GE(e.longitudinal, 0);
        EXPECT_GE(e.shear, 0);
        EXPECT_LT(e.reflected + e.longitudinal + e.shear, 1);
        double above = 1 - e.reflected;
        for (std::size_t i = 1; i < media.size(); ++i)
            for (double share : {0.0, 0.5, 1.0}) {
                const double in = PlaneWaves::Flux(PlaneWaves::WavesAt(media[0], w.kappa).down[0]);
                const double now =
                    PlaneWaves::Flux(stack.StateAt(w, i, share * media[i].thicknessUm)) / in;
                EXPECT_LE(now, above + 1e-12) << "layer " << i;
                EXPECT_GE(now, -1e-12) << "layer " << i;
                above = now;
                ++checked;
            }
    }
    EXPECT_EQ(checked, 180 * 24);
}

// The eight-layer stack at 200 MHz, every 0.1° and on into the evanescent range of the
// coupling fluid (κ up to 3·k): every amplitude finite, and without loss the energy balance
// holds as for a single boundary (bound as above). A product of transfer matrices overflows
// here: e^{|kz|·h} of the shear wave in the fused silica alone passes 1e300 at κ = 3·k.
TEST(LayeredStack, DeepStackAtHighFrequencyStaysStable)
{
    const std::vector<WaveMedium> media = DeepStack(200);
    const LayeredStack stack(media);
    const double k0 = media[0].kL.real();
    int checked     = 0;
    for (int step = 0; step < 3000; ++step) {
        const double kappa = 3 * k0 * step / 3000;
        const StackWaves w = stack.Solve(kappa);
        for (const auto& layer : w.layers)
            for (int i = 0; i < 2; ++i) {
                EXPECT_TRUE(std::isfinite(std::abs(layer.down[i]))) << kappa;
                EXPECT_TRUE(std::isfinite(std::abs(layer.up[i]))) << kappa;
            }
        if (kappa < k0) {
            const auto e = stack.Energy(w);
            EXPECT_NEAR(e.reflected + e.longitudinal + e.shear, 1, 1e-11) << kappa;
            ++checked;
        }
    }
    EXPECT_GE(checked, 999);
}

// Normal impedance ρ·c/cos θ of a fluid wave, cos θ by Snell's law from the coupling fluid.
Complex NormalImpedance(double c, double rho, double sine)
{
    const double s = sine;
    return rho * c / (s <= 1 ? Complex(std::sqrt(1 - s * s), 0) : Complex(0, std::sqrt(s * s - 1)));
}

// A plate between two half-spaces of the coupling fluid: its input impedance
// Z_in = Z2·(1 + Γ·e^{2iP})/(1 − Γ·e^{2iP}), Γ = (Z1 − Z2)/(Z1 + Z2), P = kz·d, and
// R = (Z_in − Z1)/(Z_in + Z1), each Z the normal impedance of its wave.
Complex PlateReflection(double c1, double rho1, double c2, double rho2, double dUm, double fMHz,
                        double angleDeg)
{
    const double s1  = std::sin(angleDeg * degree);
    const Complex z1 = NormalImpedance(c1, rho1, s1);
    const Complex z2 = NormalImpedance(c2, rho2, s1 * c2 / c1);
    const double k2  = 2 * std::acos(-1.0) * fMHz / c2;
    const double s2  = s1 * c2 / c1;
    const Complex kz2 =
        k2 * (s2 <= 1 ? Complex(std::sqrt(1 - s2 * s2), 0) : Complex(0, std::sqrt(s2 * s2 - 1)));
    const Complex turn = (z1 - z2) / (z1 + z2) * std::exp(Complex(0, 2) * kz2 * dUm);
    const Complex zIn  = z2 * (1.0 + turn) / (1.0 - turn);
    return (zIn - z1) / (zIn + z1);
}

// A fluid plate at every angle and a solid plate at normal incidence (where no shear wave is
// made) against the plate formula, over thicknesses through several half-wavelengths. Bound
// 1e-12 (times cos θ, as for the single boundary): double-precision evaluations of the same
// physics.
TEST(LayeredStack, PlateMatchesThePlateFormula)
{
    const Material& water = *MaterialByName("water");
    struct Plate
    {
        std::string name;
        double c, cS, rho;
        double maxAngle;
    };
    for (const Plate& p : {Plate{"oil", 1740, 0, 870, 89.9}, Plate{"steel", 5960, 3235, 7850, 0},
                           Plate{"pmma", 2680, 1100, 1180, 0}}) {
        SCOPED_TRACE(p.name);
        double worst = 0;
        for (double d = 0; d <= 100; d += 3.7)
            for (double angle = 0; angle <= p.maxAngle; angle += 0.3) {
                const LayeredStack stack({Water(), LayerOfSpeeds(p.c, p.cS, p.rho, d), Water()});
                const Complex r = stack.Reflection(KappaAt(stack.Media()[0].kL, angle));
                const Complex expected =
                    PlateReflection(water.speedL, water.density, p.c, p.rho, d, 100, angle);
                worst = std::max(worst, std::abs(r - expected) * std::cos(angle * degree));
            }
        EXPECT_LT(worst, 1e-12);
    }
}

// At normal incidence a plate half a longitudinal wavelength thick, or any number of them,
// lets everything through, whatever its impedance; a quarter-wave plate reflects
// (m² − 1)/(m² + 1), m the ratio of impedances. Bound 1e-13: rounding of the phase k·d.
TEST(LayeredStack, HalfWavePlateTransmitsEverything)
{
    const double z1 = MaterialByName("water")->density * MaterialByName("water")->speedL;
    for (const char* name : {"aluminium", "gold", "pmma", "sapphire"}) {
        SCOPED_TRACE(name);
        const Material& m   = *MaterialByName(name);
        const double lambda = m.speedL / 100;
        const double ratio  = m.density * m.speedL / z1;
        for (int halves = 1; halves <= 5; ++halves) {
            const LayeredStack plate({Water(), MaterialLayer(name, halves * lambda / 2), Water()});
            EXPECT_LT(std::abs(plate.Reflection(0)), 1e-13) << halves;
            const LayeredStack quarter(
                {Water(), MaterialLayer(name, (2 * halves - 1) * lambda / 4), Water()});
            EXPECT_NEAR(std::abs(quarter.Reflection(0)), (ratio * ratio - 1) / (ratio * ratio + 1),
                        1e-13)
                << halves;
        }
    }
}

// A solid whose shear speed goes to zero becomes the fluid of its longitudinal speed. At each
// fluid–solid face the solid's surface impedance moves from ZL by ZL·(cos²2θS − 1) +
// ZS·sin²2θS ≈ −4·ZL·sin²θS, which moves R by at most 4·sin²θS = 4·(cS·sin θ/c1)² (the
// factor 2·Z1·ZL/(ZL + Z1)² that carries it is at most 1/2): the bound is that per face, with
// 0.1 % for the terms of higher order in (cS/c1)² ≤ 3e-4 (measured: 0.005 %).
TEST(LayeredStack, SolidWithoutShearIsAFluid)
{
    const double c1 = MaterialByName("water")->speedL;
    const double cL = 2500, rho = 1200;
    int checked = 0;
    for (double ratio : {1e-2, 1e-3})
        for (int faces : {1, 2}) {
            SCOPED_TRACE(std::to_string(ratio) + (faces == 1 ? " half-space" : " plate"));
            const double cS = cL * ratio;
            std::vector<WaveMedium> solid{Water(), LayerOfSpeeds(cL, cS, rho, 50)};
            std::vector<WaveMedium> fluid{Water(), LayerOfSpeeds(cL, 0, rho, 50)};
            if (faces == 2) {
                solid.push_back(Water());
                fluid.push_back(Water());
            }
            const LayeredStack withShear(solid), without(fluid);
            for (double angle = 0; angle < 89.95; angle += 0.1) {
                const double kappa = KappaAt(solid[0].kL, angle);
                const double sine  = cS * std::sin(angle * degree) / c1;
                EXPECT_LE(std::abs(withShear.Reflection(kappa) - without.Reflection(kappa)),
                          faces * 4 * sine * sine * 1.001 + 1e-15)
                    << angle;
                ++checked;
            }
        }
    EXPECT_EQ(checked, 4 * 900);
}

struct Insertion
{
    std::string name;
    std::vector<WaveMedium> stack, same; // same: the stack with a layer that is not there
    std::vector<int> layerOf;            // the layer of `same` each layer of `stack` matches
};

// A layer of zero thickness is no layer: the boundaries on either side of it compose to the
// one between its neighbours (its own waves have no room to turn). So is a layer split in two
// of the same material. One exception is physical and left out: a fluid film between two
// solids, however thin, lets them slip. Bound 1e-12 relative: the composition goes through
// the coefficients of the boundaries on either side of the missing layer, whose impedances
// differ up to 40-fold from their neighbours' (gold on water), and cancels that much
// (measured 4e-13).
TEST(LayeredStack, LayerThatIsNotThereChangesNothing)
{
    const WaveMedium aluminium = MaterialLayer("aluminium", 40);
    const WaveMedium steel     = MaterialLayer("steel", 100);
    const std::vector<Insertion> cases{
        {"solid on water",
         {Water(), MaterialLayer("gold", 0), steel},
         {Water(), steel},
         {0, -1, 1}},
        {"fluid on solid",
         {Water(), LayerOfSpeeds(1740, 0, 870, 0), steel},
         {Water(), steel},
         {0, -1, 1}},
        {"solid between solids",
         {Water(), aluminium, MaterialLayer("silicon", 0), steel},
         {Water(), aluminium, steel},
         {0, 1, -1, 2}},
        {"split plate",
         {Water(), MaterialLayer("aluminium", 15), MaterialLayer("aluminium", 25), steel},
         {Water(), aluminium, steel},
         {0, -1, -1, 2}},
    };
    for (const Insertion& c : cases) {
        SCOPED_TRACE(c.name);
        const LayeredStack with(c.stack), without(c.same);
        for (double kappa = 0; kappa < 2 * c.stack[0].kL.real(); kappa += 0.01) {
            const StackWaves a = with.Solve(kappa), b = without.Solve(kappa);
            EXPECT_TRUE(Close(a.Reflection(), b.Reflection(), 1e-12)) << kappa;
            for (std::size_t i = 0; i < c.stack.size(); ++i) {
                if (c.layerOf[i] < 0)
                    continue;
                const auto& la = a.layers[i];
                const auto& lb = b.layers[static_cast<std::size_t>(c.layerOf[i])];
                for (int w = 0; w < 2; ++w) {
                    EXPECT_TRUE(Close(la.down[w], lb.down[w], 1e-12)) << i << " " << kappa;
                    EXPECT_TRUE(Close(la.up[w], lb.up[w], 1e-12)) << i << " " << kappa;
                }
            }
        }
    }
}

} // namespace
} // namespace Kiv::Application::Testing
