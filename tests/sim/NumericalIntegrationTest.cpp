#include "sim/NumericalIntegration.h"

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CurvedSourceRecorder.h"
#include "SimTestSupport.h"
#include "run/Simulation.h"

namespace Kiv::Application::Testing {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

constexpr double pi = 3.141592653589793;

TEST(NumericalIntegration, IntegrationBoxStaysOnTheGridForAnyRadius)
{
    struct Case
    {
        double c, d2;
        int length, lo, hi;
    };
    const double huge  = std::numeric_limits<double>::max();
    const double inf   = std::numeric_limits<double>::infinity();
    const double nan   = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {255.5, 205.957, 512, 49, 462}, // the critical-angle radius of the defaults
        {255.5, 256, 512, 0, 511},      {255.5, 1e12, 512, 0, 511}, {255.5, huge, 512, 0, 511},
        {255.5, inf, 512, 0, 511},      {255.5, nan, 512, 0, 511},  {255.5, 0, 512, 255, 256},
        {15.5, 15.4, 32, 0, 31},        {15.5, 14, 32, 1, 30},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "c " << t.c << ", d2 " << t.d2);
        const IntegrationBox box = IntegrationBoxOf(t.c, t.d2, t.length);
        EXPECT_EQ(box.lo, t.lo);
        EXPECT_EQ(box.hi, t.hi);
    }
}

TEST(NumericalIntegration, RadialFillTakesTheNearestLineEntry)
{
    for (int n : {32, 256}) {
        const double c = (n - 1) / 2.0;
        std::vector<Complex> line(n, Complex(-1, -1)); // entries from N/2 on must never show
        for (int i = 0; i < n / 2; ++i)
            line[i] = Complex(i + 1, -i);
        SimpleImageC grid(n, n);
        FillRadially(grid, line);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                // Entry i stands for the distance c − i; beyond c (the corners) entry 0 is nearest.
                const double rr = std::hypot(x - c, y - c);
                int nearest     = 0;
                for (int i = 1; i < n / 2; ++i)
                    if (std::abs((c - i) - rr) < std::abs((c - nearest) - rr))
                        nearest = i;
                ASSERT_EQ(grid(y, x), line[nearest]) << "N " << n << ", row " << y << ", col " << x;
            }
        }
    }
}

TEST(NumericalIntegration, ZeroDepthAndZeroSource)
{
    SimFixture fx(32);
    auto source = std::make_shared<SimpleImageC>(32, 32);
    EXPECT_EQ(fx.sim.PropagateByNumericalIntegration(15, 0, 8, source, 21.1), source);
    const FieldPtr field = fx.sim.PropagateByNumericalIntegration(15, 50, 16, source, 21.1);
    ASSERT_NE(field, source);
    EXPECT_EQ(*field, SimpleImageC(32, 32));
}

// One source sample radiates the first Rayleigh–Sommerfeld kernel with the phase e^{+ikr}; the
// observation line lies on the centre row coordinate c, and the box from d2 decides whether a
// sample near the edge takes part at all.
TEST(NumericalIntegration, SingleSampleRadiatesTheRayleighSommerfeldKernel)
{
    struct Case
    {
        double d2;
        bool attenuation;
        bool included;
    };
    const Case cases[] = {{1e300, false, true}, {16, true, true}, {14, false, false}};
    const int n = 32, sy = 0, sx = 3;
    const double p = 10, lambda = 15, z = 50, alpha = 21.1;
    const Complex s(3, -4);
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "d2 " << t.d2 << ", attenuation " << t.attenuation);
        SimFixture fx(n);
        fx.params.Set(Input::FullWidth, n * p);
        fx.params.Set(Flag::Attenuation, t.attenuation);
        auto source       = std::make_shared<SimpleImageC>(n, n);
        (*source)(sy, sx) = s;
        const FieldPtr field =
            fx.sim.PropagateByNumericalIntegration(lambda, z, t.d2, source, alpha);
        const double a = fx.sim.CalcAttenuationCoefficient(alpha);
        for (int x = 0; x < n / 2; ++x) {
            // Row N/2 lies nearest to the line at every column left of the centre.
            const Complex got = (*field)(n / 2, x);
            if (!t.included) {
                EXPECT_EQ(got, Complex(0, 0));
                continue;
            }
            const double r =
                std::sqrt(std::pow((x - sx) * p, 2) + std::pow((sy - 15.5) * p, 2) + z * z);
            Complex expected = s * p * p * (z / (r * r)) *
                               (1 / (2 * pi * r) + 1.0 / Complex(0, lambda)) *
                               std::exp(Complex(0, 2 * pi / lambda * r));
            if (t.attenuation)
                expected *= std::exp(-a * r);
            EXPECT_LT(std::abs(got - expected), 1e-12 * std::abs(expected)) << "column " << x;
        }
    }
}

