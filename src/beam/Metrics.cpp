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

double BeamRadiusOfColumn(int widest, int n, double fullWidthUm)
{
    const double offset = static_cast<double>(widest) - (n - 1) / 2.0;
    return (offset > 0 ? offset : 0.0) * (fullWidthUm / n) * 2;
}

BeamMeasure MeasureBeam(const SimpleImageC& sonicSource, double beamRangeDb, double fullWidthUm)
{
    const int n            = sonicSource.Width();
    const double factor    = std::pow(10.0, beamRangeDb / 20);
    const double peak      = CalcPeakAverage(sonicSource);
    const double threshold = peak * factor;

    const PowerSums sums =
        SumPower(sonicSource.Data(), n, n, std::size_t(n), threshold, [](int x) { return x; });
    const double beamRadius        = BeamRadiusOfColumn(sums.widest, n, fullWidthUm);
    const double powerDensityRatio = (sums.sum / sums.count) / 10000;
    BeamInfo info(peak, beamRadius, powerDensityRatio);
    const QuotedMetrics quoted = MeasureQuoted(sonicSource, beamRangeDb, fullWidthUm);
    info.PeakMaximum(quoted.peakMaximum);
    info.BeamWidth(quoted.beamWidthUm);
    return {info, threshold};
}

} // namespace Kiv::Application
