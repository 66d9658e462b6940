#include "beam/Metrics.h"

#include <cmath>

#include <gtest/gtest.h>

namespace Kiv::Application {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

constexpr int n    = 16;
constexpr double w = 160; // p = 10 µm

// A zero field has an acceptance window of [0, 0]: every sample passes, so the beam radius is
// the widest right offset of the grid, (N − 1)·p, and the power ratio 0.
TEST(Metrics, ZeroFieldPassesEverywhere)
{
    std::atomic<double> threshold{-1};
    const BeamInfo info = CalcPower(SimpleImageC(n, n), -6, w, threshold);
    EXPECT_EQ(info.PeakHeight(), 0);
    EXPECT_EQ(threshold.load(), 0);
    EXPECT_DOUBLE_EQ(info.BeamRadius(), (n - 1) * 10.0);
    EXPECT_EQ(info.PowerDensityRatio(), 0);
}

// A Gaussian-like centre row whose ten central magnitudes are unequal; the threshold follows the
// beam range, and the radius counts only offsets right of the centre.
TEST(Metrics, RadiusAndPowerFollowTheBeamRange)
{
    SimpleImageC g(n, n);
    const double c = (n - 1) / 2.0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            g(y, x) = Complex(0, 100 * std::exp(-((x - c) * (x - c) + (y - c) * (y - c)) / 8));
    std::atomic<double> threshold{0};
    const BeamInfo wide = CalcPower(g, -30, w, threshold);
    const double peak   = wide.PeakHeight();
    EXPECT_NEAR(threshold.load(), peak * std::pow(10.0, -1.5), 1e-12 * peak);
    const BeamInfo flat = CalcPower(g, 0, w, threshold);
    EXPECT_EQ(threshold.load(), peak);
    EXPECT_LT(flat.BeamRadius(), wide.BeamRadius());
    EXPECT_GT(flat.PowerDensityRatio(), wide.PowerDensityRatio());

    // Mirror the passing samples to the left half only: nothing passes right of the centre.
    for (int y = 0; y < n; ++y)
        for (int x = n / 2; x < n; ++x)
            g(y, x) = 0;
    EXPECT_EQ(CalcPower(g, -30, w, threshold).BeamRadius(), 0);
}

// At 0 dB the threshold is the centre row's 100 itself. A magnitude counts when its square root
// reaches 100 exactly: 100 and 60 + 80i do, one step of the last bit below 100 does not, however
// close its square lies to 100².
TEST(Metrics, ThresholdIsExactAtTheBoundary)
{
    SimpleImageC g(n, n);
    for (int x = 0; x < n; ++x)
        g(n / 2, x) = 100;
    const double justBelow = std::nextafter(100.0, 0.0);
    g(2, 12)               = Complex(60, 80);       // offset 4.5 columns
    g(3, 13)               = Complex(0, justBelow); // would be offset 5.5
    g(4, 14)               = Complex(justBelow, 0);
    g(5, 15)               = Complex(-100, 0); // offset 7.5
    std::atomic<double> threshold{0};
    const BeamInfo info = CalcPower(g, 0, w, threshold);
    EXPECT_EQ(threshold.load(), 100);
    EXPECT_DOUBLE_EQ(info.BeamRadius(), 7.5 * 10 * 2);
    EXPECT_DOUBLE_EQ(info.PowerDensityRatio(), 1); // n + 2 samples, each of power 100²
}

} // namespace
} // namespace Kiv::Application
