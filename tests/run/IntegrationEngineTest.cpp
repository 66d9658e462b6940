
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "oracle/LiteralPropagate.h"
#include "sim/SimTestSupport.h"

namespace Kiv::Application {
namespace {

using Kiv::Image::Complex;
using Testing::RelativeL2;
using Testing::ScriptedWorker;
using Testing::SimFixture;

// Each leg adds the literal terms, except that a source row and its mirror row, whose kernels
// are bit-identical, are added up before the kernel multiplies them: rounding of about 1e-16
// per term, ~1e-14 of the fields and metrics after sums of up to N² terms; 1e-10 leaves a wide
// margin.
constexpr double bound = 1e-10;

using Testing::MakeSource;
using Testing::Source;

struct SeriesCase
{
    int n;
    Source source;
    bool attenuation;
};

class IntegrationRowsTest : public ::testing::TestWithParam<SeriesCase>
{
};

// Z1 = 3000, Z2 = 950 and H = 80 put the rows 50 µm apart: row 0 is the source itself, row 60
// lies exactly at Z1, row 61 just beyond, the last one deep in medium 2. Every row gives the
// literal depth operation's field, metrics, messages, stop checks and profile, and the field
// arriving at Z1 is integrated once for the whole run.
TEST_P(IntegrationRowsTest, EveryRowMatchesTheLiteralDepthOperation)
{
    const SeriesCase c = GetParam();
    constexpr int rows = 80;
    SimFixture fast(c.n, rows), slow(c.n, rows);
    for (SimFixture* f : {&fast, &slow}) {
        f->params.Set(Flag::Attenuation, c.attenuation);
        f->params.Set(Input::Z2, 950);
    }
    double d2         = 0;
    const auto source = MakeSource(fast, c.source, d2);
    const double step = 3950.0 / (rows - 1);
    ASSERT_EQ(step * 60, 3000.0);

    ScriptedWorker fastWorker, slowWorker;
    Testing::SpecifiedRows series(fast, fastWorker, source, d2, 3950.0, rows, 1, std::nullopt,
                                  Propagation::NumericalIntegration);
    for (int r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        const double z = r * step;
        ASSERT_FALSE(series.ExecRow(r));
        ASSERT_FALSE(Oracle::LiteralExecZByIntegration(slow.sim, slowWorker, z, source, d2));
        if (r == 0) {
            EXPECT_EQ(fast.results.PropagatedSonic(), source);
        }
        EXPECT_LT(RelativeL2(*fast.results.PropagatedSonic(), *slow.results.PropagatedSonic()),
                  bound);
        const auto a = fast.results.ProfileCopy(), b = slow.results.ProfileCopy();
        for (int x = 0; x < c.n; ++x)
            ASSERT_NEAR(a[x], b[x], bound * b[c.n / 2]) << x;
        ASSERT_EQ(fastWorker.messages.size(), std::size_t(r + 1));
        const auto& infoA = std::get<Metrics>(fastWorker.messages.back()).info;
        const auto& infoB = std::get<Metrics>(slowWorker.messages.back()).info;
        EXPECT_NEAR(infoA.PeakHeight(), infoB.PeakHeight(), bound * infoB.PeakHeight());
        EXPECT_EQ(infoA.BeamRadius(), infoB.BeamRadius());
        EXPECT_NEAR(infoA.PowerDensityRatio(), infoB.PowerDensityRatio(),
                    bound * infoB.PowerDensityRatio());
        EXPECT_EQ(series.Engine().CrossingsMade(), r > 60 ? 1 : 0);
    }
    EXPECT_EQ(fastWorker.waitStopCalls, slowWorker.waitStopCalls);
}

INSTANTIATE_TEST_SUITE_P(Depth, IntegrationRowsTest,
                         ::testing::Values(SeriesCase{32, Source::Flat, false},
                                           SeriesCase{32, Source::Flat, true},
                                           SeriesCase{64, Source::Asymmetric, false},
                                           SeriesCase{64, Source::Asymmetric, true}),
                         [](const auto& info) {
                             const SeriesCase& c = info.param;
                             std::ostringstream name;
                             name << "N" << c.n
                                  << (c.source == Source::Flat ? "Flat" : "Asymmetric")
                                  << (c.attenuation ? "Attenuation" : "");
                             return name.str();
                         });

// A stop seen at any check of a row ends the row there, as the literal operation does: the
// field of the last finished leg stays published, nothing more is sent or stored. Rows 0 to 17
// lie above Z1 = 3000 (step 3300/19), rows 18 and 19 beyond it with two checks each: the first
// check of rows 0 and 5, both checks of row 18, and the first of row 19, whose upper leg is
// the one kept from row 18.
TEST(IntegrationEngine, StopsAtTheSameChecksAsTheLiteralOperation)
{
    constexpr int rows = 20;
    for (const int stopAt : {0, 5, 18, 19, 20}) {
        SCOPED_TRACE(stopAt);
        SimFixture fast(32, rows), slow(32, rows);
        double d2         = 0;
        const auto source = MakeSource(fast, Source::Asymmetric, d2);
        const double step = 3300.0 / (rows - 1);
        ScriptedWorker fastWorker, slowWorker;
        fastWorker.stopAtWaitStop = slowWorker.stopAtWaitStop = stopAt;
        Testing::SpecifiedRows series(fast, fastWorker, source, d2, 3300.0, rows, 1, std::nullopt,
                                      Propagation::NumericalIntegration);
        int r = 0;
        for (; r < rows; ++r) {
            const bool stopped = series.ExecRow(r);
            ASSERT_EQ(stopped, Oracle::LiteralExecZByIntegration(slow.sim, slowWorker, r * step,
                                                                 source, d2));
            if (stopped)
                break;
        }
        EXPECT_EQ(r, stopAt < 18 ? stopAt : stopAt < 20 ? 18 : 19);
        EXPECT_EQ(fastWorker.messages.size(), slowWorker.messages.size());
        EXPECT_EQ(fastWorker.waitStopCalls, slowWorker.waitStopCalls);
        EXPECT_LT(RelativeL2(*fast.results.PropagatedSonic(), *slow.results.PropagatedSonic()),
                  bound);
    }
}

} // namespace
} // namespace Kiv::Application
