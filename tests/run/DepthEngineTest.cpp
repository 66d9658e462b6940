#include "run/DepthEngine.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oracle/LiteralPropagate.h"
#include "sim/RefinedTestSupport.h"
#include "sim/SimTestSupport.h"
#include "sim/StackLegs.h"

namespace Kiv::Application {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;
using Testing::RelativeL2;
using Testing::ScriptedWorker;
using Testing::SimFixture;

// Fast and literal differ by the rounding of the phase 2π·z·sqrt(q) (about 1e-13 rad at the
// depths here), of up to 32 carried-on multiplies per transfer sample, and of FFTW plans
// chosen by timing; 1e-10 leaves a wide margin over the ~1e-13 measured.
constexpr double bound = 1e-10;

using Testing::MakeSource;
using Testing::Source;

const char* Name(Source s)
{
    return s == Source::Flat ? "Flat" : "Asymmetric";
}

// One propagation at a time: the quadrant transfer function and the tabulated damping give
// the literal field in both media, to and beyond the cut-off of the spectrum.
TEST(FastPropagate, MatchesTheLiteralPropagator)
{
    struct Case
    {
        int n;
        Source source;
        bool attenuation;
        double lambda, z, alpha;
    };
    const Case cases[] = {
        {32, Source::Flat, false, 15, 1, 21.1},
        {64, Source::Asymmetric, false, 15, 3000, 21.1},
        {64, Source::Asymmetric, true, 15, 3000, 21.1},
        {64, Source::Asymmetric, true, 40, 2.5, 91.2},
        {256, Source::Flat, true, 15, 1234.5, 21.1},
        {256, Source::Asymmetric, false, 40, 300, 91.2},
        {256, Source::Asymmetric, true, 40, 300, 91.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " " + Name(c.source) + " att " +
                     std::to_string(c.attenuation) + " z " + std::to_string(c.z));
        SimFixture f(c.n);
        f.params.Set(Flag::Attenuation, c.attenuation);
        double d2         = 0;
        const auto source = MakeSource(f, c.source, d2);
        const auto fast   = f.sim.Propagate(c.lambda, c.z, d2, source, c.alpha);
        const auto slow   = Oracle::LiteralPropagate(f.sim, c.lambda, c.z, d2, source, c.alpha);
        EXPECT_LT(RelativeL2(*fast, *slow), bound);
    }
}

struct SeriesCase
{
    int n;
    Source source;
    bool attenuation;
    int lanes;
    bool mirrored = false; // a random mirror-symmetric source instead
};

// Mirror-symmetric sources without attenuation are worked on one quarter; the literal field is
// met to a few roundings there.
constexpr double quarterBound = 1e-12;

class SpectralRowsTest : public ::testing::TestWithParam<SeriesCase>
{
  public:
    static constexpr double bound = Kiv::Application::bound;
};

// Z1 = 3000, Z2 = 950 and H = 80 put the rows 50 µm apart: row 60 lies exactly at Z1, row 61
// just beyond, the last one deep in medium 2, and rows 33 to 59 far from their lane's last
// fresh transfer function. Every row gives the literal depth operation's field, metrics,
// messages and profile.
TEST_P(SpectralRowsTest, EveryRowMatchesTheLiteralDepthOperation)
{
    const SeriesCase c = GetParam();
    constexpr int rows = 80;
    SimFixture fast(c.n, rows), slow(c.n, rows);
    for (SimFixture* f : {&fast, &slow}) {
        f->params.Set(Flag::Attenuation, c.attenuation);
        f->params.Set(Input::Z2, 950);
    }
    double d2   = 0;
    auto source = MakeSource(fast, c.source, d2);
    if (c.mirrored) {
        source = Testing::MirroredRandom(c.n, c.n / 3.0, 13);
        ASSERT_TRUE(fast.sim.LimitByCriticalAngle(*source, d2));
    }
    const double step = 3950.0 / (rows - 1);
    ASSERT_EQ(step * 60, 3000.0);

    ScriptedWorker fastWorker, slowWorker;
    Testing::SpecifiedRows series(fast, fastWorker, source, d2, 3950.0, rows, c.lanes);
    const bool quarter = !c.attenuation && (c.mirrored || c.source == Source::Flat);
    EXPECT_EQ(series.WorksOnQuarter(), quarter);
    const double bound = quarter ? quarterBound : SpectralRowsTest::bound;
    for (int r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        ASSERT_FALSE(series.ExecRow(r));
        ASSERT_FALSE(Oracle::LiteralExecZ(slow.sim, slowWorker, r * step, source, d2));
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
    }
    EXPECT_EQ(fastWorker.waitStopCalls, slowWorker.waitStopCalls);
}

INSTANTIATE_TEST_SUITE_P(Depth, SpectralRowsTest,
                         ::testing::Values(SeriesCase{32, Source::Flat, false, 1},
                                           SeriesCase{64, Source::Flat, false, 2},
                                           SeriesCase{64, Source::Flat, false, 1, true},
                                           SeriesCase{32, Source::Flat, false, 2, true},
                                           SeriesCase{64, Source::Asymmetric, false, 2},
                                           SeriesCase{64, Source::Asymmetric, true, 1},
                                           SeriesCase{32, Source::Flat, true, 2}),
                         [](const auto& info) {
                             const SeriesCase& c = info.param;
                             std::ostringstream name;
                             name << "N" << c.n << (c.mirrored ? "Mirrored" : Name(c.source))
                                  << (c.attenuation ? "Attenuation" : "") << "Lanes" << c.lanes;
                             return name.str();
                         });

// A lane carries its transfer function on by one multiply per row, which drifts by a rounding
// each time; the drift stays far below what the field comparisons above can see, so the rows at
// which a fresh one is made are checked here: each lane's first row in a layer, then every
// 33rd row of that lane.
// A specimen's up-going waves are carried on only as far as their growth allows.
static_assert(DepthEngine::reseedRows + 1 <= SpecimenLegs::maxCarriedDepths,
              "a lane would carry a specimen's up-going waves further than they may grow");

TEST(DepthEngine, MakesAFreshTransferFunctionOnSchedule)
{
    static_assert(DepthEngine::reseedRows == 32);
    struct Case
    {
        int lanes, rows, boundaryRow; // the first row of the second layer
        std::vector<int> fresh;
    };
    const Case cases[] = {
        {1, 80, 80, {1, 34, 67}},
        {2, 80, 80, {1, 2, 67, 68}},
        {1, 80, 61, {1, 34, 61}},
        {2, 80, 61, {1, 2, 61, 62}},
        {2, 140, 60, {1, 2, 60, 61, 126, 127}},
        {1, 140, 2, {1, 2, 35, 68, 101, 134}},
        {2, 140, 2, {1, 2, 3, 68, 69, 134, 135}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lanes) + " lanes, boundary row " +
                     std::to_string(c.boundaryRow));
        std::vector<int> fresh;
        for (int r = 1; r < c.rows; ++r)
            if (DepthEngine::MakesFreshTransfer(r, c.lanes, r < c.boundaryRow ? 1 : c.boundaryRow))
                fresh.push_back(r);
        EXPECT_EQ(fresh, c.fresh);
    }
}

