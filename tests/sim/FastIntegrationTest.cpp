#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CurvedSourceRecorder.h"
#include "SimTestSupport.h"
#include "oracle/LiteralIntegration.h"
#include "sim/NumericalIntegration.h"

namespace Kiv::Application::Testing {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

enum class Source { Disc, Random, Cap };

struct LegCase
{
    const char* name;
    int n;
    Source source;
    double d2, z;
    bool attenuation;
};

FieldPtr MakeSource(SimFixture& fx, const LegCase& leg)
{
    double d2 = 0;
    switch (leg.source) {
    case Source::Disc:
        return fx.sim.MakeTransducerSonic(d2);
    case Source::Cap: {
        RecordingWorker worker;
        bool stopped = false;
        return fx.sim.MakeCurvatureTransducerSonic(worker, stopped, d2);
    }
    case Source::Random:
        break;
    }
    // Complex samples with exact zeros scattered among them, which both must skip.
    auto grid = std::make_shared<SimpleImageC>(leg.n, leg.n);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1, 1);
    for (std::size_t k = 0; k < grid->Length(); ++k)
        if (k % 3 != 0)
            grid->Data()[k] = Complex(uniform(random), uniform(random));
    return grid;
}

class FastIntegrationLegTest : public ::testing::TestWithParam<LegCase>
{
};

// The leg's kernel is tabulated with the very expressions of the literal sum, and each
// observation point still adds the same terms in the same order: the fields agree bit for bit
// (bound 0; a compiler contracting the products into fused multiply-adds would break this).
TEST_P(FastIntegrationLegTest, MatchesTheDirectSum)
{
    const LegCase& leg = GetParam();
    SimFixture fx(leg.n);
    fx.params.Set(Flag::Attenuation, leg.attenuation);
    const FieldPtr source = MakeSource(fx, leg);
    const double lambda   = fx.params.Get(Input::Lambda1);
    const double alpha    = fx.params.Get(Input::Alpha1);
    const FieldPtr fast =
        fx.sim.PropagateByNumericalIntegration(lambda, leg.z, leg.d2, source, alpha);
    const FieldPtr literal =
        Oracle::PropagateByNumericalIntegration(fx.sim, lambda, leg.z, leg.d2, source, alpha);
    ASSERT_NE(fast, source);
    EXPECT_EQ(RelativeL2(*fast, *literal), 0.0);

    // Mirror rows paired, as a depth series runs its legs: the same sum up to the rounding of
    // adding each pair's samples first, ~1e-16 per term.
    IntegrationLeg paired(source, leg.d2, fx.params.Get(Input::FullWidth) / leg.n, true);
    SimpleImageC field(leg.n, leg.n);
    paired.Propagate(lambda, fx.sim.CalcAttenuationCoefficient(alpha), leg.attenuation, leg.z,
                     field, nullptr);
    EXPECT_LT(RelativeL2(field, *literal), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    NumericalIntegration, FastIntegrationLegTest,
    ::testing::Values(LegCase{"N32RandomWholeGrid", 32, Source::Random, 1e300, 50, false},
                      LegCase{"N32RandomSmallBox", 32, Source::Random, 3.3, 5, true},
                      LegCase{"N64DiscNear", 64, Source::Disc, 20, 1, false},
                      LegCase{"N64DiscFar", 64, Source::Disc, 32, 20000, true},
                      LegCase{"N64CapWholeGrid", 64, Source::Cap, 64, 3000, false},
                      LegCase{"N256DiscDefaultBox", 256, Source::Disc, 102.979, 2000, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CapCase
{
    const char* name;
    int n;
    double w, d, thetaDeg;
    bool attenuation;
};

class FastCapByIntegrationTest : public ::testing::TestWithParam<CapCase>
{
};

// The cap's rows pair with their mirror rows and its terms are summed in vector blocks, so the
// sums differ from the literal ones by rounding only. Bound 1e-12 on each stored profile (its
// largest value) and on the field: sums of up to N²/2 terms, ~1e-15 each.
TEST_P(FastCapByIntegrationTest, MatchesTheDirectSumColumnByColumn)
{
    const CapCase& cap = GetParam();
    SimFixture fx(cap.n);
    fx.params.Set(Input::FullWidth, cap.w);
    fx.params.Set(Input::D, cap.d);
    fx.params.Set(Input::HalfAngle, cap.thetaDeg);
    fx.params.Set(Flag::Attenuation, cap.attenuation);

    struct Run
    {
        FieldPtr field;
        std::vector<std::string> messages;
        std::vector<std::vector<double>> profiles;
    };
    const auto build = [&](auto&& make) {
        Run run;
        RecordingWorker worker;
        worker.onMessage = [&](const std::string& message) {
            if (message.rfind("Int32 ", 0) == 0)
                run.profiles.push_back(fx.results.ProfileCopy());
        };
        bool stopped = false;
        double d2    = 0;
        run.field    = make(worker, stopped, d2);
        run.messages = worker.messages;
        return run;
    };
    const Run fast    = build([&](auto& worker, bool& stopped, double& d2) {
        return fx.sim.MakeCurvatureTransducerSonicByNumericalIntegration(worker, stopped, d2);
    });
    const Run literal = build([&](auto& worker, bool& stopped, double& d2) {
        return Oracle::MakeCurvatureTransducerSonicByNumericalIntegration(fx.sim, worker, stopped,
                                                                          d2);
    });
    ASSERT_TRUE(fast.field && literal.field);
    EXPECT_EQ(fast.messages, literal.messages);
    EXPECT_LT(RelativeL2(*fast.field, *literal.field), 1e-12);
    ASSERT_EQ(fast.profiles.size(), literal.profiles.size());
    for (std::size_t col = 0; col < literal.profiles.size(); ++col) {
        const auto& got      = fast.profiles[col];
        const auto& expected = literal.profiles[col];
        double peak = 0, diff = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            peak = std::max(peak, expected[i]);
            diff = std::max(diff, std::abs(got[i] - expected[i]));
            // Entries not yet computed are exactly zero in both.
            if (expected[i] == 0) {
                ASSERT_EQ(got[i], 0.0) << "column " << col << ", entry " << i;
            }
        }
        ASSERT_LT(diff, 1e-12 * peak) << "column " << col;
    }
}

INSTANTIATE_TEST_SUITE_P(NumericalIntegration, FastCapByIntegrationTest,
                         ::testing::Values(CapCase{"N32", 32, 375, 300, 22, false},
                                           CapCase{"N64Attenuation", 64, 750, 600, 45, true},
                                           CapCase{"N256Defaults", 256, 6000, 2400, 22, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace Kiv::Application::Testing
