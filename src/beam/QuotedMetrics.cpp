#include "beam/QuotedMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "beam/Metrics.h"

namespace Kiv::Application {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr int halvings      = 52; // a pitch halved to the last bit of a double

struct NearAxis
{
    double onAxis  = 0;
    double maximum = 0;
};

NearAxis MeasureNearAxis(const SimpleImageC& field)
{
    const int h    = field.Width() / 2;
    const double c = (field.Width() - 1) / 2.0;
    double sum[3]{}, count[3]{}, largest = 0;
    for (int y = h - 2; y <= h + 1; ++y)
        for (int x = h - 2; x <= h + 1; ++x) {
            const double r2 = (x - c) * (x - c) + (y - c) * (y - c); // 0.5, 2.5 or 4.5
            const int ring  = r2 < 1 ? 0 : r2 < 3 ? 1 : 2;
            const double m  = Magnitude(field(y, x));
            sum[ring] += m;
            count[ring] += 1;
            largest = std::max(largest, m);
        }
    const double m0 = sum[0] / count[0], m1 = sum[1] / count[1], m2 = sum[2] / count[2];
    // The quadratic in r² through the rings r² = 0.5, 2.5 and 4.5, at r² = 0: their Lagrange
    // weights there are 1.40625, −0.5625 and 0.15625. Below zero only beside a deep dip.
    const double onAxis = std::max(0.0, 1.40625 * m0 - 0.5625 * m1 + 0.15625 * m2);
    // NaN anywhere among the samples makes the peak NaN rather than being skipped by max.
    const double maximum = std::isnan(m0 + m1 + m2) ? notANumber : std::max(onAxis, largest);
    return {onAxis, maximum};
}

double Wrap(double angle)
{
    return std::remainder(angle, 2 * std::numbers::pi);
}

// One half of the centre line, outward from the axis: each sample's distance from the axis in
// pitches and its signed amplitude.
struct HalfLine
{
    std::vector<double> r;
    std::vector<double> v;

    // Node i, where i < 0 mirrors node −i − 1 through the axis.
    double R(int i) const { return i < 0 ? -r[std::size_t(-i - 1)] : r[std::size_t(i)]; }
    double V(int i) const { return i < 0 ? v[std::size_t(-i - 1)] : v[std::size_t(i)]; }
};

HalfLine ReadHalfLine(const SimpleImageC& field, bool right)
{
    const int h    = field.Width() / 2;
    const double c = (field.Width() - 1) / 2.0;
    HalfLine line;
    line.r.resize(std::size_t(h));
    line.v.resize(std::size_t(h));
    double sign = 1, trend = 0; // trend: the phase step per sample outside any null
    int reference = -1;
    Complex referenceValue;
    for (int k = 0; k < h; ++k) {
        const int x     = right ? h + k : h - 1 - k;
        const Complex z = 0.5 * (field(h - 1, x) + field(h, x));
        line.r[k]       = std::sqrt((x - c) * (x - c) + 0.25);
        const double m  = Magnitude(z);
        if (!(m > 0)) {
            line.v[k] = m; // an exact zero has no phase to follow
            continue;
        }
        // The field is even in r, so its phase starts flat at the axis (trend 0).
        if (reference >= 0) {
            const int gap = k - reference;
            double step   = std::arg(z * std::conj(referenceValue));
            if (std::abs(Wrap(step - trend * gap)) > std::numbers::pi / 2) {
                sign = -sign;
                step = Wrap(step - std::numbers::pi);
            }
            trend = step / gap;
        }
        reference      = k;
        referenceValue = z;
        line.v[k]      = sign * m;
    }
    return line;
}

// The same half of a centre line of magnitudes, each taken as a positive amplitude.
HalfLine HalfLineOfMagnitudes(std::span<const double> magnitudes, bool right)
{
    const int n    = static_cast<int>(magnitudes.size());
    const int h    = n / 2;
    const double c = (n - 1) / 2.0;
    HalfLine line;
    line.r.resize(std::size_t(h));
    line.v.resize(std::size_t(h));
    for (int k = 0; k < h; ++k) {
        const int x = right ? h + k : h - 1 - k;
        line.r[k]   = std::sqrt((x - c) * (x - c) + 0.25);
        line.v[k]   = magnitudes[std::size_t(x)];
    }
    return line;
}

double Lagrange(const double* xs, const double* ys, int count, double x)
{
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        double weight = 1;
        for (int j = 0; j < count; ++j)
            if (j != i)
                weight *= (x - xs[j]) / (xs[i] - xs[j]);
        sum += weight * ys[i];
    }
    return sum;
}

