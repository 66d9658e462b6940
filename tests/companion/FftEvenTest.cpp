#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "companion/Fft.h"
#include "companion/SimpleImage.h"

using namespace Kiv::Image;
using namespace Kiv::SignalProcess;

namespace {

// A grid even in both axes: g(N − j, i) = g(j, i) = g(j, N − i).
SimpleImageC RandomEvenGrid(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1, 1);
    SimpleImageC g(n, n);
    for (int j = 0; j <= n / 2; ++j)
        for (int i = 0; i <= n / 2; ++i) {
            const Complex v(uniform(random), uniform(random));
            for (const int y : {j, (n - j) % n})
                for (const int x : {i, (n - i) % n})
                    g(y, x) = v;
        }
    return g;
}

// The even inverse reads the rows up to N/2 only and gives the full inverse on the columns
// up to N/2, on one thread and on two, at the smallest size and at product sizes.
TEST(FftEven, MatchesTheFullInverseOnItsColumns)
{
    for (const int n : {4, 16, 256})
        for (const int threads : {1, 2}) {
            const SimpleImageC even = RandomEvenGrid(n, static_cast<unsigned>(n + threads));
            SimpleImageC full       = even;
            IFft2DUnscaledInPlace(full, threads);
            SimpleImageC half = even;
            // Rows beyond N/2 hold garbage the transform must not read.
            for (int j = n / 2 + 1; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    half(j, i) = Complex(1e9, -1e9);
            IFft2DEvenUnscaledInPlace(half, threads);
            double diff = 0, peak = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i <= n / 2; ++i) {
                    diff = std::max(diff, std::abs(half(j, i) - full(j, i)));
                    peak = std::max(peak, std::abs(full(j, i)));
                }
            EXPECT_LT(diff, 1e-13 * peak) << "N " << n << ", threads " << threads;
        }
}

TEST(FftEven, RejectsGridsThatAreNotSquarePowersOfTwo)
{
    SimpleImageC wide(8, 4), odd(6, 6);
    EXPECT_THROW(IFft2DEvenUnscaledInPlace(wide, 1), std::invalid_argument);
    EXPECT_THROW(IFft2DEvenUnscaledInPlace(odd, 1), std::invalid_argument);
}

} // namespace

// Awaiting the even plans gives way to a stop that is already requested (the plans of a size
// no other case uses take milliseconds to measure, far longer than the first poll), finishes
// them in the background, and then serves later calls with plans that work.
TEST(FftEven, AwaitingItsPlansGivesWayToAStop)
{
    EXPECT_FALSE(AwaitEvenPlans(128, 2, [] { return true; }));
    EXPECT_TRUE(AwaitEvenPlans(128, 2, [] { return false; }));
    EXPECT_TRUE(AwaitEvenPlans(128, 2, [] { return true; }));

    SimpleImageC g = RandomEvenGrid(128, 3);
    SimpleImageC full(g);
    IFft2DUnscaledInPlace(full, 1);
    IFft2DEvenUnscaledInPlace(g, 2);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x <= 64; ++x)
            ASSERT_LT(std::abs(g(y, x) - full(y, x)), 1e-9) << y << ' ' << x;
}
