#include "beam/QuotedMetrics.h"

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beam/BeamState.h"
#include "beam/Metrics.h"

namespace Kiv::Application {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

constexpr double pitchUm = 10;

// A field symmetric about the grid's axis c = (N − 1)/2: amplitude·profile(r / pitch) times a
// phase that curves outward as a defocused beam's does, which the magnitudes must not feel.
SimpleImageC RadialField(int n, double amplitude, const std::function<double(double)>& profile)
{
    SimpleImageC g(n, n);
    const double c = (n - 1) / 2.0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double r2 = (x - c) * (x - c) + (y - c) * (y - c);
            g(y, x)         = amplitude * profile(std::sqrt(r2)) * std::polar(1.0, 0.7 + 0.05 * r2);
        }
    return g;
}

// Full width in pitches where |profile| first falls below level walking out from 0: a fine walk
// and then halving, on the closed form alone.
double TrueWidth(const std::function<double(double)>& profile, double level)
{
    double a = 0;
    while (std::abs(profile(a + 1e-3)) >= level)
        a += 1e-3;
    double b = a + 1e-3;
    for (int i = 0; i < 60; ++i)
        (std::abs(profile((a + b) / 2)) >= level ? a : b) = (a + b) / 2;
    return a + b;
}

struct Focus
{
    const char* name;
    double size; // Gaussian: full width at half maximum; sinc and Airy: first null's radius
    double peakTolerance;
    std::function<double(double)> Profile() const
    {
        const std::string kind = name;
        const double s         = size;
        if (kind == "gauss") {
            const double sigma = s / (2 * std::sqrt(2 * std::log(2.0)));
            return [sigma](double r) { return std::exp(-r * r / (2 * sigma * sigma)); };
        }
        if (kind == "sinc")
            return [s](double r) {
                const double t = std::numbers::pi * r / s;
                return t == 0 ? 1 : std::sin(t) / t;
            };
        return [s](double r) { // Airy: 2·J1(v)/v, first null at v = 3.8317
            const double v = 3.831705970207512 * r / s;
            return v < 1e-12 ? 1 : 2 * std::cyl_bessel_j(1, v) / v;
        };
    }
};

// Peak on the axis and widths at four beam ranges, on foci a few samples wide and wider. The
// width must lie within a tenth of a pitch of the closed form's and grow strictly from −1 to
// −20 dB; at −20 dB a sinc or Airy focus lies just inside its first null, with side lobes above
// the level. The peak is extrapolated by a quadratic in r² from rings 0.7 to 2.1 pitches out, so
// it misses what the profile holds beyond that order: for a Gaussian e^(−a·r²) about a³·r⁶/6,
// 1.6 % at a half-maximum width of three pitches and falling with the sixth power of the width;
// for sinc and Airy foci, whose series converge faster, under 0.3 % at three pitches to the null.
TEST(QuotedMetrics, PeakAndWidthOfFociOfKnownShape)
{
    const Focus foci[] = {
        {"gauss", 3, 0.02}, {"gauss", 5, 2e-3},  {"gauss", 11, 1e-4},
        {"sinc", 3, 3e-3},  {"sinc", 5, 1e-3},   {"sinc", 12, 1e-4},
        {"airy", 3, 3e-3},  {"airy", 5.5, 1e-3}, {"airy", 12, 1e-4},
    };
    const int n           = 64;
    const double ampl     = 1099; // a focus well above the source's 100
    const double ranges[] = {-1, -3, -6, -20};
    for (const Focus& focus : foci) {
        SCOPED_TRACE(std::string(focus.name) + " " + std::to_string(focus.size));
        const auto profile   = focus.Profile();
        const SimpleImageC g = RadialField(n, ampl, profile);
        double previous      = 0;
        for (const double br : ranges) {
            SCOPED_TRACE(br);
            const QuotedMetrics q = MeasureQuoted(g, br, n * pitchUm);
            EXPECT_NEAR(q.peakMaximum, ampl, focus.peakTolerance * ampl);
            const double expected = TrueWidth(profile, std::pow(10.0, br / 20)) * pitchUm;
            EXPECT_NEAR(q.beamWidthUm, expected, pitchUm / 10);
            EXPECT_GT(q.beamWidthUm, previous);
            previous = q.beamWidthUm;
        }
    }
}