// The signed amplitude at distance t within segment j, which ends at sample j and starts at
// sample j − 1, or at the axis for j = 0.
double Interpolate(const HalfLine& line, double onAxis, int j, double t)
{
    if (j == 0) {
        const double xs[4] = {-line.r[0], 0, line.r[0], line.R(1)};
        const double ys[4] = {line.v[0], onAxis, line.v[0], line.V(1)};
        return Lagrange(xs, ys, 4, t);
    }
    const int last = std::min(j + 1, static_cast<int>(line.r.size()) - 1);
    double xs[4], ys[4];
    int count = 0;
    for (int i = j - 2; i <= last; ++i, ++count) {
        xs[count] = line.R(i);
        ys[count] = line.V(i);
    }
    return Lagrange(xs, ys, count, t);
}

// Distance in pitches from the axis to where the magnitude, walking out, falls below the
// threshold at the end of the first lobe that reaches it; NaN when that never happens.
double CrossingPitches(const HalfLine& line, double onAxis, double threshold)
{
    bool above   = onAxis >= threshold;
    double start = onAxis; // signed amplitude where the segment starts
    for (int j = 0; j < static_cast<int>(line.r.size()); ++j) {
        const double end = line.v[std::size_t(j)];
        if (std::isnan(end))
            return notANumber;
        if (!above) {
            above = std::abs(end) >= threshold;
            start = end;
            continue;
        }
        const bool flips = (end < 0) != (start < 0);
        if (std::abs(end) >= threshold && !flips) {
            start = end;
            continue;
        }
        const double a = j == 0 ? 0.0 : line.r[std::size_t(j - 1)];
        double lo = a, hi = line.r[std::size_t(j)];
        if (flips) { // to the null first: the magnitude falls to 0 there
            const double direction = start < 0 ? -1 : 1;
            for (int i = 0; i < halvings; ++i) {
                const double mid                                              = (lo + hi) / 2;
                (Interpolate(line, onAxis, j, mid) * direction > 0 ? lo : hi) = mid;
            }
            lo = a;
        }
        for (int i = 0; i < halvings; ++i) {
            const double mid                                                     = (lo + hi) / 2;
            (std::abs(Interpolate(line, onAxis, j, mid)) >= threshold ? lo : hi) = mid;
        }
        return (lo + hi) / 2;
    }
    return notANumber;
}

// The metrics against the given height on the axis and largest value near it.
QuotedMetrics MeasureAgainst(const SimpleImageC& field, const NearAxis& peak, double beamRangeDb,
                             double fullWidthUm)
{
    const int n            = field.Width();
    const double threshold = peak.maximum * std::pow(10.0, beamRangeDb / 20);
    const double left      = CrossingPitches(ReadHalfLine(field, false), peak.onAxis, threshold);
    const double right     = CrossingPitches(ReadHalfLine(field, true), peak.onAxis, threshold);
    const double pitchUm   = fullWidthUm / n;
    return {peak.maximum, (left + right) * pitchUm};
}

} // namespace

QuotedMetrics MeasureQuoted(const SimpleImageC& field, double beamRangeDb, double fullWidthUm)
{
    const int n = field.Width();
    if (n != field.Height() || n < 4 || n % 2 != 0)
        return {notANumber, notANumber};
    return MeasureAgainst(field, MeasureNearAxis(field), beamRangeDb, fullWidthUm);
}

QuotedMetrics MeasureQuoted(const SimpleImageC& field, double beamRangeDb, double fullWidthUm,
                            double axisHeight)
{
    const int n = field.Width();
    if (n != field.Height() || n < 4 || n % 2 != 0)
        return {notANumber, notANumber};
    return MeasureAgainst(field, {axisHeight, axisHeight}, beamRangeDb, fullWidthUm);
}

double CentreLineWidthUm(std::span<const double> magnitudes, double onAxis, double threshold,
                         double fullWidthUm)
{
    const int n = static_cast<int>(magnitudes.size());
    if (n < 4 || n % 2 != 0)
        return notANumber;
    const double left = CrossingPitches(HalfLineOfMagnitudes(magnitudes, false), onAxis, threshold);
    const double right = CrossingPitches(HalfLineOfMagnitudes(magnitudes, true), onAxis, threshold);
    return (left + right) * (fullWidthUm / n);
}

} // namespace Kiv::Application
