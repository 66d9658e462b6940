#include "sim/Geometry.h"

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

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

} // namespace
} // namespace Kiv::Application
