#include "companion/SymmetricTransform.h"

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "companion/SideBySide.h"
#include "companion/SimpleImage.h"

using namespace Kiv::Image;
using Kiv::SignalProcess::SymmetricTransform;

namespace {

constexpr double pi = 3.141592653589793;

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

// The quarter index of full index y of a 2m grid mirrored about its centre.
int QuarterOf(int y, int m)
{
    return y >= m ? y - m : m - 1 - y;
}

// The M × M grid whose quarter is q, mirrored into the other three.
SimpleImageC Mirrored(const SimpleImageC& q)
{
    const int m = q.Width();
    SimpleImageC full(2 * m, 2 * m);
    for (int y = 0; y < 2 * m; ++y)
        for (int x = 0; x < 2 * m; ++x)
            full(y, x) = q(QuarterOf(y, m), QuarterOf(x, m));
    return full;
}

// cos(π·k·(j + ½)/m) for k, j < m.
std::vector<double> CosineTable(int m)
{
    std::vector<double> c(std::size_t(m) * m);
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            c[std::size_t(k) * m + j] = std::cos(pi * k * (j + 0.5) / m);
    return c;
}

// The quarter of the field of x by the direct sum: Σ c(k1)·c(k2)·X·cos·cos, c(0) = 1, else 2.
SimpleImageC DirectSynthesis(const SimpleImageC& x)
{
    const int m          = x.Width();
    const auto c         = CosineTable(m);
    const auto weightOf  = [](int k) { return k == 0 ? 1.0 : 2.0; };
    SimpleImageC quarter = SimpleImageC(m, m);
    for (int j1 = 0; j1 < m; ++j1)
        for (int j2 = 0; j2 < m; ++j2) {
            Complex sum = 0;
            for (int k1 = 0; k1 < m; ++k1)
                for (int k2 = 0; k2 < m; ++k2)
                    sum += weightOf(k1) * weightOf(k2) * c[std::size_t(k1) * m + j1] *
                           c[std::size_t(k2) * m + j2] * x(k1, k2);
            quarter(j1, j2) = sum;
        }
    return quarter;
}

// The coefficients of a quarter by the direct sum: scale·4·Σ q·cos·cos.
SimpleImageC DirectAnalysis(const SimpleImageC& q, double scale)
{
    const int m  = q.Width();
    const auto c = CosineTable(m);
    SimpleImageC x(m, m);
    for (int k1 = 0; k1 < m; ++k1)
        for (int k2 = 0; k2 < m; ++k2) {
            Complex sum = 0;
            for (int j1 = 0; j1 < m; ++j1)
                for (int j2 = 0; j2 < m; ++j2)
                    sum += c[std::size_t(k1) * m + j1] * c[std::size_t(k2) * m + j2] * q(j1, j2);
            x(k1, k2) = scale * 4.0 * sum;
        }
    return x;
}

// Synthesis of x into the work grid, each row copied into the slot the engine names, as a
// caller that weighs its rows does: a slot reused too early, or shared by the two threads,
// corrupts a row. Counts how often each row is asked for.
SimpleImageC Synthesize(const SymmetricTransform& transform, const SimpleImageC& x, int threads,
                        bool helper, std::vector<int>* calls = nullptr)
{
    const int m = x.Width();
    std::vector<Complex> slots(std::size_t(4) * m);
    const auto rows = [&](int k, int slot) {
        Complex* dest = slots.data() + std::size_t(slot) * m;
        for (int i = 0; i < m; ++i)
            dest[i] = x(k, i);
        if (calls)
            ++(*calls)[k];
        return static_cast<const Complex*>(dest);
    };
    SimpleImageC work(m, m);
    Kiv::Common::SideBySide side;
    transform.Synthesize(rows, work, threads, helper ? &side : nullptr);
    return work;
}

struct Case
{
    int m, threads;
    bool helper;
};

std::string Name(const Case& c)
{
    return "m " + std::to_string(c.m) + ", threads " + std::to_string(c.threads) +
           (c.helper ? ", helper" : "");
}

// Small quarters (m = 2 is the smallest, 4 the first the wide fill takes), one or two FFT
// threads, the twiddle pass on one thread or split with a helper.
const Case cases[] = {{2, 1, false}, {4, 1, true}, {8, 2, false}, {16, 1, true}, {32, 2, true}};

} // namespace

// The coefficients times (−1)^(k1 + k2), as a caller folds the signs into a weight.
SimpleImageC Alternated(const SimpleImageC& x)
{
    SimpleImageC alternated = x;
    for (int k1 = 0; k1 < x.Height(); ++k1)
        for (int k2 = 0; k2 < x.Width(); ++k2)
            if ((k1 + k2) % 2 != 0)
                alternated(k1, k2) = -x(k1, k2);
    return alternated;
}

