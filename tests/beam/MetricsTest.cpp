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

} // namespace
} // namespace Kiv::Application
