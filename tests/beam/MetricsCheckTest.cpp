#include "beam/MetricsCheck.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beam/BeamState.h"
#include "beam/Metrics.h"

namespace Kiv::Application {
namespace {

using Kiv::Image::SimpleImageC;

constexpr int n           = 64;
constexpr double pitchUm  = 10;
constexpr double widthUm  = n * pitchUm;
constexpr double windowUm = 10 * pitchUm; // the ten samples the peak height averages

SimpleImageC RadialField(double amplitude, const std::function<double(double)>& profile)
{
    SimpleImageC g(n, n);
    const double c = (n - 1) / 2.0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            g(y, x) = amplitude * profile(std::hypot(x - c, y - c));
    return g;
}

std::function<double(double)> Gaussian(double fullWidthAtHalf)
{
    return [fullWidthAtHalf](double r) {
        return std::exp(-std::log(2.0) * 4 * r * r / (fullWidthAtHalf * fullWidthAtHalf));
    };
}

// The field's metrics as a run measures them, and its centre line as the profile holds it.
struct Measured
{
    BeamInfo info;
    std::vector<double> line;
};
Measured Measure(const SimpleImageC& field)
{
    BeamState results(n, 1);
    results.CopyToBeamProfile(field);
    return {MeasureBeam(field, -6, widthUm).info, results.ProfileCopy()};
}

// The metrics miss a focus narrower than their window (an Airy focus with its first null two
// pitches out, as a lens focus at N = 512) and a beam under twice the window wide whose average
// reaches into its flanks (a Gaussian 12 pitches wide at half maximum, averaged some 13 % low);
// they describe a broad beam, also one whose axis holds structure finer than a pitch, where the
// peak height misses the axis height by more than 10 % (the near field of a disc).
TEST(MetricsCheck, MissesNarrowFociAndTrustsBroadBeams)
{
    const auto airy = [](double r) {
        const double v = 3.831705970207512 * r / 2;
        return v < 1e-12 ? 1 : 2 * std::cyl_bessel_j(1, v) / v;
    };
    const auto broad = Gaussian(40);
    const auto spike = [&](double r) { return broad(r) * (1 + 0.4 * std::exp(-r * r / 0.3)); };
    struct Case
    {
        const char* name;
        SimpleImageC field;
        bool miss, narrow;
    };
    const Case cases[] = {
        {"lens focus", RadialField(9000, airy), true, true},
        {"beam 12 pitches wide", RadialField(500, Gaussian(12)), true, false},
        {"broad beam", RadialField(100, broad), false, false},
        {"broad beam, spike at the axis", RadialField(100, spike), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Measured m = Measure(c.field);
        const auto miss  = CheckSpecifiedMetrics(m.info, m.line, widthUm);
        ASSERT_EQ(miss.has_value(), c.miss);
        if (!miss)
            continue;
        EXPECT_EQ(miss->narrow, c.narrow);
        EXPECT_EQ(miss->windowUm, windowUm);
        EXPECT_EQ(miss->peakHeight, m.info.PeakHeight());
        EXPECT_EQ(miss->axisHeight, m.info.PeakMaximum());
        EXPECT_EQ(miss->focusWidthUm < windowUm, c.narrow);
        EXPECT_GT(std::abs(miss->peakHeight - miss->axisHeight), 0.1 * miss->axisHeight);
    }
    // The spike does make the two heights differ by more than 10 %: only the width spares it.
    const Measured spiked = Measure(RadialField(100, spike));
    EXPECT_GT(spiked.info.PeakMaximum(), 1.1 * spiked.info.PeakHeight());
}

// The sentence gives why, the axis height and the width at the beam range in the boxes' format,
// and the model that shows them.
TEST(MetricsCheck, SentenceNamesTheQuotedMetrics)
{
    MetricsMiss miss;
    miss.peakHeight   = 29.715;
    miss.axisHeight   = 8903.854;
    miss.focusWidthUm = 28.6;
    miss.windowUm     = 117.1875;
    miss.narrow       = true;
    BeamInfo info(29.715, 1371.09375, 6.08);
    info.PeakMaximum(8903.854);
    info.BeamWidth(28.5578);
    EXPECT_EQ(MetricsMissSentence(miss, info, -6),
              "Peak Height and Beam Radius cannot describe this field: its focus is narrower "
              "than the ten samples (117.19 µm) the peak height averages. On the axis it reaches "
              "8903.9 % and is 28.558 µm wide at −6 dB; Model ▸ Refined reports those.");
    miss.narrow     = false;
    miss.peakHeight = 712.34;
    miss.axisHeight = 842.53;
    info.PeakMaximum(842.53);
    info.BeamWidth(std::nan(""));
    EXPECT_EQ(MetricsMissSentence(miss, info, -20),
              "Peak Height and Beam Radius cannot describe this field: the peak height, 712.34 %, "
              "lies 15 % below the height on the axis over a beam narrower than twice the ten "
              "samples it averages (234.38 µm). On the axis it reaches 842.53 % (its width at "
              "−20 dB lies beyond the grid); Model ▸ Refined reports those.");
}

} // namespace
} // namespace Kiv::Application
