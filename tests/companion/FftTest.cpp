#include "companion/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "companion/SimpleImage.h"

using namespace Kiv::Image;
using namespace Kiv::SignalProcess;

namespace {

constexpr double twoPi = 6.283185307179586;

SimpleImageC RandomGrid(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    SimpleImageC g(n, n);
    for (std::size_t i = 0; i < g.Length(); ++i)
        g.Data()[i] = Complex(normal(random), normal(random));
    return g;
}

double RelativeL2(const SimpleImageC& a, const SimpleImageC& b)
{
    double diff = 0, norm = 0;
    for (std::size_t i = 0; i < a.Length(); ++i) {
        diff += std::norm(a.Data()[i] - b.Data()[i]);
        norm += std::norm(b.Data()[i]);
    }
    return std::sqrt(diff / norm);
}

// Direct O(N⁴) sum of the unshifted forward DFT with kernel exp(−2πi(ky·y + kx·x)/N).
SimpleImageC NaiveDft(const SimpleImageC& g)
{
    const int n = g.Width();
    SimpleImageC out(n, n);
    for (int ky = 0; ky < n; ++ky)
        for (int kx = 0; kx < n; ++kx) {
            Complex sum = 0;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    sum += g(y, x) * std::polar(1.0, -twoPi * ((ky * y + kx * x) % n) / n);
            out(ky, kx) = sum;
        }
    return out;
}

// Restores the default thread count however a test ends.
struct FftThreadsGuard
{
    ~FftThreadsGuard() { SetFftThreads(0); }
};

} // namespace

TEST(Fft, RoundTripsGiveTheGridBack)
{
    // 1e-12: a forward and an inverse transform in double lose a few ulps times log N.
    for (int n : {2, 16, 64}) {
        SCOPED_TRACE(n);
        const SimpleImageC g = RandomGrid(n, 1);
        EXPECT_LT(RelativeL2(IFft2D(Fft2D(g)), g), 1e-12);
        EXPECT_LT(RelativeL2(Fft2D(IFft2D(g)), g), 1e-12);
        EXPECT_LT(RelativeL2(FourierTransform(IFft2D(g)), g), 1e-12);

        SimpleImageC inPlace = g;
        Fft2DInPlace(inPlace);
        IFft2DInPlace(inPlace);
        EXPECT_LT(RelativeL2(inPlace, g), 1e-12);

        SimpleImageC unscaled = g;
        Fft2DInPlace(unscaled);
        IFft2DUnscaledInPlace(unscaled);
        for (std::size_t i = 0; i < unscaled.Length(); ++i)
            unscaled.Data()[i] /= double(n) * n;
        EXPECT_LT(RelativeL2(unscaled, g), 1e-12);
    }
}

TEST(Fft, MatchesTheDirectSum)
{
    // 1e-12: the direct sum itself carries rounding of order N²·ε.
    for (int n : {4, 16}) {
        SCOPED_TRACE(n);
        const SimpleImageC g = RandomGrid(n, 2);
        EXPECT_LT(RelativeL2(Fft2D(g), NaiveDft(g)), 1e-12);
    }
}

