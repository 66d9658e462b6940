#include "sim/MirrorQuarter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "beam/QuotedMetrics.h"

namespace Kiv::Application {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

namespace {

bool SameBits(const Complex& a, const Complex& b)
{
    return std::memcmp(&a, &b, sizeof(Complex)) == 0;
}

int QuarterSide(int n)
{
    if (n < 4 || (n & (n - 1)) != 0)
        throw std::invalid_argument("the quarter path needs a power-of-two grid of at least 4");
    return n / 2;
}

} // namespace

MirrorQuarter::MirrorQuarter(int n) : n_(n), transform_(QuarterSide(n)) {}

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
    return transform_.Analyse(g, 1.0 / (double(n_) * n_), n_ / 2 + 1, threads);
}

void MirrorQuarter::Field(const SimpleImageC& product, Scratch& scratch, SimpleImageC& out,
                          int threads) const
{
    const int m = n_ / 2;
    assert(product.Width() == m + 1 && out.Width() == n_);
    const std::size_t stride = m + 1;
    transform_.Synthesize([&](int k, int) { return product.Data() + std::size_t(k) * stride; },
                          scratch.transform, threads);
    transform_.Mirror(scratch.transform, out, Kiv::SignalProcess::SymmetricTransform::Signs::Plain);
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
        g, scratch.transform.Data(), n_ / 2, [this](int p) { return transform_.QuarterIndex(p); },
        beamRangeDb, fullWidthUm);
}

} // namespace Kiv::Application
