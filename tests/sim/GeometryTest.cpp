#include "sim/Geometry.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/Materials.h"
#include "sim/Media.h"

namespace Kiv::Application {
namespace {

// The rules of the set-up against the table of defaults (W = 6000, D = 2400, Z1 = 3000,
// Z2 = 300, λ1 = 15, λ2 = 40) and hand-worked values.
TEST(Geometry, ApertureConeAndDepthOfTheDefaults)
{
    struct Case
    {
        int n;
        double d2, coneD2;
    };
    // d2 = (N/2)·2400/6000; the cone meets the boundary 3000·tan(asin 0.375) ≈ 1213.56 µm beyond
    // the rim: (N/2)·(2400 + 2·1213.56)/6000.
    for (const Case& c :
         {Case{256, 51.2, 102.979}, Case{512, 102.4, 205.957}, Case{1024, 204.8, 411.914}}) {
        SCOPED_TRACE(c.n);
        Parameters p     = Parameters::Defaults();
        p.fullPixelWidth = c.n;
        EXPECT_DOUBLE_EQ(ApertureRadiusPixels(c.n, 2400, 6000), c.d2);
        EXPECT_EQ(p.D2(), ApertureRadiusPixels(c.n, 2400, 6000));
        const ConeCut cut = CriticalConeRadius(p);
        EXPECT_NEAR(cut.d2, c.coneD2, 1e-3);
        EXPECT_TRUE(cut.fits);
    }
    EXPECT_EQ(TotalDepthUm(3000, 300), 3300);
    EXPECT_EQ(Parameters::Defaults().TotalDepth(), 3300);
}

TEST(Geometry, CriticalAngleAndTheConesThatDoNotFit)
{
    EXPECT_DOUBLE_EQ(*CriticalAngle(0.5), std::asin(0.5));
    EXPECT_DOUBLE_EQ(*CriticalAngle(1), std::acos(0.0));
    EXPECT_FALSE(CriticalAngle(1.25));
    EXPECT_FALSE(CriticalAngle(-1.25));
    // tan 45° = 1: the cone widens by 2·Z1.
    EXPECT_NEAR(CriticalConeWidthUm(2400, 1000, std::atan(1.0)), 4400, 1e-9);

    struct Case
    {
        const char* name;
        double lambda1, lambda2, z1;
        double minD2, maxD2;
    };
    for (const Case& c : {Case{"no critical angle", 50, 40, 3000, 256, 256},
                          Case{"equal wavelengths", 40, 40, 3000, 1e15, 1e300},
                          Case{"cone wider than the grid", 15, 40, 10000, 447.58, 447.60}}) {
        SCOPED_TRACE(c.name);
        const ConeCut cut = CriticalConeRadius(512, 2400, c.z1, 6000, c.lambda1, c.lambda2);
        EXPECT_FALSE(cut.fits);
        EXPECT_GE(cut.d2, c.minD2);
        EXPECT_LE(cut.d2, c.maxD2);
    }
}

// The cone fits while D + 2·Z1·tan θc < W. Hand-worked: the defaults have tan θc =
// 0.375/sqrt(1 − 0.375²) = 0.404520, so Z1 < 3600/0.809040 = 4449.7 µm, and Z1 = 10000 makes the
// cone 2400 + 8090.4 = 10490 µm wide; λ1/λ2 = 0.975 has tan θc = 4.38784 (θc = 77.2°), wider
// than the 1 µm left beside a 5999 µm aperture even at the smallest Z1, and at Z1 = 3000 it makes
// 5999 + 26327.0 = 32326 µm.
TEST(Geometry, UnfitConeSaysWhyAndWhatWouldRun)
{
    struct Case
    {
        const char* name;
        Model model;
        double lambda1, lambda2, z1, d;
        const char* refusal; // after the head; nullptr: none
    };
    const std::string head = "The critical angle is out of range: ";
    const Case cases[]     = {
            {"defaults", Model::Specified, 15, 40, 3000, 2400, nullptr},
            {"refined, no critical angle", Model::Refined, 50, 40, 3000, 2400, nullptr},
            {"no critical angle", Model::Specified, 50, 40, 3000, 2400,
             "λ1 = 50 µm exceeds λ2 = 40 µm, so medium 2 has none and no Z1 fits; Model ▸ Refined "
                 "has no cone."},
            {"equal wavelengths", Model::Specified, 50, 50, 3000, 2400,
             "λ1 = λ2 = 50 µm gives 90°, a cone that never closes, so no Z1 fits; Model ▸ Refined "
                 "has no cone."},
            {"medium 1 too deep", Model::Specified, 15, 40, 10000, 2400,
             "its cone, D + 2·Z1·tan θc = 10490 µm wide at the boundary (θc = 22.0°), reaches W = "
                 "6000 µm; Z1 ≤ 4449 µm fits; Model ▸ Refined has no cone."},
            {"too wide from the rim", Model::Specified, 39, 40, 3000, 5999,
             "its cone, D + 2·Z1·tan θc = 32326 µm wide at the boundary (θc = 77.2°), reaches W = "
                 "6000 µm even at Z1 = 1 µm; Model ▸ Refined has no cone."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parameters p = Parameters::Defaults();
        p.model      = c.model;
        p.Set(Input::Lambda1, c.lambda1);
        p.Set(Input::Lambda2, c.lambda2);
        p.Set(Input::Z1, c.z1);
        p.Set(Input::D, c.d);
        const auto refusal = CriticalConeRefusal(p);
        EXPECT_EQ(refusal.has_value(), !CriticalConeRadius(p).fits && c.model == Model::Specified);
        if (c.refusal)
            EXPECT_EQ(refusal, head + c.refusal);
        else
            EXPECT_FALSE(refusal) << *refusal;
    }
}

// The largest Z1 whose cone fits, one more does not; none where no Z1 fits.
TEST(Geometry, LargestFittingZ1)
{
    Parameters p = Parameters::Defaults();
    for (const int n : {256, 512, 1024}) {
        p.fullPixelWidth = n;
        EXPECT_EQ(LargestFittingZ1Um(p), 4449);
    }
    p.Set(Input::Z1, 4449);
    EXPECT_TRUE(CriticalConeRadius(p).fits);
    p.Set(Input::Z1, 4450);
    EXPECT_FALSE(CriticalConeRadius(p).fits);
    p.Set(Input::Lambda1, 40);
    EXPECT_FALSE(LargestFittingZ1Um(p));
    p.Set(Input::Lambda1, 50);
    EXPECT_FALSE(LargestFittingZ1Um(p));
    // A narrow cone fits at every depth medium 1 can have.
    p.Set(Input::Lambda1, 0.1);
    EXPECT_EQ(LargestFittingZ1Um(p), Spec(Input::Z1).maximum);
}

// Every sentence the inputs call for, the resolution first.
TEST(Geometry, InputWarningsInOrder)
{
    Parameters p = Parameters::Defaults();
    EXPECT_TRUE(InputWarnings(p).empty());
    p.Set(Flag::HalfAngle, true);
    p.Set(Input::HalfAngle, 45);
    p.Set(Input::Lambda1, 50);
    p.Set(Input::FullWidth, 40000); // a pitch of 78 µm against 35 µm
    const auto warnings = InputWarnings(p);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], ResolutionWarning(p));
    EXPECT_EQ(warnings[1], CriticalConeRefusal(p));
}

// Each rule on the exact decimals, and the value a handler sets when the rule breaks.
TEST(Geometry, CouplingRules)
{
    EXPECT_TRUE(FullWidthExceedsDiameter(2401, 2400));
    EXPECT_FALSE(FullWidthExceedsDiameter(2400, 2400));
    EXPECT_FALSE(FullWidthKeepingRule(6000, 2400, 1));
    EXPECT_EQ(FullWidthKeepingRule(2000, 2400, 1), 2401);
    EXPECT_EQ(DiameterKeepingRule(6000, 6000, 1), 5999);
    EXPECT_FALSE(DiameterKeepingRule(6000, 5999, 1));

    EXPECT_TRUE(DepthWithinMedia(3300, 3300));
    EXPECT_TRUE(DepthWithinMedia(3299.999, 3300)); // rounds to 3300.00 at Z's two decimals
    EXPECT_FALSE(DepthWithinMedia(3300.01, 3300));

    // 0.1 + 0.2 against 0.3 is exact on one decimal.
    EXPECT_TRUE(LowerBelowUpperThreshold(0.1, 0.2));
    EXPECT_FALSE(LowerBelowUpperThreshold(0.3, 0.1 + 0.2));
    EXPECT_EQ(LowerThresholdKeepingRule(200, 200, 0.1), 199.9);
    EXPECT_EQ(UpperThresholdKeepingRule(50, 49.9, 0.1), 50.1);
    EXPECT_FALSE(UpperThresholdKeepingRule(0, 200, 0.1));
}

// A depth on a boundary belongs to the layer above it; the last layer reaches down without end.
TEST(Geometry, BoundaryCrossingOfTheMedia)
{
    const Media two = MediaOf(Parameters::Defaults());
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(LayerTopUm(two, 1), 3000);
    EXPECT_EQ(LayerTopUm(two, 2), 3300);
    const Media three{{100, 15, 0, 1.5}, {200, 40, 0, 4.9}, {300, 40, 0, 4.9}};
    struct Case
    {
        const Media* media;
        double z;
        std::size_t layer;
    };
    for (const Case& c : {Case{&two, 0, 0}, Case{&two, 3000, 0}, Case{&two, 3000.001, 1},
                          Case{&two, 3300, 1}, Case{&two, 20000, 1}, Case{&three, 100, 0},
                          Case{&three, 300, 1}, Case{&three, 300.5, 2}, Case{&three, 1e9, 2}}) {
        SCOPED_TRACE(testing::Message() << c.media->size() << " layers, z = " << c.z);
        EXPECT_EQ(LayerAt(*c.media, c.z), c.layer);
    }
    EXPECT_EQ(TransmissionFactor(two[0], two[0]), 1);
    EXPECT_NEAR(TransmissionFactor(two[0], two[1]), 2 * std::sqrt(1.5 * 4.9) / 6.4, 1e-15);
}

// The pitch must carry the steepest angle the source sends: λ1/(2·sin θ), θ the cap's half-angle
// or, for a disc, asin(1.22·λ1/D). Hand-worked: sin 45° gives 15/1.41421 = 10.6066 µm, so
// 512·10.6066 = 5430.6 and 256·10.6066 = 2715.3; sin 22° = 0.374607 gives 20.0210 µm and
// 256·20.0210 = 5125.4; a 20 µm disc has asin(0.915) = 66.19° and 15/1.83 = 8.19672 µm,
// 512·8.19672 = 4196.7. The boundary changes none of it (λ2 below λ1 included).
TEST(Geometry, ResolutionWarningNamesAWidthOrAGridThatWould)
{
    struct Case
    {
        const char* name;
        bool cap;
        double halfAngle, fullWidth, d, lambda2;
        int n;
        const char* warning; // nullptr: none
    };
    const std::string head = "The grid cannot resolve the beam: pitch ";
    const Case cases[]     = {
            {"default cap", true, 22, 6000, 2400, 40, 512, nullptr},
            {"default disc", false, 22, 6000, 2400, 40, 512, nullptr},
            {"30 µm disc", false, 22, 6000, 30, 40, 512, nullptr}, // 12.3 µm allowed
            {"45° cap", true, 45, 6000, 2400, 40, 512,
             "11.7 µm exceeds λ1/(2·sin 45°) = 10.6 µm; use W ≤ 5430 µm at N = 512, or N = 1024."},
            {"45° cap, slower medium 2", true, 45, 6000, 2400, 5, 512,
             "11.7 µm exceeds λ1/(2·sin 45°) = 10.6 µm; use W ≤ 5430 µm at N = 512, or N = 1024."},
            {"default cap at N = 256", true, 22, 6000, 2400, 40, 256,
             "23.4 µm exceeds λ1/(2·sin 22°) = 20.0 µm; use W ≤ 5125 µm at N = 256, or N = 512."},
            {"just over", true, 45, 5432, 2400, 40, 512,
             "10.609 µm exceeds λ1/(2·sin 45°) = 10.607 µm; use W ≤ 5430 µm at N = 512, or "
                 "N = 1024."},
            {"largest grid", true, 45, 12000, 2400, 40, 1024,
             "11.7 µm exceeds λ1/(2·sin 45°) = 10.6 µm; use W ≤ 10861 µm at N = 1024."},
            {"no grid will do", true, 45, 12000, 2400, 40, 256,
             "46.9 µm exceeds λ1/(2·sin 45°) = 10.6 µm; use W ≤ 2715 µm at N = 256 (no N up to "
                 "1024 resolves W = 12000 µm)."},
            {"no width will do", true, 45, 6000, 3000, 40, 256,
             "23.4 µm exceeds λ1/(2·sin 45°) = 10.6 µm; no W above the diameter of 3000 µm "
                 "resolves it at N = 256; use N = 1024."},
            {"neither will do", true, 45, 12000, 3000, 40, 256,
             "46.9 µm exceeds λ1/(2·sin 45°) = 10.6 µm; no W above the diameter of 3000 µm "
                 "resolves it at N = 256, nor does N = 1024."},
            {"20 µm disc", false, 22, 6000, 20, 40, 512,
             "11.7 µm exceeds λ1/(2·sin 66.2°) = 8.20 µm, the angle of the disc's first "
                 "diffraction null; use W ≤ 4196 µm at N = 512, or N = 1024."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parameters p = Parameters::Defaults();
        p.Set(Flag::HalfAngle, c.cap);
        p.Set(Input::HalfAngle, c.halfAngle);
        p.Set(Input::FullWidth, c.fullWidth);
        p.Set(Input::D, c.d);
        p.Set(Input::Lambda2, c.lambda2);
        p.fullPixelWidth   = c.n;
        const auto warning = ResolutionWarning(p);
        if (!c.warning) {
            EXPECT_FALSE(warning) << *warning;
            continue;
        }
        ASSERT_TRUE(warning);
        EXPECT_EQ(*warning, head + c.warning);
        for (const Model model : {Model::Specified, Model::Refined}) {
            p.model = model;
            EXPECT_EQ(ResolutionWarning(p), warning);
        }
    }
}

// An angle as the warnings write it, to three digits: Snell's law in the coupling fluid of
// 1500 m/s, sin θ = 1500/c.
std::string AngleOf(double speed)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f°", std::asin(1500 / speed) * 180 / 3.141592653589793);
    return text;
}

// Below a lens of the defaults (D = 2400, Z1 = 3000, water of λ1 = 15 µm at 100 MHz), under
// the refined model on a pitch within λ1/2 (N = 1024, where the grid says nothing), a specimen
// of aluminium (cL = 6420, cS = 3040, cR = 2850 m/s) and a gold film: each case and the
// sentences it calls for, in order.
TEST(Geometry, SpecimenWarningsOfALensAndItsLayers)
{
    const LayerDescription aluminium = LayerDescriptionOf(*MaterialByName("aluminium"), 300);
    const LayerDescription film      = LayerDescriptionOf(*MaterialByName("gold"), 0.5);
    struct Case
    {
        const char* name;
        std::optional<double> halfAngle; // none: a flat disc
        std::vector<LayerDescription> specimen;
        std::vector<std::string> expected; // a phrase of each sentence, in order
    };
    const std::vector<Case> cases{
        {"flat disc", std::nullopt, {aluminium}, {}},
        {"lens inside every critical angle", 12, {aluminium}, {}},
        {"lens past the longitudinal one",
         22,
         {aluminium},
         {"longitudinal critical angle, " + AngleOf(6420) +
          ", of the first solid, layer 2 "
          "(aluminium): its rays steeper"}},
        {"lens past both and the Rayleigh angle",
         35,
         {aluminium},
         {"the shear critical angle, " + AngleOf(6420) + " and " + AngleOf(3040),
          "Rayleigh angle of the first solid, layer 2 (aluminium), " + AngleOf(2850)}},
        {"film thinner than a row",
         12,
         {film, aluminium},
         {"Layer 2 (gold, 0.5 µm) is thinner than a trace's depth step of 6.61 µm"}},
        // Gold's shear wave (1200 m/s) is slower than the water: it has no critical angle.
        {"first solid below the film",
         30,
         {film, aluminium},
         {"longitudinal critical angle, " + AngleOf(3240) + ", of the first solid, layer 2 (gold)",
          "Layer 2 (gold, 0.5 µm)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parameters p     = Parameters::Defaults();
        p.model          = Model::Refined;
        p.fullPixelWidth = 1024;
        p.Set(Flag::HalfAngle, c.halfAngle.has_value());
        p.Set(Input::HalfAngle, c.halfAngle.value_or(22));
        p.specimen          = c.specimen;
        const auto warnings = SpecimenWarnings(p);
        ASSERT_EQ(warnings.size(), c.expected.size());
        for (std::size_t i = 0; i < warnings.size(); ++i)
            EXPECT_NE(warnings[i].find(c.expected[i]), std::string::npos) << warnings[i];
        EXPECT_EQ(InputWarnings(p), warnings);
    }
}

// A specimen under the specified model is refused in one sentence that names the model to
// choose, in place of the cone's refusal; the refined model and the panel's media have none.
TEST(Geometry, SpecimenUnderTheSpecifiedModelIsRefused)
{
    Parameters p = Parameters::Defaults();
    p.Set(Input::Lambda2, 10); // no critical angle: the cone alone would refuse
    EXPECT_FALSE(SpecimenRefusal(p));
    p.specimen         = {LayerDescriptionOf(*MaterialByName("steel"), 300)};
    const auto refusal = SpecimenRefusal(p);
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("Model ▸ Refined"), std::string::npos);
    EXPECT_EQ(InputWarnings(p), std::vector<std::string>{*refusal});
    p.model = Model::Refined;
    EXPECT_FALSE(SpecimenRefusal(p));
    EXPECT_EQ(p.TotalDepth(), 3300);
}

} // namespace
} // namespace Kiv::Application
