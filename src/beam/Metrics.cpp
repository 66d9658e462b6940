#include "beam/Metrics.h"

#include <array>
#include <cmath>

#include "beam/QuotedMetrics.h"
#include "companion/General.h"
#include "companion/Range.h"

namespace Kiv::Application {

using Kiv::Image::SimpleImageC;

double Magnitude(const Kiv::Image::Complex& v)
{
    return std::sqrt(v.real() * v.real() + v.imag() * v.imag());
}

double CalcPeakAverage(const SimpleImageC& sonicSource)
{
    const int n     = sonicSource.Width();
    const int h     = n / 2;
    const auto* row = sonicSource.Data() + std::size_t(h) * n;

    std::array<double, 10> central{};
    for (int i = 0; i < 10; ++i)
        central[i] = Magnitude(row[h - 5 + i]);
    double mean = 0, variance = 0;
    const double sigma = Kiv::Common::General::StdDeviation(central, mean, variance);
    const Kiv::Common::RangeD window(mean - sigma, mean + sigma);

    double sum = 0;
    int count  = 0;
    for (int x = 0; x < n; ++x) {
        const double m = Magnitude(row[x]);
        if (window.Contains(m)) {
            sum += m;
            ++count;
        }
    }
    return sum / count;
}

BeamInfo CalcPower(const SimpleImageC& sonicSource, double beamRangeDb, double fullWidthUm,
                   std::atomic<double>& powerThreshold)
{
    const BeamMeasure measure = MeasureBeam(sonicSource, beamRangeDb, fullWidthUm);
    powerThreshold.store(measure.threshold);
    return measure.info;
}

BeamMeasure MeasureBeam(const SimpleImageC& sonicSource, double beamRangeDb, double fullWidthUm)
{
    const int n            = sonicSource.Width();
    const double factor    = std::pow(10.0, beamRangeDb / 20);
    const double peak      = CalcPeakAverage(sonicSource);
    const double threshold = peak * factor;

    const double c   = (n - 1) / 2.0;
    const double p   = fullWidthUm / n;
    long long count  = 0;
    double sum       = 0;
    double maxOffset = 0;
    // The square root is monotonic and correctly rounded, so a sample whose squared magnitude
    // lies below threshold²·(1 − 1e-12) cannot reach the threshold: only samples near or above
    // it pay for the root, and the test stays exactly m ≥ threshold. (A threshold whose square
    // would lose precision, or NaN, takes the root for every sample.)
    const double surelyBelow = threshold > 1e-150 ? threshold * threshold * (1 - 1e-12) : 0.0;
    for (int y = 0; y < n; ++y) {
        const auto* row = sonicSource.Data() + std::size_t(y) * n;
        for (int x = 0; x < n; ++x) {
            const double m2 = row[x].real() * row[x].real() + row[x].imag() * row[x].imag();
            if (m2 < surelyBelow || !(std::sqrt(m2) >= threshold))
                continue;
            ++count;
            sum += m2;
            const double offset = static_cast<double>(x) - c;
            if (offset > maxOffset)
                maxOffset = offset;
        }
    }
    const double beamRadius        = maxOffset * p * 2;
    const double powerDensityRatio = (sum / count) / 10000;
    BeamInfo info(peak, beamRadius, powerDensityRatio);
    const QuotedMetrics quoted = MeasureQuoted(sonicSource, beamRangeDb, fullWidthUm);
    info.PeakMaximum(quoted.peakMaximum);
    info.BeamWidth(quoted.beamWidthUm);
    return {info, threshold};
}

} // namespace Kiv::Application