// Defaults at N = 256: d2 = 51.2, one column per progress step.
class CurvedByIntegrationTest : public ::testing::Test
{
  protected:
    SimFixture fx{256};
    RecordingWorker worker;
    bool stopped                     = false;
    double d2                        = 0;
    const std::vector<double> marker = std::vector<double>(256, 7.0);

    void SetUp() override
    {
        fx.params.Set(Flag::HalfAngle, true);
        fx.results.StoreProfile(marker);
    }
    FieldPtr Build()
    {
        return fx.sim.MakeCurvatureTransducerSonicByNumericalIntegration(worker, stopped, d2);
    }
};

TEST_F(CurvedByIntegrationTest, ReportsEachColumnGrowsTheProfileAndCutsTheAperture)
{
    worker.onMessage = [&](const std::string& message) {
        if (message.rfind("Int32 ", 0) != 0)
            return;
        // The profile grows from the left edge; nothing right of the finished columns is set.
        const int done     = std::stoi(message.substr(6));
        const auto profile = fx.results.ProfileCopy();
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(profile[i] > 0, i < done) << message << ", entry " << i;
    };
    const FieldPtr cap = Build();
    ASSERT_TRUE(cap);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(d2, 51.2);
    EXPECT_EQ(worker.messages, CountThenProgress(128, 128));

    const auto profile = fx.results.ProfileCopy();
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const double r = std::sqrt((x - 127.5) * (x - 127.5) + (y - 127.5) * (y - 127.5));
            ASSERT_EQ((*cap)(y, x) != Complex(0, 0), r <= d2) << "row " << y << ", col " << x;
        }
    }
    // Row 128 carries the line left of the centre, inside the aperture.
    for (int x = 0; x < 128; ++x) {
        if (std::hypot(x - 127.5, 0.5) <= d2) {
            EXPECT_DOUBLE_EQ(profile[x], std::abs((*cap)(128, x))) << x;
        }
    }
}

struct IntegrationStopCase
{
    const char* name;
    int stopAtWaitStop;
    int lastProgress; // Int32 messages expected after UInt32 128
};

class CurvedByIntegrationStopTest : public CurvedByIntegrationTest,
                                    public ::testing::WithParamInterface<IntegrationStopCase>
{
};

// A stop after a column drops that column's profile and progress; a stop after the last column
// still returns no grid.
TEST_P(CurvedByIntegrationStopTest, StopsAtEachCheck)
{
    worker.stopAtWaitStop                     = GetParam().stopAtWaitStop;
    std::vector<double> profileAtLastProgress = marker;
    worker.onMessage                          = [&](const std::string& message) {
        if (message.rfind("Int32 ", 0) == 0)
            profileAtLastProgress = fx.results.ProfileCopy();
    };
    EXPECT_FALSE(Build());
    EXPECT_TRUE(stopped);
    EXPECT_EQ(d2, 51.2);
    EXPECT_EQ(worker.messages, CountThenProgress(128, GetParam().lastProgress));
    EXPECT_EQ(fx.results.ProfileCopy(), profileAtLastProgress);
}

INSTANTIATE_TEST_SUITE_P(CurvedSource, CurvedByIntegrationStopTest,
                         ::testing::Values(IntegrationStopCase{"AfterHeightTable", 0, 0},
                                           IntegrationStopCase{"AfterColumn0", 1, 0},
                                           IntegrationStopCase{"AfterColumn5", 6, 5},
                                           IntegrationStopCase{"AfterTheFill", 129, 128}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace Kiv::Application::Testing
