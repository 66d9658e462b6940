#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "SimTestSupport.h"

namespace Kiv::Application {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;
using Testing::SimFixture;

SimpleImageC Ones(int n)
{
    SimpleImageC g(n, n);
    for (std::size_t k = 0; k < g.Length(); ++k)
        g.Data()[k] = Complex(1, -2);
    return g;
}

// The factor is the square root of the intensity transmission 4·R1·R2/(R1 + R2)², real and
// positive, so it scales magnitudes and keeps phases.
TEST(TransmitBorder, ScalesByTheAmplitudeTransmission)
{
    struct Case
    {
        double r1, r2;
    };
    for (const Case& c : {Case{1.5, 1.5}, Case{1.5, 4.9}, Case{4.9, 1.5}, Case{0.01, 100}}) {
        SCOPED_TRACE(testing::Message() << c.r1 << " / " << c.r2);
        SimFixture f(16);
        f.params.Set(Input::R1, c.r1);
        f.params.Set(Input::R2, c.r2);
        SimpleImageC g = Ones(16);
        f.sim.TransmitBorder(g);
        const double intensity = 4 * c.r1 * c.r2 / ((c.r1 + c.r2) * (c.r1 + c.r2));
        for (std::size_t k = 0; k < g.Length(); ++k) {
            const Complex ratio = g.Data()[k] / Complex(1, -2);
            ASSERT_NEAR(std::norm(ratio), intensity, 1e-14);
            ASSERT_NEAR(ratio.imag(), 0, 1e-15);
        }
        if (c.r1 == c.r2) {
            EXPECT_TRUE(g == Ones(16));
        }
    }
}

// With the defaults the cone of asin(15/40) ≈ 22.02° from the aperture's rim meets the boundary
// 1213.56 µm further out: (1200 + 1213.56)/p pixels.
TEST(LimitByCriticalAngle, CutsToTheConeOfTheDefaults)
{
    struct Case
    {
        int n;
        double d2;
    };
    for (const Case& c : {Case{256, 102.979}, Case{512, 205.957}, Case{1024, 411.914}}) {
        SCOPED_TRACE(c.n);
        SimFixture f(c.n);
        SimpleImageC g = Ones(c.n);
        double d2      = std::numeric_limits<double>::quiet_NaN(); // never read
        ASSERT_TRUE(f.sim.LimitByCriticalAngle(g, d2));
        EXPECT_NEAR(d2, c.d2, 1e-3);
        const double centre = (c.n - 1) / 2.0;
        int wrong = 0, kept = 0;
        for (int y = 0; y < c.n; ++y)
            for (int x = 0; x < c.n; ++x) {
                const double r  = std::hypot(x - centre, y - centre);
                const bool zero = g(y, x) == Complex(0, 0);
                wrong += zero != (r > d2) || (!zero && g(y, x) != Complex(1, -2));
                kept += !zero;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(kept, 3.14 * c.d2 * c.d2);
    }
}

TEST(LimitByCriticalAngle, RefusesConesThatDoNotFitAndLeavesTheGrid)
{
    struct Case
    {
        const char* name;
        double lambda1, lambda2, z1;
        double minD2, maxD2; // the d2 it reports
    };
    const double half = 256;
    // Z1 = 10000: (1200 + 10000·tan asin 0.375)/11.71875 ≈ 447.59 pixels, wider than N/2.
    for (const Case& c : {Case{"lambda1 above lambda2", 50, 40, 3000, half, half},
                          Case{"equal wavelengths", 40, 40, 3000, 1e15, 1e300},
                          Case{"cone wider than the grid", 15, 40, 10000, 447.58, 447.60}}) {
        SCOPED_TRACE(c.name);
        SimFixture f(512);
        f.params.Set(Input::Lambda1, c.lambda1);
        f.params.Set(Input::Lambda2, c.lambda2);
        f.params.Set(Input::Z1, c.z1);
        SimpleImageC g = Ones(512);
        double d2      = -7;
        EXPECT_FALSE(f.sim.LimitByCriticalAngle(g, d2));
        EXPECT_GE(d2, c.minD2);
        EXPECT_LE(d2, c.maxD2);
        EXPECT_TRUE(g == Ones(512));
    }
}

} // namespace
} // namespace Kiv::Application