TEST(Fft, TransformsKnownInClosedForm)
{
    const int n = 32;
    // A unit impulse at the origin has the constant 1 as its spectrum.
    SimpleImageC delta(n, n);
    delta(0, 0) = 1;
    SimpleImageC ones(n, n);
    for (std::size_t i = 0; i < ones.Length(); ++i)
        ones.Data()[i] = 1;
    EXPECT_LT(RelativeL2(Fft2D(delta), ones), 1e-14);

    // exp(2πi(ky·y + kx·x)/N) puts N² into bin (ky, kx) and nothing elsewhere, also for the
    // frequencies stored in the upper half (k − N).
    struct Bin
    {
        int ky, kx;
    } bins[] = {{0, 1}, {3, 5}, {n - 1, 2}, {n / 2, n / 2}, {17, 30}};
    for (const auto [ky, kx] : bins) {
        SCOPED_TRACE(testing::Message() << "bin (" << ky << ", " << kx << ")");
        SimpleImageC wave(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                wave(y, x) = std::polar(1.0, twoPi * ((ky * y + kx * x) % n) / n);
        SimpleImageC expected(n, n);
        expected(ky, kx) = double(n) * n;
        EXPECT_LT(RelativeL2(Fft2D(wave), expected), 1e-13);
        // The inverse of a single bin is the wave itself, scaled by 1/N².
        SimpleImageC bin(n, n);
        bin(ky, kx) = double(n) * n;
        EXPECT_LT(RelativeL2(IFft2D(bin), wave), 1e-13);
    }
}

TEST(Fft, LeavesItsInputUnchanged)
{
    const SimpleImageC g = RandomGrid(16, 3);
    const SimpleImageC before(g);
    const SimpleImageC spectrum = Fft2D(g);
    EXPECT_EQ(g, before); // bit for bit
    EXPECT_NE(spectrum.Data(), g.Data());
}

TEST(Fft, ThreadCountIsSettableAndDoesNotChangeTheResult)
{
    FftThreadsGuard guard;
    const SimpleImageC g        = RandomGrid(64, 4);
    const SimpleImageC expected = NaiveDft(RandomGrid(8, 5));

    SetFftThreads(1);
    EXPECT_EQ(FftThreads(), 1);
    const SimpleImageC single = Fft2D(g);
    EXPECT_LT(RelativeL2(Fft2D(RandomGrid(8, 5)), expected), 1e-12);

    SetFftThreads(2);
    EXPECT_EQ(FftThreads(), 2);
    EXPECT_LT(RelativeL2(Fft2D(g), single), 1e-13);
    EXPECT_LT(RelativeL2(Fft2D(RandomGrid(8, 5)), expected), 1e-12);

    SetFftThreads(0); // one per core
    const unsigned cores = std::thread::hardware_concurrency();
    EXPECT_EQ(FftThreads(), cores == 0 ? 1 : int(cores));

    // Plans of a fixed thread count, whatever SetFftThreads chose, are the same transforms.
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        SimpleImageC fixed = g;
        Fft2DInPlace(fixed, threads);
        EXPECT_LT(RelativeL2(fixed, single), 1e-13);
        IFft2DUnscaledInPlace(fixed, threads);
        for (std::size_t i = 0; i < fixed.Length(); ++i)
            fixed.Data()[i] /= 64.0 * 64.0;
        EXPECT_LT(RelativeL2(fixed, g), 1e-12);
    }
}

TEST(Fft, TwoThreadsTransformingAtOnceGetCorrectResults)
{
    // Both workers share the plans; each execution writes only its own grid.
    const SimpleImageC a = RandomGrid(32, 6), b = RandomGrid(32, 7);
    const SimpleImageC expectedA = Fft2D(a), expectedB = Fft2D(b);
    double errorA = 0, errorB = 0;
    std::thread other([&] {
        for (int i = 0; i < 50; ++i)
            errorA = std::max(errorA, RelativeL2(Fft2D(a), expectedA));
    });
    for (int i = 0; i < 50; ++i)
        errorB = std::max(errorB, RelativeL2(IFft2D(Fft2D(b)), b));
    other.join();
    EXPECT_LT(errorA, 1e-13);
    EXPECT_LT(errorB, 1e-12);
}

TEST(Fft, RejectsGridsThatAreNotSquarePowersOfTwo)
{
    struct Case
    {
        int width, height;
    } cases[] = {{16, 8}, {8, 16}, {12, 12}, {1, 1}, {0, 0}, {48, 48}};
    for (const auto [w, h] : cases) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        SimpleImageC g(w, h);
        EXPECT_THROW(Fft2D(g), std::invalid_argument);
        EXPECT_THROW(IFft2D(g), std::invalid_argument);
        EXPECT_THROW(Fft2DInPlace(g), std::invalid_argument);
    }
}