// A stop seen at any check of a row ends the row there, as the literal operation does: the
// field of the last finished leg stays published, nothing more is sent or stored. The same on
// the quarter path of a flat disc.
TEST(DepthEngine, StopsAtTheSameChecksAsTheLiteralOperation)
{
    constexpr int rows = 20;
    // Rows 0 to 17 lie above Z1 = 3000 (step 3300/19), rows 18 and 19 beyond it with two checks
    // each: the first check of rows 0 and 5, and both checks of row 18.
    for (const Source kind : {Source::Flat, Source::Asymmetric})
        for (const int stopAt : {0, 5, 18, 19}) {
            SCOPED_TRACE(std::string(Name(kind)) + " " + std::to_string(stopAt));
            SimFixture fast(32, rows), slow(32, rows);
            double d2         = 0;
            const auto source = MakeSource(fast, kind, d2);
            const double step = 3300.0 / (rows - 1);
            ScriptedWorker fastWorker, slowWorker;
            fastWorker.stopAtWaitStop = slowWorker.stopAtWaitStop = stopAt;
            Testing::SpecifiedRows series(fast, fastWorker, source, d2, 3300.0, rows, 2);
            int r = 0;
            for (; r < rows; ++r) {
                const bool stopped = series.ExecRow(r);
                ASSERT_EQ(stopped,
                          Oracle::LiteralExecZ(slow.sim, slowWorker, r * step, source, d2));
                if (stopped)
                    break;
            }
            EXPECT_EQ(r, std::min(stopAt, 18));
            EXPECT_EQ(fastWorker.messages.size(), slowWorker.messages.size());
            EXPECT_EQ(fastWorker.waitStopCalls, slowWorker.waitStopCalls);
            const auto a = fast.results.ProfileCopy(), b = slow.results.ProfileCopy();
            for (int x = 0; x < 32; ++x)
                ASSERT_NEAR(a[x], b[x], bound * b[16]) << x;
            EXPECT_LT(RelativeL2(*fast.results.PropagatedSonic(), *slow.results.PropagatedSonic()),
                      bound);
        }
}

// A refined trace carries each lane's spectrum on from row to row by the transfer function of
// two rows; every row is the field that a single depth makes afresh, the rows carried farthest
// from a fresh one too, with attenuation on and beyond Z1, in a medium where part of the
// spectrum dies away (the bound above; a few 1e-14 measured). Below the boundary the field
// passed within the window is carried on by the sampled kernel (medium 2 of λ 40 µm on a pitch
// of 9.4 µm), or by plane waves from that plane (λ 15 µm below a medium 1 the kernel carries).
TEST(DepthEngine, RefinedRowsAreTheFieldsOfFreshDepths)
{
    constexpr int rows = 80;
    struct Media
    {
        double lambda1, lambda2;
    };
    for (const Media m : {Media{15, 40}, Media{30, 15}}) {
        SCOPED_TRACE(m.lambda1);
        SimFixture trace(64, rows), single(64, rows);
        for (SimFixture* f : {&trace, &single}) {
            Testing::Apply(*f, {600, 64, 300, std::nullopt, m.lambda1});
            f->params.Set(Input::Lambda2, m.lambda2);
            f->params.Set(Input::Z1, 3000);
            f->params.Set(Input::Z2, 950);
            f->params.Set(Flag::Attenuation, true);
        }
        const TraceDepths depths = TraceDepths::Of(3950, rows);
        ASSERT_EQ(depths.Depth(60), 3000.0);
        Testing::RefinedRun series(trace, Propagation::AngularSpectrum, depths, 2);
        Testing::RefinedRun fresh(single, Propagation::AngularSpectrum);
        // Fresh rows: 1, 2, 61 and 62.
        const std::vector<int> checked{3, 4, 59, 60, 78, 79};
        for (int r = 0; r < rows; ++r) {
            const SimpleImageC row = series.RowAt(r);
            if (std::find(checked.begin(), checked.end(), r) != checked.end()) {
                SCOPED_TRACE(r);
                EXPECT_LT(RelativeL2(row, fresh.FieldAt(depths.Depth(r))), bound);
            }
        }
    }
}

} // namespace
} // namespace Kiv::Application
