#include "sim/MirrorQuarter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "beam/QuotedMetrics.h"
#include "companion/Fft.h"
#include "sim/VectorClones.h"

namespace Kiv::Application {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;
using Kiv::SignalProcess::IFft2DUnscaledInPlace;

namespace {

// The same products and sums as std::complex's, written out so that the loops vectorise.
inline Complex Times(Complex a, Complex b)
{
    return Complex(a.real() * b.real() - a.imag() * b.imag(),
                   a.real() * b.imag() + a.imag() * b.real());
}

// −i·a
inline Complex MinusI(Complex a)
{
    return Complex(a.imag(), -a.real());
}

// One row of the quarter in the transform's order (x = 2j at j, x = 2j + 1 at N/2 − 1 − j) into
// the two grid rows it is mirrored to, both halves of each: x at N/2 + x and N/2 − 1 − x.
void FillRowsScalar(const Complex* from, Complex* row, Complex* mirror, int m)
{
    for (int j = 0; j < m / 2; ++j) {
        const Complex even = from[j], odd = from[m - 1 - j];
        for (Complex* r : {row, mirror}) {
            r[m + 2 * j]     = even;
            r[m + 2 * j + 1] = odd;
            r[m - 1 - 2 * j] = even;
            r[m - 2 - 2 * j] = odd;
        }
    }
}

// The same four samples at a time, for N/2 a multiple of 4 and rows aligned to 32 bytes. The
// stores bypass the cache: the grid is published, and read again only by the metrics. Kept out
// of interprocedural analysis: GCC 12 took it for a function without side effects and dropped
// its calls.
__attribute__((target("avx2"), noipa)) void FillRowsAvx2(const Complex* from, Complex* row,
                                                         Complex* mirror, int m)
{
    const auto* f = reinterpret_cast<const double*>(from);
    auto* r       = reinterpret_cast<double*>(row);
    auto* s       = reinterpret_cast<double*>(mirror);
    for (int j = 0; j < m / 2; j += 2) {
        const __m256d a = _mm256_loadu_pd(f + 2 * j);           // f[j], f[j + 1]
        const __m256d b = _mm256_loadu_pd(f + 2 * (m - 2 - j)); // f[m − 2 − j], f[m − 1 − j]
        const __m256d br     = _mm256_permute2f128_pd(b, b, 1);
        const __m256d right0 = _mm256_permute2f128_pd(a, br, 0x20);
        const __m256d right1 = _mm256_permute2f128_pd(a, br, 0x31);
        const __m256d left0  = _mm256_permute2f128_pd(b, a, 0x30); // at m − 4 − 2j
        const __m256d left1  = _mm256_permute2f128_pd(b, a, 0x21); // at m − 2 − 2j
        _mm256_stream_pd(r + 2 * (m + 2 * j), right0);
        _mm256_stream_pd(r + 2 * (m + 2 * j + 2), right1);
        _mm256_stream_pd(r + 2 * (m - 4 - 2 * j), left0);
        _mm256_stream_pd(r + 2 * (m - 2 - 2 * j), left1);
        _mm256_stream_pd(s + 2 * (m + 2 * j), right0);
        _mm256_stream_pd(s + 2 * (m + 2 * j + 2), right1);
        _mm256_stream_pd(s + 2 * (m - 4 - 2 * j), left0);
        _mm256_stream_pd(s + 2 * (m - 2 - 2 * j), left1);
    }
}

// Row k1 of the twiddle pass with its partner row N/2 − k1, for 1 ≤ k < m from `first` on:
// o[k] = t1·tw[k]·((row[k] − partner[m − k]) − i·(row[m − k] + partner[k])).
void TurnPairedScalar(const Complex* row, const Complex* partner, Complex t1, const Complex* tw,
                      Complex* o, int first, int m)
{
    for (int k = first; k < m; ++k) {
        const Complex a = row[k] - partner[m - k];
        const Complex b = row[m - k] + partner[k];
        o[k]            = Times(Times(t1, tw[k]), a + MinusI(b));
    }
}

// The same two frequencies at a time. Kept out of interprocedural analysis, as the fill below.
__attribute__((target("avx2"), noipa)) void TurnPairedAvx2(const Complex* row,
                                                           const Complex* partner, Complex t1,
                                                           const Complex* tw, Complex* o, int m)
{
    const auto* r     = reinterpret_cast<const double*>(row);
    const auto* p     = reinterpret_cast<const double*>(partner);
    const auto* w     = reinterpret_cast<const double*>(tw);
    auto* out         = reinterpret_cast<double*>(o);
    const __m256d t   = _mm256_setr_pd(t1.real(), t1.imag(), t1.real(), t1.imag());
    const __m256d neg = _mm256_setr_pd(0.0, -0.0, 0.0, -0.0);
    int k             = 1;
    for (; k + 2 <= m; k += 2) {
        const __m256d rowK   = _mm256_loadu_pd(r + 2 * k);
        const __m256d partK  = _mm256_loadu_pd(p + 2 * k);
        const __m256d rowM   = _mm256_loadu_pd(r + 2 * (m - k - 1)); // m − k − 1, m − k
        const __m256d partM  = _mm256_loadu_pd(p + 2 * (m - k - 1));
        const __m256d rowMk  = _mm256_permute2f128_pd(rowM, rowM, 1); // m − k, m − k − 1
        const __m256d partMk = _mm256_permute2f128_pd(partM, partM, 1);
        const __m256d a      = _mm256_sub_pd(rowK, partMk);
        const __m256d b      = _mm256_add_pd(rowMk, partK);
        const __m256d c      = _mm256_add_pd(a, _mm256_xor_pd(_mm256_permute_pd(b, 0x5), neg));
        const __m256d turn   = TimesPair(t, _mm256_loadu_pd(w + 2 * k));
        _mm256_storeu_pd(out + 2 * k, TimesPair(turn, c));
    }
    TurnPairedScalar(row, partner, t1, tw, o, k, m);
}

bool SameBits(const Complex& a, const Complex& b)
{
    return std::memcmp(&a, &b, sizeof(Complex)) == 0;
}

} // namespace

MirrorQuarter::MirrorQuarter(int n) : n_(n), m_(n / 2), twiddle_(m_), order_(m_)
{
    if (n < 4 || (n & (n - 1)) != 0)
        throw std::invalid_argument("the quarter path needs a power-of-two grid of at least 4");
    const double pi = 3.141592653589793;
    for (int k = 0; k < m_; ++k) {
        const double angle = pi * k / n;
        twiddle_[k]        = Complex(std::cos(angle), std::sin(angle));
        order_[k]          = k < m_ / 2 ? 2 * k : n - 1 - 2 * k;
    }
}

bool MirrorQuarter::IsSymmetric(const SimpleImageC& g)
{
    const int n = g.Width();
    if (g.Height() != n || n % 2 != 0)
        return false;
    for (int y = 0; y < n / 2; ++y)
        for (int x = 0; x < n; ++x)
            if (!SameBits(g(y, x), g(n - 1 - y, x)) || !SameBits(g(y, x), g(y, n - 1 - x)))
                return false;
    return true;
}

SimpleImageC MirrorQuarter::Spectrum(const SimpleImageC& g, int threads) const
{
    assert(g.Width() == n_ && g.Height() == n_);
    const int m = m_;
    // The quarter in the transform's order, inverse-transformed: U.
    SimpleImageC u(m, m);
    for (int p1 = 0; p1 < m; ++p1) {
        const Complex* row = g.Data() + std::size_t(m + order_[p1]) * n_ + m;
        Complex* out       = u.Data() + std::size_t(p1) * m;
        for (int p2 = 0; p2 < m; ++p2)
            out[p2] = row[order_[p2]];
    }
    IFft2DUnscaledInPlace(u, threads);

    // The cosine coefficient of (k1, k2) is the mean over both signs of each frequency of
    // e^{±iπk1/N}·e^{±iπk2/N}·U(±k1, ±k2); the quarter spectrum is 4/N² times it.
    SimpleImageC spectrum(m + 1, m + 1);
    const double scale = 1.0 / (double(n_) * n_);
    for (int k1 = 0; k1 < m; ++k1) {
        const int minus1 = (m - k1) % m;
        for (int k2 = 0; k2 < m; ++k2) {
            const int minus2 = (m - k2) % m;
            const Complex t1 = twiddle_[k1], t2 = twiddle_[k2];
            const Complex sum = Times(Times(t1, t2), u(k1, k2)) +
                                Times(Times(t1, std::conj(t2)), u(k1, minus2)) +
                                Times(Times(std::conj(t1), t2), u(minus1, k2)) +
                                Times(Times(std::conj(t1), std::conj(t2)), u(minus1, minus2));
            spectrum(k1, k2) = sum * scale;
        }
    }
    return spectrum;
}

void MirrorQuarter::Field(const SimpleImageC& product, Scratch& scratch, SimpleImageC& out,
                          int threads) const
{
    const int m = m_, n = n_;
    assert(product.Width() == m + 1 && out.Width() == n);
    // Each frequency paired with its complement N/2 − k (none for k = 0) and turned by the
    // twiddles of both axes.
    const std::size_t stride = m + 1;
    SimpleImageC& v          = scratch.transform;
    for (int k1 = 0; k1 < m; ++k1) {
        const Complex* row     = product.Data() + std::size_t(k1) * stride;
        const Complex* partner = k1 > 0 ? product.Data() + std::size_t(m - k1) * stride : nullptr;
        Complex* o             = v.Data() + std::size_t(k1) * m;
        const Complex t1       = twiddle_[k1];
        o[0]                   = Times(t1, partner ? row[0] + MinusI(partner[0]) : row[0]);
        if (partner && HasAvx2())
            TurnPairedAvx2(row, partner, t1, twiddle_.data(), o, m);
        else if (partner)
            TurnPairedScalar(row, partner, t1, twiddle_.data(), o, 1, m);
        else
            for (int k2 = 1; k2 < m; ++k2)
                o[k2] = Times(twiddle_[k2], row[k2] + MinusI(row[m - k2]));
    }
    IFft2DUnscaledInPlace(v, threads);
    // Back from the transform's order to the quarter's, and mirrored into the other three.
    const bool wide =
        HasAvx2() && m % 4 == 0 && reinterpret_cast<std::uintptr_t>(out.Data()) % 32 == 0;
    for (int p1 = 0; p1 < m; ++p1) {
        const int y         = m + order_[p1];
        const Complex* from = v.Data() + std::size_t(p1) * m;
        Complex* row        = out.Data() + std::size_t(y) * n;
        Complex* mirror     = out.Data() + std::size_t(n - 1 - y) * n;
        wide ? FillRowsAvx2(from, row, mirror, m) : FillRowsScalar(from, row, mirror, m);
    }
    if (wide)
        _mm_sfence();
}

namespace {

// The metrics of a mirror-symmetric grid g of size 2m from one quarter of it: m rows of m
// samples at data with the given row stride, sample p of a row lying in column m + xOf(p).
template <class Column>
BeamMeasure MeasureQuarter(const SimpleImageC& g, const Complex* data, std::size_t stride,
                           Column xOf, double beamRangeDb, double fullWidthUm)
{
    const int n            = g.Width();
    const int m            = n / 2;
    const double factor    = std::pow(10.0, beamRangeDb / 20);
    const double peak      = CalcPeakAverage(g);
    const double threshold = peak * factor;

    // The mirror images of a quarter sample are the same bits, so each counts four times, and
    // the widest offset from the centre lies in the quarter's columns.
    const PowerSums sums =
        SumPower(data, m, m, stride, threshold, [&](int p) { return m + xOf(p); });
    const double beamRadius        = BeamRadiusOfColumn(sums.widest, n, fullWidthUm);
    const double powerDensityRatio = ((4 * sums.sum) / double(4 * sums.count)) / 10000;
    // The quoted metrics read only the centre rows of the full grid, which is filled by now.
    BeamInfo info(peak, beamRadius, powerDensityRatio);
    const QuotedMetrics quoted = MeasureQuoted(g, beamRangeDb, fullWidthUm);
    info.PeakMaximum(quoted.peakMaximum);
    info.BeamWidth(quoted.beamWidthUm);
    return {info, threshold};
}

} // namespace

BeamMeasure MirrorQuarter::Measure(const SimpleImageC& g, double beamRangeDb, double fullWidthUm)
{
    const int n = g.Width();
    const int m = n / 2;
    return MeasureQuarter(
        g, g.Data() + std::size_t(m) * n + m, n, [](int p) { return p; }, beamRangeDb, fullWidthUm);
}

BeamMeasure MirrorQuarter::Measure(const Scratch& scratch, const SimpleImageC& g,
                                   double beamRangeDb, double fullWidthUm) const
{
    return MeasureQuarter(
        g, scratch.transform.Data(), m_, [this](int p) { return order_[p]; }, beamRangeDb,
        fullWidthUm);
}

} // namespace Kiv::Application
