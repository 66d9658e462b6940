#include "sim/CurvedSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CurvedSourceRecorder.h"
#include "SimTestSupport.h"
#include "companion/KivThread.h"
#include "run/Simulation.h"

namespace Kiv::Application::Testing {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

struct CapCase
{
    int n;
    double w, d, thetaDeg;
};

Parameters CapParameters(const CapCase& cap)
{
    Parameters p     = Parameters::Defaults();
    p.fullPixelWidth = cap.n;
    p.Set(Input::FullWidth, cap.w);
    p.Set(Input::D, cap.d);
    p.Set(Input::HalfAngle, cap.thetaDeg);
    return p;
}

void UseCap(SimFixture& fx, const CapCase& cap)
{
    fx.params.Replace(CapParameters(cap));
    fx.results.Reallocate(cap.n, 20);
}

// W and D chosen so that rim samples get a height of exactly 0; in the second, four of them lie
// on the two centre rows.
constexpr CapCase zeroHeightCap{256, 25463, 6724, 0.2};
constexpr CapCase zeroHeightRimCap{512, 46011, 9616, 0.1};
// A cap of a handful of levels at a product grid size, fast to build in full.
constexpr CapCase smallCap{256, 100000, 3000, 22};

TEST(CurvedSource, DefaultCapHasItsKnownHeightsLevelsAndSamples)
{
    const Parameters p = CapParameters({512, 6000, 2400, 22});
    CapHeights cap     = MakeCapHeights(p);
    EXPECT_EQ(cap.count, 8232);

    const std::vector<double> levels = FormHeightLevels(cap.collected, cap.count);
    // The level count is only known approximately: within 1 % of 2620.
    EXPECT_NEAR(static_cast<double>(levels.size()), 2620, 26.2);
    EXPECT_NEAR(levels.front(), 0.029, 0.0005);
    // The highest level sits at the four central samples, a hair below the axis height.
    EXPECT_NEAR(levels.back(), 233.25, 0.005);
    for (auto [y, x] : {std::pair{255, 255}, {255, 256}, {256, 255}, {256, 256}})
        EXPECT_EQ(cap.table(y, x), levels.back());

    // The samples of the levels are exactly those the flat disc of the same aperture fills.
    const LevelMap map = MakeLevelMap(cap.table, levels, p.D2());
    SimFixture fx(512);
    double d2           = 0;
    const FieldPtr disc = fx.sim.MakeTransducerSonic(d2);
    int onSource        = 0;
    for (std::size_t k = 0; k < map.Length(); ++k) {
        onSource += map.Data()[k] >= 0;
        ASSERT_EQ(map.Data()[k] >= 0, disc->Data()[k] != Complex(0, 0)) << "sample " << k;
    }
    EXPECT_EQ(onSource, 32928);
}

// "N512W6000D2400HalfAngle22", with "p" for a decimal point: a readable, stable test name.
std::string CaseName(const CapCase& cap)
{
    std::ostringstream name;
    name << "N" << cap.n << "W" << cap.w << "D" << cap.d << "HalfAngle" << cap.thetaDeg;
    std::string text = name.str();
    std::replace(text.begin(), text.end(), '.', 'p');
    return text;
}

class LevelMapTest : public ::testing::TestWithParam<CapCase>
{
};

TEST_P(LevelMapTest, EverySampleFindsItsExactHeightAndMirrorsShareIt)
{
    const Parameters p               = CapParameters(GetParam());
    const int n                      = p.N();
    const double c                   = p.C();
    CapHeights cap                   = MakeCapHeights(p);
    const std::vector<double> levels = FormHeightLevels(cap.collected, cap.count);
    for (std::size_t l = 1; l < levels.size(); ++l)
        ASSERT_LT(levels[l - 1], levels[l]);

    const LevelMap map = MakeLevelMap(cap.table, levels, p.D2());
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int entry = map(y, x);
            const double h  = cap.table(y, x);
            const bool offSource =
                h < 0 || std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) > p.D2();
            ASSERT_EQ(entry == -1, offSource) << "row " << y << ", column " << x;
            if (entry >= 0) {
                ASSERT_EQ(levels[entry], h) << "row " << y << ", column " << x;
            }
            const int mirrors[][2] = {
                {y, n - 1 - x}, {n - 1 - y, x}, {n - 1 - y, n - 1 - x}, {x, y}};
            for (const auto& m : mirrors) {
                ASSERT_EQ(cap.table(m[0], m[1]), h) << "row " << y << ", column " << x;
                ASSERT_EQ(map(m[0], m[1]), entry) << "row " << y << ", column " << x;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CurvedSource, LevelMapTest,
                         ::testing::Values(CapCase{512, 6000, 2400, 22},
                                           CapCase{256, 6000, 5990, 45},
                                           CapCase{256, 6000, 2400, 0.1}, zeroHeightCap,
                                           CapCase{256, 100000, 1000, 22}),
                         [](const auto& info) { return CaseName(info.param); });

TEST(CurvedSource, FourCentralSamplesMakeOneLevel)
{
    SimFixture fx(256);
    UseCap(fx, {256, 100000, 1000, 22});
    RecordingWorker worker;
    bool stopped       = false;
    double d2          = 0;
    const FieldPtr cap = fx.sim.MakeCurvatureTransducerSonic(worker, stopped, d2);
    ASSERT_TRUE(cap);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(worker.messages, CountThenProgress(1, 1));

    CapHeights heights = MakeCapHeights(fx.params.Snapshot());
    ASSERT_EQ(heights.count, 1);
    EXPECT_NEAR(heights.collected[0], 68.30, 0.005);

    // The one level is the four central samples lifted by their height, in medium 1.
    auto level = std::make_shared<SimpleImageC>(256, 256);
    for (auto [y, x] : {std::pair{127, 127}, {127, 128}, {128, 127}, {128, 128}})
        (*level)(y, x) = Simulation::initialAmplitude;
    const FieldPtr expected = fx.sim.Propagate(fx.params.Get(Input::Lambda1), heights.collected[0],
                                               d2, level, fx.params.Get(Input::Alpha1));
    EXPECT_EQ(*cap, *expected);
}

TEST(CurvedSource, ApertureWithoutSampleCentresGivesZeroField)
{
    SimFixture fx(256);
    UseCap(fx, {256, 100000, 500, 22});
    const std::vector<double> marker(256, 7.0);
    fx.results.StoreProfile(marker);
    RecordingWorker worker;
    bool stopped       = false;
    double d2          = 0;
    const FieldPtr cap = fx.sim.MakeCurvatureTransducerSonic(worker, stopped, d2);
    ASSERT_TRUE(cap);
    EXPECT_EQ(d2, 0.64);
    EXPECT_EQ(worker.messages, std::vector<std::string>{"UInt32 0"});
    EXPECT_EQ(*cap, SimpleImageC(256, 256));
    EXPECT_EQ(fx.results.ProfileCopy(), marker);
}

// The level at height 0 comes back from the propagator as its own input: it must be added
// once, unchanged, and the level source must still serve the next level. The profiles stored
// after levels 0 and 1 show both sums.
TEST(CurvedSource, LevelAtHeightZeroAddsItsSourceUnchanged)
{
    SimFixture fx(512);
    UseCap(fx, zeroHeightRimCap);
    const Parameters p = fx.params.Snapshot();
    CapHeights heights = MakeCapHeights(p);
    const auto levels  = FormHeightLevels(heights.collected, heights.count);
    const LevelMap map = MakeLevelMap(heights.table, levels, p.D2());
    ASSERT_EQ(levels.front(), 0.0);
    for (auto [y, x] : {std::pair{255, 202}, {256, 202}, {255, 309}, {256, 309}})
        ASSERT_EQ(map(y, x), 0);

    RecordingWorker worker;
    worker.stopAfterMessage = "Int32 2";
    std::vector<std::vector<double>> profiles;
    worker.onMessage = [&](const std::string& message) {
        if (message.rfind("Int32 ", 0) == 0)
            profiles.push_back(fx.results.ProfileCopy());
    };
    bool stopped = false;
    double d2    = 0;
    EXPECT_FALSE(fx.sim.MakeCurvatureTransducerSonic(worker, stopped, d2));
    ASSERT_EQ(profiles.size(), 2u);

    // Level 0 alone: its rim samples on the two centre rows, at the source amplitude.
    std::vector<double> levelZero(512, 0.0);
    levelZero[202] = levelZero[309] = Simulation::initialAmplitude;
    EXPECT_EQ(profiles[0], levelZero);

    // Levels 0 and 1: level 0's samples plus level 1 propagated on its own.
    auto levelOne = std::make_shared<SimpleImageC>(512, 512);
    for (std::size_t k = 0; k < map.Length(); ++k)
        if (map.Data()[k] == 1)
            levelOne->Data()[k] = Simulation::initialAmplitude;
    SimpleImageC sum =
        *fx.sim.Propagate(p.Get(Input::Lambda1), levels[1], d2, levelOne, p.Get(Input::Alpha1));
    for (std::size_t k = 0; k < map.Length(); ++k)
        if (map.Data()[k] == 0)
            sum.Data()[k] += Simulation::initialAmplitude;
    for (int x = 0; x < 512; ++x) {
        const double expected = std::abs((sum(256, x) + sum(255, x)) / 2.0);
        // The same sum in the same order; only a different FFT plan could move the last bits.
        EXPECT_NEAR(profiles[1][x], expected, 1e-12 * Simulation::initialAmplitude) << x;
    }
}

TEST(CurvedSource, CompleteBuildReportsEveryLevelAndLeavesTheProfileOfTheSum)
{
    SimFixture fx(256);
    UseCap(fx, smallCap);
    fx.params.Set(Flag::Attenuation, true);
    RecordingWorker worker;
    bool stopped       = false;
    double d2          = 0;
    const FieldPtr cap = fx.sim.MakeCurvatureTransducerSonic(worker, stopped, d2);
    ASSERT_TRUE(cap);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(d2, 3.84);

    CapHeights heights    = MakeCapHeights(fx.params.Snapshot());
    const auto levelCount = FormHeightLevels(heights.collected, heights.count).size();
    ASSERT_GE(levelCount, 3u);
    EXPECT_EQ(worker.messages, CountThenProgress(levelCount, static_cast<int>(levelCount)));

    const auto profile = fx.results.ProfileCopy();
    for (int x = 0; x < 256; ++x)
        EXPECT_DOUBLE_EQ(profile[x], std::abs(((*cap)(128, x) + (*cap)(127, x)) / 2.0)) << x;
}

struct StopCase
{
    const char* name;
    int stopAtWaitStop;           // −1: none
    const char* stopAfterMessage; // "": none
    int lastProgress;             // −1: not even the level count is sent
};

class CurvedSourceStopTest : public ::testing::TestWithParam<StopCase>
{
};

// A stop leaves no grid, d2 set, no message after the stop, and the profile of the last level
// whose progress was sent (the marker when none was).
TEST_P(CurvedSourceStopTest, StopsAtEachCheck)
{
    const StopCase& stop = GetParam();
    SimFixture fx(256);
    UseCap(fx, smallCap);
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
    EXPECT_FALSE(fx.sim.MakeCurvatureTransducerSonic(worker, stopped, d2));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(d2, 3.84);

    CapHeights heights    = MakeCapHeights(fx.params.Snapshot());
    const auto levelCount = FormHeightLevels(heights.collected, heights.count).size();
    const std::vector<std::string> expected =
        stop.lastProgress < 0 ? std::vector<std::string>{}
                              : CountThenProgress(levelCount, stop.lastProgress);
    EXPECT_EQ(worker.messages, expected);
    EXPECT_EQ(fx.results.ProfileCopy(), profileAtLastProgress);
}

INSTANTIATE_TEST_SUITE_P(CurvedSource, CurvedSourceStopTest,
                         ::testing::Values(StopCase{"AfterHeightTable", 0, "", -1},
                                           StopCase{"AfterLevelMap", 1, "", 0},
                                           StopCase{"DuringLevel0", 2, "", 0},
                                           StopCase{"DuringLevel2", -1, "Int32 2", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop that comes true at its polls-th Requested() call (0: already requested).
class StopAtPoll final : public RunStop
{
  public:
    explicit StopAtPoll(int polls) : polls_(polls) {}
    bool Requested() const override { return calls_++ >= polls_; }
    int Calls() const { return calls_; }

  protected:
    bool CheckRequested() override { return Requested(); }

  private:
    int polls_;
    mutable int calls_ = 0;
};

// The cap's long loops give up with an empty result when the stop is requested before them or
// part-way through (poll 3 is inside the loop: each polls once a row or once a pass), and poll
// while they run: the steep, wide cap on the largest grid, where each takes longest.
TEST(CurvedSource, LongLoopsReturnEarlyOnceStopped)
{
    const Parameters p = CapParameters({1024, 6000, 5900, 45});
    for (const int polls : {0, 3}) {
        SCOPED_TRACE(polls);
        StopAtPoll heightStop(polls);
        const CapHeights stopped = MakeCapHeights(p, &heightStop);
        EXPECT_EQ(stopped.count, 0);
        EXPECT_EQ(stopped.table.Length(), 0u);
        EXPECT_EQ(heightStop.Calls(), polls + 1);
    }

    StopAtPoll never(1 << 30);
    CapHeights cap = MakeCapHeights(p, &never);
    EXPECT_EQ(never.Calls(), 1024);
    ASSERT_GT(cap.count, 0);
    std::vector<double> collected = cap.collected;
    for (const int polls : {0, 1}) {
        StopAtPoll levelStop(polls);
        collected = cap.collected;
        EXPECT_TRUE(FormHeightLevels(collected, cap.count, &levelStop).empty()) << polls;
    }
    const std::vector<double> levels = FormHeightLevels(cap.collected, cap.count, &never);
    ASSERT_GT(levels.size(), 2u);

    for (const int polls : {0, 3}) {
        StopAtPoll mapStop(polls);
        EXPECT_EQ(MakeLevelMap(cap.table, levels, p.D2(), &mapStop).Length(), 0u) << polls;
        EXPECT_EQ(mapStop.Calls(), polls + 1);
    }
    StopAtPoll mapNever(1 << 30);
    EXPECT_EQ(MakeLevelMap(cap.table, levels, p.D2(), &mapNever).Length(), 1024u * 1024u);
    EXPECT_EQ(mapNever.Calls(), 1024);
}

} // namespace
} // namespace Kiv::Application::Testing
