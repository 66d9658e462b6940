#include "companion/LanesAhead.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "companion/SideBySide.h"

using namespace Kiv::Common;

namespace {

// Every item arrives once and in order, each lane makes its own items in increasing order, and
// none is made more than the window ahead of the one asked for.
TEST(LanesAhead, ItemsArriveInOrderEachLaneMakingItsOwn)
{
    for (const int lanes : {1, 2}) {
        SCOPED_TRACE(lanes);
        constexpr int count = 200, window = 3;
        std::vector<int> lastOfLane(2, -1);
        std::atomic<int> asked{0};
        std::atomic<bool> tooFarAhead{false}, outOfOrder{false}, wrongLane{false};
        LanesAhead<int> series(count, lanes, window, [&](int lane, int item) {
            wrongLane        = wrongLane || item % lanes != lane;
            outOfOrder       = outOfOrder || item <= lastOfLane[lane];
            tooFarAhead      = tooFarAhead || item >= asked + window;
            lastOfLane[lane] = item;
            return item * item;
        });
        series.Start();
        for (int i = 0; i < count; ++i) {
            asked = i;
            ASSERT_EQ(series.Acquire(i, [] { return false; }), i * i);
        }
        EXPECT_FALSE(wrongLane);
        EXPECT_FALSE(outOfOrder);
        EXPECT_FALSE(tooFarAhead);
    }
}

TEST(LanesAhead, StopGivesNothingAndAFailureReachesTheCaller)
{
    LanesAhead<int> stopped(10, 2, 3, [](int, int item) { return item; });
    EXPECT_FALSE(stopped.Acquire(0, [] { return true; }));

    LanesAhead<int> failing(10, 2, 3, [](int, int item) {
        if (item == 3)
            throw std::runtime_error("no row 3");
        return item;
    });
    failing.Start();
    EXPECT_EQ(failing.Acquire(0, [] { return false; }), 0);
    EXPECT_THROW(
        {
            for (int i = 1; i < 10; ++i)
                failing.Acquire(i, [] { return false; });
        },
        std::runtime_error);
}

// Both halves run, and an exception of the second thread comes back to the caller.
TEST(SideBySide, RunsBothHalvesAndHandsBackTheSecondsFailure)
{
    SideBySide pair;
    int halves[2] = {0, 0};
    pair.RunBoth([&](int part) { halves[part] = part + 1; });
    EXPECT_EQ(halves[0], 1);
    EXPECT_EQ(halves[1], 2);
    EXPECT_THROW(pair.RunBoth([](int part) {
        if (part == 1)
            throw std::runtime_error("second half");
    }),
                 std::runtime_error);
    pair.RunBoth([&](int part) { halves[part] = 0; });
    EXPECT_EQ(halves[1], 0);
}

// Kernels one after another run their second halves on one leased thread, not on a new thread
// each; two at once get two.
TEST(SideBySide, LeasesItsThreadFromTheIdleHelpers)
{
    const auto secondThread = [](SideBySide& pair) {
        std::thread::id id;
        pair.RunBoth([&](int part) {
            if (part == 1)
                id = std::this_thread::get_id();
        });
        return id;
    };
    std::thread::id first;
    {
        SideBySide pair;
        first = secondThread(pair);
    }
    SideBySide again, beside;
    const std::thread::id a = secondThread(again), b = secondThread(beside);
    EXPECT_TRUE(a == first || b == first);
    EXPECT_NE(a, b);
    EXPECT_NE(a, std::this_thread::get_id());
}

} // namespace
