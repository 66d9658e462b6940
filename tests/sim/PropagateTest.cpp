#include <array>
#include <cmath>
#include <complex>

#include <gtest/gtest.h>

#include "SimTestSupport.h"

namespace Kiv::Application {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;
using Testing::SimFixture;

constexpr double twoPi = 6.283185307179586;

TEST(FlatSource, FillsTheApertureWithTheSourceAmplitude)
{
    struct Case
    {
        int n;
        double d2;
        int inside;
    };
    for (const Case& c :
         {Case{256, 51.2, 8224}, Case{512, 102.4, 32928}, Case{1024, 204.8, 131788}}) {
        SCOPED_TRACE(c.n);
        SimFixture f(c.n);
        double d2        = -1;
        const auto field = f.sim.MakeTransducerSonic(d2);
        EXPECT_DOUBLE_EQ(d2, c.d2);
        ASSERT_EQ(field->Width(), c.n);
        ASSERT_EQ(field->Height(), c.n);
        int inside = 0, other = 0;
        for (std::size_t k = 0; k < field->Length(); ++k) {
            const Complex v = field->Data()[k];
            inside += v == Complex(100, 0);
            other += v != Complex(100, 0) && v != Complex(0, 0);
        }
        EXPECT_EQ(inside, c.inside);
        EXPECT_EQ(other, 0);
    }
}

TEST(CalcAttenuationCoefficient, ScalesWithTheSquareOfTheFrequency)
{
    struct Case
    {
        double alpha, f, perUm;
    };
    for (const Case& c :
         {Case{21.1, 100, 2.11e-4}, Case{91.2, 100, 9.12e-4}, Case{21.1, 0.01, 2.11e-12}}) {
        SCOPED_TRACE(c.alpha);
        SimFixture fx(32);
        fx.params.Set(Input::F, c.f);
        EXPECT_NEAR(fx.sim.CalcAttenuationCoefficient(c.alpha), c.perUm, c.perUm * 1e-12);
    }
}

TEST(Propagate, ZeroDepthHandsBackTheGridItself)
{
    SimFixture f(32);
    f.params.Set(Flag::Attenuation, true);
    double d2         = 0;
    const auto source = f.sim.MakeTransducerSonic(d2);
    EXPECT_EQ(f.sim.Propagate(15, 0, d2, source, 21.1).get(), source.get());
}

// Neither the source nor the unused d2 may influence anything but the result's own grid.
TEST(Propagate, LeavesTheSourceAloneAndIgnoresD2)
{
    for (const bool attenuation : {false, true}) {
        SCOPED_TRACE(attenuation);
        SimFixture f(32);
        f.params.Set(Flag::Attenuation, attenuation);
        auto source = std::make_shared<SimpleImageC>(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                (*source)(y, x) = Complex((y * 32 + x) % 7 - 3.0, (x * y) % 5);
        const SimpleImageC before = *source;
        const auto narrow         = f.sim.Propagate(15, 500, 3.0, source, 21.1);
        const auto wide           = f.sim.Propagate(15, 500, 1e6, source, 21.1);
        EXPECT_TRUE(*source == before);
        EXPECT_NE(narrow.get(), source.get());
        EXPECT_TRUE(*narrow == *wide);
    }
}

// A plane wave exp(2πi·(kx·x + ky·y)/N) is an eigenfunction of free propagation: it keeps its
// shape and turns by 2πz·sqrt(1/λ² − fx² − fy²) with f = min(k, N − k)/W, or vanishes beyond
// the cut-off 1/λ. k = 0 in both directions is the uniform source, which only changes phase.
TEST(Propagate, TurnsPlaneWavesAndDropsEvanescentOnes)
{
    struct Case
    {
        int kx, ky;
        double lambda;
        bool propagates;
    };
    constexpr int n    = 32;
    constexpr double w = 6000, z = 1234.5;
    for (const Case& c :
         {Case{0, 0, 15, true}, Case{3, 0, 15, true}, Case{29, 5, 15, true}, Case{16, 16, 15, true},
          Case{0, 3, 3000, false}, Case{29, 0, 3000, false}}) {
        SCOPED_TRACE(testing::Message() << "k " << c.kx << ", " << c.ky << ", lambda " << c.lambda);
        SimFixture f(n);
        auto source = std::make_shared<SimpleImageC>(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                (*source)(y, x) =
                    Complex(3, -4) * std::polar(1.0, twoPi * (c.kx * x + c.ky * y) / n);
        const auto result = f.sim.Propagate(c.lambda, z, 0, source, 0);

        const double fx = std::min(c.kx, n - c.kx) / w, fy = std::min(c.ky, n - c.ky) / w;
        SimpleImageC expected(n, n);
        if (c.propagates) {
            const Complex turn = std::polar(
                1.0, twoPi * z * std::sqrt(1 / (c.lambda * c.lambda) - fx * fx - fy * fy));
            for (std::size_t i = 0; i < expected.Length(); ++i)
                expected.Data()[i] = source->Data()[i] * turn;
            // 1e-12: a forward and an inverse FFT of 32² samples in double.
            EXPECT_LT(Testing::RelativeL2(*result, expected), 1e-12);
        } else {
            for (std::size_t i = 0; i < result->Length(); ++i)
                ASSERT_LT(std::abs(result->Data()[i]), 1e-12);
        }
    }
}

// A unit impulse at index (0, 0) propagates to the impulse response itself, so attenuation
// shows up sample by sample as exp(−a·dist), with the lateral coordinates folded about the
// centre: indices 0, 1, 2, 3 of N = 4 lie at 0.5, 1.5, 0.5 and −0.5 pixels.
TEST(Propagate, AttenuatesTheImpulseResponseByFoldedDistance)
{
    constexpr int n    = 4;
    constexpr double w = 100, p = w / n, z = 100, alpha = 1000, f = 100;
    constexpr double a = alpha * f * f * 1e-9;
    constexpr std::array<double, n> u{0.5, 1.5, 0.5, -0.5};
    SimFixture fx(n);
    fx.params.Set(Input::FullWidth, w);
    fx.params.Set(Input::F, f);
    auto impulse     = std::make_shared<SimpleImageC>(n, n);
    (*impulse)(0, 0) = 1;
    const auto plain = fx.sim.Propagate(15, z, 0, impulse, alpha);
    fx.params.Set(Flag::Attenuation, true);
    const auto damped = fx.sim.Propagate(15, z, 0, impulse, alpha);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(testing::Message() << "row " << j << ", column " << i);
            ASSERT_GT(std::abs((*plain)(j, i)), 1e-3);
            const double x = u[i] * p, y = u[j] * p;
            const Complex expected =
                std::exp(-a * std::sqrt(x * x + y * y + z * z)) * (*plain)(j, i);
            EXPECT_LT(std::abs((*damped)(j, i) - expected), 1e-12 * std::abs(expected));
        }
}

} // namespace
} // namespace Kiv::Application