// The field of random coefficients is the direct cosine sum, in both output forms (the whole
// mirrored grid and its central window), with the coefficients given as they are or with
// alternating signs. 1e-13: a few roundings per sample of a sum of m² terms.
TEST(SymmetricTransform, SynthesisIsTheDirectCosineSum)
{
    using Signs = SymmetricTransform::Signs;
    for (const Case& c : cases)
        for (const Signs signs : {Signs::Plain, Signs::Alternating}) {
            SCOPED_TRACE(Name(c) + (signs == Signs::Alternating ? ", alternating" : ""));
            const SimpleImageC x        = RandomGrid(c.m, static_cast<unsigned>(c.m));
            const SimpleImageC expected = Mirrored(DirectSynthesis(x));
            const SymmetricTransform transform(c.m);
            const SimpleImageC work = Synthesize(
                transform, signs == Signs::Plain ? x : Alternated(x), c.threads, c.helper);

            SimpleImageC full(2 * c.m, 2 * c.m);
            transform.Mirror(work, full, signs);
            EXPECT_LT(RelativeL2(full, expected), 1e-13);

            // The window in two row ranges, as two threads gather it.
            SimpleImageC window(c.m, c.m), central(c.m, c.m);
            transform.GatherWindow(work, window, 0, c.m / 2, signs);
            transform.GatherWindow(work, window, c.m / 2, c.m, signs);
            for (int y = 0; y < c.m; ++y)
                for (int x = 0; x < c.m; ++x)
                    central(y, x) = expected(y + c.m / 2, x + c.m / 2);
            EXPECT_LT(RelativeL2(window, central), 1e-13);
        }
}

// The coefficients of a random mirrored grid are the direct cosine sum, scaled, in an output
// grid of the quarter's side or one more, whose extra row and column stay zero.
TEST(SymmetricTransform, AnalysisIsTheDirectCosineSum)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c));
        const SimpleImageC q = RandomGrid(c.m, static_cast<unsigned>(c.m + 1));
        const SymmetricTransform transform(c.m);
        const double scale          = 0.37;
        const SimpleImageC expected = DirectAnalysis(q, scale);
        EXPECT_LT(RelativeL2(transform.Analyse(Mirrored(q), scale, c.m, c.threads), expected),
                  1e-13);

        const SimpleImageC wider = transform.Analyse(Mirrored(q), scale, c.m + 1, c.threads);
        SimpleImageC inner(c.m, c.m);
        for (int k1 = 0; k1 <= c.m; ++k1)
            for (int k2 = 0; k2 <= c.m; ++k2)
                if (k1 < c.m && k2 < c.m)
                    inner(k1, k2) = wider(k1, k2);
                else
                    EXPECT_EQ(wider(k1, k2), Complex(0, 0)) << k1 << ' ' << k2;
        EXPECT_LT(RelativeL2(inner, expected), 1e-13);
    }
}

// Analysis with scale 1/M² inverts synthesis, and synthesis analysis. 1e-12: a round trip in
// double.
TEST(SymmetricTransform, RoundTripsGiveTheInputBack)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c));
        const SymmetricTransform transform(c.m);
        const double scale = 1.0 / (4.0 * c.m * c.m);

        const SimpleImageC x = RandomGrid(c.m, static_cast<unsigned>(c.m + 2));
        SimpleImageC full(2 * c.m, 2 * c.m);
        transform.Mirror(Synthesize(transform, x, c.threads, c.helper), full,
                         SymmetricTransform::Signs::Plain);
        EXPECT_LT(RelativeL2(transform.Analyse(full, scale, c.m, c.threads), x), 1e-12);

        const SimpleImageC g = Mirrored(RandomGrid(c.m, static_cast<unsigned>(c.m + 3)));
        SimpleImageC back(2 * c.m, 2 * c.m);
        const SimpleImageC spectrum = transform.Analyse(g, scale, c.m, c.threads);
        transform.Mirror(Synthesize(transform, spectrum, c.threads, c.helper), back,
                         SymmetricTransform::Signs::Plain);
        EXPECT_LT(RelativeL2(back, g), 1e-12);
    }
}

// A caller may fold work into the making of a row (a spectrum carried on by a step): every row
// is asked for once, and splitting the twiddle pass with a helper changes no bit.
TEST(SymmetricTransform, AsksForEveryRowOnceOnOneThreadOrTwo)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c));
        const SymmetricTransform transform(c.m);
        const SimpleImageC x = RandomGrid(c.m, 7);
        std::vector<int> calls(c.m);
        const SimpleImageC split = Synthesize(transform, x, 1, true, &calls);
        EXPECT_EQ(calls, std::vector<int>(c.m, 1));
        calls.assign(c.m, 0);
        const SimpleImageC alone = Synthesize(transform, x, 1, false, &calls);
        EXPECT_EQ(calls, std::vector<int>(c.m, 1));
        EXPECT_EQ(split, alone);
    }
}

TEST(SymmetricTransform, RejectsQuartersThatAreNotPowersOfTwo)
{
    for (const int m : {0, 1, 3, 6, -4}) {
        SCOPED_TRACE(m);
        EXPECT_THROW(SymmetricTransform{m}, std::invalid_argument);
    }
}
