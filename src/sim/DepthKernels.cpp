#include "sim/DepthKernels.h"

#include <cassert>
#include <cmath>
#include <vector>

#include "sim/Constants.h"
#include "sim/VectorClones.h"

namespace Kiv::Application::DepthKernels {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

namespace {

// Frequency magnitude of index k in units of df: k below N/2, mirrored above, so f(k) = f(N − k).
double FrequencyIndex(int k, int n)
{
    const int half = n / 2;
    return k < half ? static_cast<double>(k) : static_cast<double>(half - (k - half));
}

// Written out so that the loops vectorise; the same products and sums as std::complex's.
inline Complex Times(Complex a, Complex b)
{
    return Complex(a.real() * b.real() - a.imag() * b.imag(),
                   a.real() * b.imag() + a.imag() * b.real());
}

// o[k] = a[k]·b[k] for k < count, and the same with b read backwards from bEnd (b[k] = bEnd[−k]).
// The AVX2 forms take two products per instruction with the same roundings (a product, then
// one sum or difference: no fused multiply-add); they are chosen at run time, so the program
// runs on any x86-64 and a sanitizer sees no resolver at load time.
void MultiplyScalar(const Complex* a, const Complex* b, Complex* o, int count)
{
    for (int k = 0; k < count; ++k)
        o[k] = Times(a[k], b[k]);
}

void MultiplyReversedScalar(const Complex* a, const Complex* bEnd, Complex* o, int count)
{
    for (int k = 0; k < count; ++k)
        o[k] = Times(a[k], bEnd[-k]);
}

__attribute__((target("avx2"))) void MultiplyAvx2(const Complex* a, const Complex* b, Complex* o,
                                                  int count)
{
    const auto* pa = reinterpret_cast<const double*>(a);
    const auto* pb = reinterpret_cast<const double*>(b);
    auto* po       = reinterpret_cast<double*>(o);
    int k          = 0;
    for (; k + 2 <= count; k += 2)
        _mm256_storeu_pd(po + 2 * k,
                         TimesPair(_mm256_loadu_pd(pa + 2 * k), _mm256_loadu_pd(pb + 2 * k)));
    MultiplyScalar(a + k, b + k, o + k, count - k);
}

__attribute__((target("avx2"))) void MultiplyReversedAvx2(const Complex* a, const Complex* bEnd,
                                                          Complex* o, int count)
{
    const auto* pa = reinterpret_cast<const double*>(a);
    const auto* pb = reinterpret_cast<const double*>(bEnd);
    auto* po       = reinterpret_cast<double*>(o);
    int k          = 0;
    for (; k + 2 <= count; k += 2) {
        // bEnd[−k − 1] and bEnd[−k] in memory order, swapped to bEnd[−k], bEnd[−k − 1].
        const __m256d b = _mm256_loadu_pd(pb - 2 * (k + 1));
        _mm256_storeu_pd(po + 2 * k,
                         TimesPair(_mm256_loadu_pd(pa + 2 * k), _mm256_permute2f128_pd(b, b, 1)));
    }
    MultiplyReversedScalar(a + k, bEnd - k, o + k, count - k);
}

void Multiply(const Complex* a, const Complex* b, Complex* o, int count)
{
    HasAvx2() ? MultiplyAvx2(a, b, o, count) : MultiplyScalar(a, b, o, count);
}

void MultiplyReversed(const Complex* a, const Complex* bEnd, Complex* o, int count)
{
    HasAvx2() ? MultiplyReversedAvx2(a, bEnd, o, count) : MultiplyReversedScalar(a, bEnd, o, count);
}

} // namespace

SimpleImageC MakeTransferQuadrant(int n, double lambdaUm, double zUm, double widthUm)
{
    SimpleImageC quadrant;
    MakeTransferQuadrant(quadrant, n, lambdaUm, zUm, widthUm);
    return quadrant;
}

void MakeTransferQuadrant(SimpleImageC& quadrant, int n, double lambdaUm, double zUm,
                          double widthUm)
{
    const int h = n / 2;
    if (quadrant.Width() != h + 1 || quadrant.Height() != h + 1)
        quadrant = SimpleImageC(h + 1, h + 1);
    const double df     = 1.0 / widthUm;
    const double cutoff = 1 / (lambdaUm * lambdaUm);
    for (int j = 0; j <= h; ++j) {
        const double fy = df * FrequencyIndex(j, n);
        for (int i = 0; i <= h; ++i) {
            const double fx = df * FrequencyIndex(i, n);
            const double q  = (cutoff - fx * fx) - fy * fy;
            if (q > 0) {
                const double phi = (twoPi * zUm) * std::sqrt(q);
                quadrant(j, i)   = Complex(std::cos(phi), std::sin(phi));
            } else {
                quadrant(j, i) = Complex(0, 0);
            }
        }
    }
}

void AdvanceQuadrant(SimpleImageC& quadrant, const SimpleImageC& step)
{
    assert(quadrant.Size() == step.Size());
    Multiply(quadrant.Data(), step.Data(), quadrant.Data(), static_cast<int>(quadrant.Length()));
}

void ExpandQuadrant(const SimpleImageC& quadrant, const SimpleImageC* spectrum, SimpleImageC& out)
{
    const int n = out.Width();
    const int h = n / 2;
    assert(quadrant.Width() == h + 1 && (!spectrum || spectrum->Size() == out.Size()));
    for (int j = 0; j < n; ++j) {
        const Complex* t = quadrant.Data() + std::size_t(j <= h ? j : n - j) * (h + 1);
        Complex* o       = out.Data() + std::size_t(j) * n;
        if (spectrum) {
            const Complex* s = spectrum->Data() + std::size_t(j) * n;
            Multiply(s, t, o, h + 1);
            MultiplyReversed(s + h + 1, t + (h - 1), o + h + 1, n - h - 1);
        } else {
            for (int i = 0; i <= h; ++i)
                o[i] = t[i];
            for (int i = h + 1; i < n; ++i)
                o[i] = t[n - i];
        }
    }
}

void DampByDistance(SimpleImageC& g, double a, double zUm, double pitchUm, double scale)
{
    const int n = g.Width();
    // The folded coordinates take N/2 magnitudes (k + 0.5 and its mirror), so the factor has
    // (N/2)² distinct values: one exponential each instead of one per sample.
    const int half = n / 2;
    std::vector<int> slot(n);
    std::vector<double> square(half);
    for (int k = 0; k < n; ++k) {
        const double u  = FoldedCoordinate(k, n);
        const double x  = u * pitchUm;
        slot[k]         = std::min(static_cast<int>(std::fabs(u)), half - 1);
        square[slot[k]] = x * x;
    }
    std::vector<double> factor(std::size_t(half) * half);
    const double z2 = zUm * zUm;
    for (int sy = 0; sy < half; ++sy)
        for (int sx = 0; sx < half; ++sx) {
            const double dist                   = std::sqrt((square[sx] + square[sy]) + z2);
            factor[std::size_t(sy) * half + sx] = scale * std::exp(-a * dist);
        }
    for (int j = 0; j < n; ++j) {
        const double* f = factor.data() + std::size_t(slot[j]) * half;
        Complex* row    = g.Data() + std::size_t(j) * n;
        for (int i = 0; i < n; ++i) {
            const double e = f[slot[i]];
            row[i]         = Complex(e * row[i].real(), e * row[i].imag());
        }
    }
}

void MultiplyBy(SimpleImageC& g, const SimpleImageC& h)
{
    assert(g.Size() == h.Size());
    const int n = g.Width();
    for (int j = 0; j < g.Height(); ++j)
        Multiply(g.Data() + std::size_t(j) * n, h.Data() + std::size_t(j) * n,
                 g.Data() + std::size_t(j) * n, n);
}

double FoldedCoordinate(int k, int n)
{
    const double c = (n - 1) / 2.0;
    const double s = static_cast<double>(n / 2) - c;
    double u       = k + s;
    if (u >= c)
        u = c - (u - c);
    return u;
}

} // namespace Kiv::Application::DepthKernels
