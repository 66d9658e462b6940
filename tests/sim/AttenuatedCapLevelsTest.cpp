#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CurvedSourceRecorder.h"
#include "SimTestSupport.h"
#include "oracle/LiteralCapLevels.h"
#include "run/WorkerSink.h"
#include "sim/CapLevelsAttenuated.h"
#include "sim/CurvedSource.h"

namespace Kiv::Application::Testing {
namespace {

struct AttenuatedCap
{
    const char* name;
    int n;
    double w, d, thetaDeg, lambda1, alpha1;
    int lanes; // 0: as the curved source chooses; 1: one level at a time; 2: two side by side
};

void UseAttenuatedCap(SimFixture& fx, const AttenuatedCap& cap)
{
    Parameters p     = Parameters::Defaults();
    p.fullPixelWidth = cap.n;
    p.Set(Input::FullWidth, cap.w);
    p.Set(Input::D, cap.d);
    p.Set(Input::HalfAngle, cap.thetaDeg);
    p.Set(Input::Lambda1, cap.lambda1);
    p.Set(Input::Alpha1, cap.alpha1);
    p.Set(Flag::Attenuation, true);
    fx.params.Replace(p);
    fx.results.Reallocate(cap.n, 20);
}

// The curved source's build, or its steps up to the levels followed by the attenuated sum on
// the given lanes.
FieldPtr Build(Simulation& sim, Worker& worker, bool& stopped, double& d2, int lanes)
{
    if (lanes == 0)
        return sim.MakeCurvatureTransducerSonic(worker, stopped, d2);
    const Parameters prm = sim.Params().Snapshot();
    d2                   = prm.D2();
    CapHeights cap       = MakeCapHeights(prm);
    if (worker.WaitStop()) {
        stopped = true;
        return nullptr;
    }
    const std::vector<double> levels = FormHeightLevels(cap.collected, cap.count);
    worker.InvokeMain(StepCount{static_cast<std::uint32_t>(levels.size())});
    const LevelMap map = MakeLevelMap(cap.table, levels, d2);
    if (worker.WaitStop()) {
        stopped = true;
        return nullptr;
    }
    WorkerSink sink(worker, sim.Results());
    const RunDescription spec = RunDescription::Of(prm);
    FieldPtr field;
    stopped = EndsInStop([&] { field = SumAttenuatedLevels(spec, sink, levels, map, lanes); });
    return stopped ? nullptr : field;
}

using Testing::BuildRecord;
using Testing::ProfileError;
using Testing::Record;

class AttenuatedCapLevelsTest : public ::testing::TestWithParam<AttenuatedCap>
{
};

// The product sums the attenuated levels in the spectrum; the literal twin propagates each level
// with the literal propagator and adds it in space. Same field, same messages, same profile
// after every level. Bound 1e-10: they differ only by rounding (the transforms of different
// grids, vectorised sine, cosine and exponential within 4 ulp, cosine tables for the level
// spectra, another order of summation), about 1e-14 here.
TEST_P(AttenuatedCapLevelsTest, MatchesLiteralLevelByLevelPropagation)
{
    const AttenuatedCap& cap = GetParam();
    SimFixture fx(cap.n);
    UseAttenuatedCap(fx, cap);

    const BuildRecord fast    = Record(fx, [&](auto& worker, bool& stopped, double& d2) {
        return Build(fx.sim, worker, stopped, d2, cap.lanes);
    });
    const BuildRecord literal = Record(fx, [&](auto& worker, bool& stopped, double& d2) {
        return Oracle::LiteralCapByLevels(fx.sim, worker, stopped, d2);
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
    CurvedSource, AttenuatedCapLevelsTest,
    ::testing::Values(
        // Many levels on small grids, two side by side and one at a time; spectrum corners
        // beyond the cut-off; a long wave that cuts off part of the spectrum.
        AttenuatedCap{"N32ManyLevels", 32, 375, 300, 30, 15, 21.1, 2},
        AttenuatedCap{"N32ManyLevelsOneLane", 32, 375, 300, 30, 15, 21.1, 1},
        AttenuatedCap{"N64EvanescentCorners", 64, 400, 200, 22, 15, 21.1, 2},
        AttenuatedCap{"N64LongWave", 64, 2000, 1500, 45, 40, 21.1, 0},
        // Damping of e^{−0.02/µm}: the impulse response's far parts, where the coordinates fold
        // unevenly, vanish, so a misplaced damping factor shows.
        AttenuatedCap{"N64StrongDamping", 64, 400, 300, 30, 15, 2000, 2},
        // Product size: a handful of levels (odd and even counts), rim samples at height exactly
        // 0 (the level that is its own source), and one level of four samples.
        AttenuatedCap{"N256SmallCap", 256, 100000, 3000, 22, 15, 21.1, 0},
        AttenuatedCap{"N256SmallAperture", 256, 6000, 600, 22, 15, 21.1, 2},
        AttenuatedCap{"N256ZeroHeightLevel", 256, 25463, 6724, 0.2, 15, 21.1, 2},
        AttenuatedCap{"N256OneLevel", 256, 100000, 1000, 22, 15, 21.1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The zero-height and one-level cases of the table are what their names say.
TEST(AttenuatedCapLevels, TableHoldsAZeroHeightLevelAndASingleLevel)
{
    for (const auto& [n, w, d, theta, first, count] :
         {std::tuple{256, 25463.0, 6724.0, 0.2, 0.0, -1},
          std::tuple{256, 100000.0, 1000.0, 22.0, -1.0, 1}}) {
        Parameters p     = Parameters::Defaults();
        p.fullPixelWidth = n;
        p.Set(Input::FullWidth, w);
        p.Set(Input::D, d);
        p.Set(Input::HalfAngle, theta);
        CapHeights heights = MakeCapHeights(p);
        const auto levels  = FormHeightLevels(heights.collected, heights.count);
        ASSERT_FALSE(levels.empty());
        if (first >= 0) {
            EXPECT_EQ(levels.front(), first);
        }
        if (count >= 0) {
            EXPECT_EQ(static_cast<int>(levels.size()), count);
        }
    }
}

struct AttenuatedStop
{
    const char* name;
    int lanes;
    int stopAtWaitStop;           // −1: none
    const char* stopAfterMessage; // "": none
    int lastProgress;
};

class AttenuatedCapStopTest : public ::testing::TestWithParam<AttenuatedStop>
{
};

// A stop leaves no grid, no message after the stop and the profile of the last level whose
// progress was sent: at the stop check after a level, after the first level of a pair computed
// side by side, and inside the next pair's levels, which give up without a message.
TEST_P(AttenuatedCapStopTest, StopsWithTheProfileOfTheLastReportedLevel)
{
    const AttenuatedStop& stop = GetParam();
    SimFixture fx(256);
    UseAttenuatedCap(fx, {"", 256, 100000, 3000, 22, 15, 21.1, stop.lanes});
    const std::vector<double> marker(256, 7.0);
    fx.results.StoreProfile(marker);

    RecordingWorker worker;
    worker.stopAtWaitStop                     = stop.stopAtWaitStop;
    worker.stopAfterMessage                   = stop.stopAfterMessage;
    std::vector<double> profileAtLastProgress = marker;
    worker.onMessage                          = [&](const std::string& message) {
        if (message.rfind("Int32 ", 0) == 0)
            profileAtLastProgress = fx.results.ProfileCopy();
    };
    bool stopped = false;
    double d2    = 0;
    EXPECT_FALSE(Build(fx.sim, worker, stopped, d2, stop.lanes));
    EXPECT_TRUE(stopped);

    CapHeights heights    = MakeCapHeights(fx.params.Snapshot());
    const auto levelCount = FormHeightLevels(heights.collected, heights.count).size();
    ASSERT_GE(levelCount, 5u);
    EXPECT_EQ(worker.messages, CountThenProgress(levelCount, stop.lastProgress));
    EXPECT_EQ(fx.results.ProfileCopy(), profileAtLastProgress);
}

INSTANTIATE_TEST_SUITE_P(
    CurvedSource, AttenuatedCapStopTest,
    ::testing::Values(AttenuatedStop{"DuringLevel0", 2, 2, "", 0},
                      AttenuatedStop{"AfterFirstOfPair", 2, -1, "Int32 1", 1},
                      AttenuatedStop{"InsideNextPair", 2, -1, "Int32 2", 2},
                      AttenuatedStop{"InsideNextLevelOneLane", 1, -1, "Int32 3", 3},
                      AttenuatedStop{"AsTheCurvedSourceChooses", 0, -1, "Int32 3", 3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace Kiv::Application::Testing
