#include "companion/SymmetricTransform.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "companion/Avx2.h"
#include "companion/Fft.h"

namespace Kiv::SignalProcess {

using Kiv::Common::HasAvx2;
using Kiv::Common::TimesPair;
using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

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

// Row k1 of the twiddle pass with its partner row m − k1, for 1 ≤ k < m from `first` on:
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

// The same two frequencies at a time, in the same operations, so the same bits. Kept out of
// interprocedural analysis, as the fill below.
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

// One row of the quarter in the transform's order (j = 2p at p, j = 2p + 1 at m − 1 − p) into
// the two grid rows it is mirrored to, both halves of each: j at m + j and m − 1 − j.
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

// The same four samples at a time, for m a multiple of 4 and rows aligned to 32 bytes. The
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

// A row of 2h samples from its right half: half[i] at h + i and at h − 1 − i.
void MirrorHalfScalar(const Complex* half, Complex* row, int h)
{
    for (int i = 0; i < h; ++i)
        row[h + i] = row[h - 1 - i] = half[i];
}

// The same two samples at a time, for h even and rows aligned to 32 bytes, the stores bypassing
// the cache as the fill's do. Kept out of interprocedural analysis, as the fill.
__attribute__((target("avx2"), noipa)) void MirrorHalfAvx2(const Complex* half, Complex* row, int h)
{
    const auto* f = reinterpret_cast<const double*>(half);
    auto* r       = reinterpret_cast<double*>(row);
    for (int i = 0; i < h; i += 2) {
        const __m256d pair = _mm256_loadu_pd(f + 2 * i); // half[i], half[i + 1]
        _mm256_stream_pd(r + 2 * (h + i), pair);
        _mm256_stream_pd(r + 2 * (h - 2 - i), _mm256_permute2f128_pd(pair, pair, 1));
    }
}

int CheckedQuarter(int m)
{
    if (m < 2 || (m & (m - 1)) != 0)
        throw std::invalid_argument("a symmetric transform needs a power-of-two quarter of 2 up");
    return m;
}

} // namespace

SymmetricTransform::SymmetricTransform(int m)
    : m_(CheckedQuarter(m)), twiddle_(m),
      order_(m), windowSource_{std::vector<int>(m), std::vector<int>(m)}
{
    const double pi = 3.141592653589793;
    std::vector<int> position(m);
    for (int k = 0; k < m; ++k) {
        const double angle  = pi * k / (2 * m);
        twiddle_[k]         = Complex(std::cos(angle), std::sin(angle));
        order_[k]           = k < m / 2 ? 2 * k : 2 * m - 1 - 2 * k;
        position[order_[k]] = k;
    }
    // Window index y is full index y + m/2: quarter index y − m/2 on the right half, its mirror
    // image m/2 − 1 − y on the left.
    for (int y = 0; y < m; ++y) {
        const int source                    = position[y >= m / 2 ? y - m / 2 : m / 2 - 1 - y];
        windowSource_[int(Signs::Plain)][y] = source;
        windowSource_[int(Signs::Alternating)][y] = (source + m / 2) % m;
    }
}

void SymmetricTransform::TwiddleRow(const Complex* row, const Complex* partner, int k1,
                                    Complex* o) const
{
    const int m      = m_;
    const Complex t1 = twiddle_[k1];
    o[0]             = Times(t1, partner ? row[0] + MinusI(partner[0]) : row[0]);
    if (partner && HasAvx2())
        TurnPairedAvx2(row, partner, t1, twiddle_.data(), o, m);
    else if (partner)
        TurnPairedScalar(row, partner, t1, twiddle_.data(), o, 1, m);
    else
        for (int k2 = 1; k2 < m; ++k2)
            o[k2] = Times(twiddle_[k2], row[k2] + MinusI(row[m - k2]));
}

void SymmetricTransform::InverseFft(SimpleImageC& work, int threads)
{
    IFft2DUnscaledInPlace(work, threads);
}

void SymmetricTransform::Mirror(const SimpleImageC& work, SimpleImageC& full, Signs signs) const
{
    const int m = m_, n = 2 * m_;
    assert(work.Width() == m && full.Width() == n && full.Height() == n);
    const bool wide =
        HasAvx2() && m % 4 == 0 && reinterpret_cast<std::uintptr_t>(full.Data()) % 32 == 0;
    const int shift = signs == Signs::Alternating ? m / 2 : 0;
    std::vector<Complex> unshifted(shift ? m : 0);
    for (int p1 = 0; p1 < m; ++p1) {
        const int y         = m + order_[p1];
        const Complex* from = work.Data() + std::size_t((p1 + shift) % m) * m;
        if (shift) {
            std::rotate_copy(from, from + shift, from + m, unshifted.begin());
            from = unshifted.data();
        }
        Complex* row    = full.Data() + std::size_t(y) * n;
        Complex* mirror = full.Data() + std::size_t(n - 1 - y) * n;
        wide ? FillRowsAvx2(from, row, mirror, m) : FillRowsScalar(from, row, mirror, m);
    }
    if (wide)
        _mm_sfence();
}

void SymmetricTransform::GatherWindow(const SimpleImageC& work, SimpleImageC& window, int rowFrom,
                                      int rowTo, Signs signs) const
{
    const int m = m_, h = m_ / 2;
    assert(work.Width() == m && window.Width() == m && window.Height() == m);
    // The window is mirror-symmetric along x too: each row's right half is gathered, and its
    // left half is the same samples backwards.
    const int* source = windowSource_[int(signs)].data();
    const bool wide =
        HasAvx2() && h % 2 == 0 && reinterpret_cast<std::uintptr_t>(window.Data()) % 32 == 0;
    std::vector<Complex> half(h);
    for (int y = rowFrom; y < rowTo; ++y) {
        const Complex* row = work.Data() + std::size_t(source[y]) * m;
        for (int i = 0; i < h; ++i)
            half[i] = row[source[h + i]];
        Complex* dest = window.Data() + std::size_t(y) * m;
        wide ? MirrorHalfAvx2(half.data(), dest, h) : MirrorHalfScalar(half.data(), dest, h);
    }
    if (wide)
        _mm_sfence();
}

SimpleImageC SymmetricTransform::Analyse(const SimpleImageC& full, double scale, int side,
                                         int threads) const
{
    const int m = m_, n = 2 * m_;
    assert(full.Width() == n && full.Height() == n && side >= m);
    // The quarter in the transform's order, inverse-transformed: U.
    SimpleImageC u(m, m);
    for (int p1 = 0; p1 < m; ++p1) {
        const Complex* row = full.Data() + std::size_t(m + order_[p1]) * n + m;
        Complex* out       = u.Data() + std::size_t(p1) * m;
        for (int p2 = 0; p2 < m; ++p2)
            out[p2] = row[order_[p2]];
    }
    InverseFft(u, threads);

    // Four times the cosine sum of (k1, k2): the sum over both signs of each frequency of
    // e^{±iπk1/M}·e^{±iπk2/M}·U(±k1, ±k2).
    SimpleImageC spectrum(side, side);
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

} // namespace Kiv::SignalProcess
