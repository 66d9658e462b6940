#include "sim/MirrorQuarter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "companion/Fft.h"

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
    twiddles_.resize(std::size_t(m_) * m_);
    for (int k1 = 0; k1 < m_; ++k1)
        for (int k2 = 0; k2 < m_; ++k2)
            twiddles_[std::size_t(k1) * m_ + k2] = Times(twiddle_[k1], twiddle_[k2]);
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
    SimpleImageC spectrum(m, m);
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

void MirrorQuarter::Field(const SimpleImageC& spectrum, const SimpleImageC& transfer,
                          Scratch& scratch, SimpleImageC& out, int threads) const
{
    const int m = m_, n = n_;
    assert(spectrum.Width() == m && transfer.Width() == m + 1 && out.Width() == n);
    // The spectrum times the transfer function.
    SimpleImageC& z = scratch.product;
    for (int k1 = 0; k1 < m; ++k1) {
        const Complex* s = spectrum.Data() + std::size_t(k1) * m;
        const Complex* t = transfer.Data() + std::size_t(k1) * (m + 1);
        Complex* o       = z.Data() + std::size_t(k1) * m;
        for (int k2 = 0; k2 < m; ++k2)
            o[k2] = Times(s[k2], t[k2]);
    }
    // Each frequency paired with its complement N/2 − k (none for k = 0) and turned by the
    // twiddles of both axes.
    SimpleImageC& v = scratch.transform;
    for (int k1 = 0; k1 < m; ++k1) {
        const Complex* row     = z.Data() + std::size_t(k1) * m;
        const Complex* partner = k1 > 0 ? z.Data() + std::size_t(m - k1) * m : nullptr;
        Complex* o             = v.Data() + std::size_t(k1) * m;
        const Complex t1       = twiddle_[k1];
        o[0]                   = Times(t1, partner ? row[0] + MinusI(partner[0]) : row[0]);
        if (partner)
            for (int k2 = 1; k2 < m; ++k2) {
                const Complex a = row[k2] + MinusI(row[m - k2]);
                const Complex b = partner[k2] + MinusI(partner[m - k2]);
                o[k2]           = Times(Times(t1, twiddle_[k2]), a + MinusI(b));
            }
        else
            for (int k2 = 1; k2 < m; ++k2)
                o[k2] = Times(twiddle_[k2], row[k2] + MinusI(row[m - k2]));
    }
    IFft2DUnscaledInPlace(v, threads);
    // Back from the transform's order to the quarter's, and mirrored into the other three. In
    // a row of the transform, x = 2j sits at j and x = 2j + 1 at N/2 − 1 − j.
    for (int p1 = 0; p1 < m; ++p1) {
        const int y         = m + order_[p1];
        const Complex* from = v.Data() + std::size_t(p1) * m;
        Complex* row        = out.Data() + std::size_t(y) * n;
        Complex* right      = row + m;
        for (int j = 0; j < m / 2; ++j) {
            right[2 * j]     = from[j];
            right[2 * j + 1] = from[m - 1 - j];
        }
        std::reverse_copy(right, right + m, row);
        std::copy_n(row, n, out.Data() + std::size_t(n - 1 - y) * n);
    }
}

BeamMeasure MirrorQuarter::Measure(const SimpleImageC& g, double beamRangeDb, double fullWidthUm)
{
    const int n            = g.Width();
    const int m            = n / 2;
    const double factor    = std::pow(10.0, beamRangeDb / 20);
    const double peak      = CalcPeakAverage(g);
    const double threshold = peak * factor;

    // As MeasureBeam: only samples near or above the threshold pay for the root. The mirror
    // images of a quarter sample are the same bits, so each counts four times, and the widest
    // offset from the centre lies in the quarter's columns.
    const double surelyBelow = threshold > 1e-150 ? threshold * threshold * (1 - 1e-12) : 0.0;
    long long count          = 0;
    double sum               = 0;
    int widest               = -1;
    for (int y = m; y < n; ++y) {
        const Complex* row = g.Data() + std::size_t(y) * n;
        for (int x = m; x < n; ++x) {
            const double m2 = row[x].real() * row[x].real() + row[x].imag() * row[x].imag();
            if (m2 < surelyBelow || !(std::sqrt(m2) >= threshold))
                continue;
            ++count;
            sum += m2;
            widest = std::max(widest, x);
        }
    }
    const double maxOffset         = widest < 0 ? 0.0 : static_cast<double>(widest) - (n - 1) / 2.0;
    const double beamRadius        = maxOffset * (fullWidthUm / n) * 2;
    const double powerDensityRatio = ((4 * sum) / double(4 * count)) / 10000;
    return {BeamInfo(peak, beamRadius, powerDensityRatio), threshold};
}

} // namespace Kiv::Application
