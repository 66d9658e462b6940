#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CurvedSourceRecorder.h"
#include "SimTestSupport.h"
#include "oracle/LiteralCurved.h"
#include "sim/CurvedSource.h"

namespace Kiv::Application::Testing {
namespace {

using Kiv::Image::SimpleImageC;

using Testing::BuildRecord;
using Testing::ProfileError;
using Testing::Record;

struct CapCase
{
    const char* name;
    int n;
    double w, d, thetaDeg, lambda1;
    bool attenuation;
};

class FastCapLevelsTest : public ::testing::TestWithParam<CapCase>
{
};

// The product sums the levels in the spectrum; the oracle propagates each level on its own.
// Both must give the same field, the same messages and the same profile after every level.
// Bound 1e-10: the sums differ only by rounding (cosine tables against the FFT of each level,
// vectorised sine and cosine within 4 ulp, another order of summation), about 1e-14 here.
TEST_P(FastCapLevelsTest, MatchesLevelByLevelPropagation)
{
    const CapCase& cap = GetParam();
    SimFixture fx(cap.n);
    Parameters p     = Parameters::Defaults();
    p.fullPixelWidth = cap.n;
    p.Set(Input::FullWidth, cap.w);
    p.Set(Input::D, cap.d);
    p.Set(Input::HalfAngle, cap.thetaDeg);
    p.Set(Input::Lambda1, cap.lambda1);
    p.Set(Flag::Attenuation, cap.attenuation);
    fx.params.Replace(p);
    fx.results.Reallocate(cap.n, 20);

    const BuildRecord fast    = Record(fx, [&](auto& worker, bool& stopped, double& d2) {
        return fx.sim.MakeCurvatureTransducerSonic(worker, stopped, d2);
    });
    const BuildRecord literal = Record(fx, [&](auto& worker, bool& stopped, double& d2) {
        return Oracle::MakeCurvatureTransducerSonic(fx.sim, worker, stopped, d2);
    });
    ASSERT_TRUE(fast.field && literal.field);
    ASSERT_GE(literal.messages.size(), 2u);
    EXPECT_EQ(fast.messages, literal.messages);
    EXPECT_LT(RelativeL2(*fast.field, *literal.field), 1e-10);
    ASSERT_EQ(fast.profiles.size(), literal.profiles.size());
    for (std::size_t l = 0; l < literal.profiles.size(); ++l)
        ASSERT_LT(ProfileError(fast.profiles[l], literal.profiles[l]), 1e-10) << "level " << l;
}

INSTANTIATE_TEST_SUITE_P(
    CurvedSource, FastCapLevelsTest,
    ::testing::Values(
        // Small synthetic grids: many levels, and one where the spectrum's corners are evanescent.
        CapCase{"N32ManyLevels", 32, 375, 300, 30, 15, false},
        CapCase{"N64EvanescentCorners", 64, 400, 200, 22, 15, false},
        CapCase{"N64LongWave", 64, 2000, 1500, 45, 40, false},
        // The product size: a small aperture with a few dozen levels, and rim samples at height
        // exactly 0 (the level that is its own source).
        CapCase{"N256SmallAperture", 256, 6000, 600, 22, 15, false},
        CapCase{"N256ZeroHeightLevel", 256, 25463, 6724, 0.2, 15, false},
        // One and two levels, and attenuation: levels propagated one by one.
        CapCase{"N256OneLevel", 256, 100000, 1000, 22, 15, false},
        CapCase{"N64Attenuation", 64, 400, 200, 22, 15, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace Kiv::Application::Testing