// The width of the centre line the profile and the trace rows hold (magnitudes only) lies within
// a tenth of a pitch of the closed form's at −3 and −6 dB, above every null, on the same foci,
// the axis at the focus's own height; a line that never falls inside the grid has none.
TEST(QuotedMetrics, CentreLineWidthOfFociOfKnownShape)
{
    const Focus foci[] = {{"gauss", 3, 0}, {"gauss", 11, 0}, {"sinc", 3, 0},
                          {"sinc", 12, 0}, {"airy", 3, 0},   {"airy", 12, 0}};
    const int n        = 64;
    const double ampl  = 1099;
    for (const Focus& focus : foci) {
        SCOPED_TRACE(std::string(focus.name) + " " + std::to_string(focus.size));
        const auto profile = focus.Profile();
        BeamState results(n, 1);
        results.CopyToBeamProfile(RadialField(n, ampl, profile));
        const std::vector<double> line = results.ProfileCopy();
        for (const double db : {-3.0, -6.0}) {
            SCOPED_TRACE(db);
            const double level = std::pow(10.0, db / 20);
            EXPECT_NEAR(CentreLineWidthUm(line, ampl, ampl * level, n * pitchUm),
                        TrueWidth(profile, level) * pitchUm, pitchUm / 10);
        }
    }
    EXPECT_TRUE(std::isnan(CentreLineWidthUm(std::vector<double>(16, 100), 100, 50, 160)));
    EXPECT_TRUE(std::isnan(CentreLineWidthUm(std::vector<double>(15, 100), 100, 50, 160)));
}

// The same focus on a grid of twice the pitch and half the samples: the peak average moves with
// the sampling, the quoted metrics do not.
TEST(QuotedMetrics, HoldStillWhenTheGridIsRefined)
{
    const Focus airy{"airy", 4, 0};
    QuotedMetrics q[2];
    double peakAverage[2];
    for (const int k : {0, 1}) {
        const int n          = 32 << k;
        const double scale   = 1 << k; // samples per 10 µm
        const auto profile   = airy.Profile();
        const SimpleImageC g = RadialField(n, 100, [&](double r) { return profile(r / scale); });
        q[k]                 = MeasureQuoted(g, -6, 320);
        peakAverage[k]       = CalcPeakAverage(g);
    }
    EXPECT_GT(std::abs(peakAverage[1] - peakAverage[0]), 5); // the specified figure moves
    EXPECT_NEAR(q[1].peakMaximum, q[0].peakMaximum, 0.5);
    EXPECT_NEAR(q[1].beamWidthUm, q[0].beamWidthUm, 1);
}

// What cannot be measured is NaN, never a number that looks like a width.
TEST(QuotedMetrics, FieldsWithoutAWidth)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        SimpleImageC field;
        double peak;
    };
    SimpleImageC plane(16, 16); // never falls: the threshold is not crossed inside the grid
    for (int i = 0; i < 16 * 16; ++i)
        plane.Data()[i] = Complex(0, 100);
    SimpleImageC broken = RadialField(16, 100, [](double r) { return r < 3.5 ? 1.0 : 0.0; });
    broken(8, 10)       = nan; // 2.5 pitches out, inside the disc
    const Case cases[]  = {
         {"plane wave", plane, 100},
         {"zero field", SimpleImageC(16, 16), 0},
         {"odd size", SimpleImageC(15, 15), nan},
         {"too small", SimpleImageC(2, 2), nan},
         {"a NaN on the centre line", broken, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuotedMetrics q = MeasureQuoted(c.field, -6, 160);
        if (std::isnan(c.peak))
            EXPECT_TRUE(std::isnan(q.peakMaximum));
        else
            EXPECT_NEAR(q.peakMaximum, c.peak, 1e-9 * c.peak);
        EXPECT_TRUE(std::isnan(q.beamWidthUm)) << q.beamWidthUm;
    }
}

// A ring whose crest lies within the samples around the axis: the peak is its largest sample
// there, and the width is the outer edge of the ring at the threshold, not the dip on the axis.
TEST(QuotedMetrics, RingIsMeasuredAtItsOuterEdge)
{
    const auto ring       = [](double r) { return r * r * std::exp(-r * r / 2) / 2; };
    const SimpleImageC g  = RadialField(32, 100, ring);
    const QuotedMetrics q = MeasureQuoted(g, -6, 320);
    const double crest    = 100 * ring(std::sqrt(2.0)); // the closed form's maximum
    EXPECT_LE(q.peakMaximum, crest);
    EXPECT_GT(q.peakMaximum, 0.95 * crest);
    const double level = q.peakMaximum * std::pow(10.0, -6.0 / 20) / 100;
    double outer       = std::sqrt(2.0);
    while (ring(outer) >= level)
        outer += 1e-4;
    EXPECT_NEAR(q.beamWidthUm, 2 * outer * pitchUm, pitchUm / 10);
}

// The beam record from CalcPower carries the quoted metrics beside the three specified ones: a
// flat disc of radius 5.12 pitches at z = 0 reads 100 and about its diameter.
TEST(QuotedMetrics, BeamRecordCarriesThem)
{
    const int n    = 32;
    const double c = (n - 1) / 2.0;
    SimpleImageC g(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (std::hypot(x - c, y - c) <= 5.12)
                g(y, x) = 100;
    std::atomic<double> threshold{0};
    const BeamInfo info = CalcPower(g, -6, n * pitchUm, threshold);
    EXPECT_EQ(info.PeakHeight(), 100);
    EXPECT_DOUBLE_EQ(info.PeakMaximum(), 100);
    EXPECT_NEAR(info.BeamWidth(), 2 * 5.12 * pitchUm, pitchUm);
}

} // namespace
} // namespace Kiv::Application
