#include "sim/DepthKernels.h"

#include <cassert>
#include <cmath>
#include <vector>

namespace Kiv::Application::DepthKernels {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

namespace {

constexpr double twoPi = 6.283185307179586;

// Frequency magnitude of index k in units of df: k below N/2, mirrored above, so f(k) = f(N − k).
double FrequencyIndex(int k, int n)
{
    const int half = n / 2;
    return k < half ? static_cast<double>(k) : static_cast<double>(half - (k - half));
}

// Space coordinate of index k in pixels for the attenuation: k + s with s = N/2 − c, folded
// about c from N/2 − 1 on, so the last index sits at −0.5.
double FoldedCoordinate(int k, int n)
{
    const double c = (n - 1) / 2.0;
    const double s = static_cast<double>(n / 2) - c;
    double u       = k + s;
    if (u >= c)
        u = c - (u - c);
    return u;
}

// Written out so that the loops vectorise; the same products and sums as std::complex's.
inline Complex Times(Complex a, Complex b)
{
    return Complex(a.real() * b.real() - a.imag() * b.imag(),
                   a.real() * b.imag() + a.imag() * b.real());
}

} // namespace

SimpleImageC MakeTransferQuadrant(int n, double lambdaUm, double zUm, double widthUm)
{
    const int h = n / 2;
    SimpleImageC quadrant(h + 1, h + 1);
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
            }
        }
    }
    return quadrant;
}

void AdvanceQuadrant(SimpleImageC& quadrant, const SimpleImageC& step)
{
    assert(quadrant.Size() == step.Size());
    Complex* q       = quadrant.Data();
    const Complex* s = step.Data();
    for (std::size_t k = 0, length = quadrant.Length(); k < length; ++k)
        q[k] = Times(q[k], s[k]);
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
            for (int i = 0; i <= h; ++i)
                o[i] = Times(s[i], t[i]);
            for (int i = h + 1; i < n; ++i)
                o[i] = Times(s[i], t[n - i]);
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
    Complex* a       = g.Data();
    const Complex* b = h.Data();
    for (std::size_t k = 0, length = g.Length(); k < length; ++k)
        a[k] = Times(a[k], b[k]);
}

} // namespace Kiv::Application::DepthKernels
