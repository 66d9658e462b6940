#include "beam/Metrics.h"

#include <array>
#include <cmath>

#include "companion/General.h"
#include "companion/Range.h"

namespace Kiv::Application {

using Kiv::Image::SimpleImageC;

namespace {
// The same sample gives the same magnitude in the peak average and in the power pass.
double Magnitude(const Kiv::Image::Complex& v)
{
    return std::sqrt(v.real() * v.real() + v.imag() * v.imag());
}
} // namespace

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
    const int n            = sonicSource.Width();
    const double factor    = std::pow(10.0, beamRangeDb / 20);
    const double peak      = CalcPeakAverage(sonicSource);
    const double threshold = peak * factor;
    powerThreshold.store(threshold);

    const double c           = (n - 1) / 2.0;
    const double p           = fullWidthUm / n;
    long long count          = 0;
    double sum               = 0;
    double maxOffset         = 0;
    const auto* data         = sonicSource.Data();
    const std::size_t length = sonicSource.Length();
    for (std::size_t i = 0; i < length; ++i) {
        const double m2 = data[i].real() * data[i].real() + data[i].imag() * data[i].imag();
        const double m  = std::sqrt(m2);
        if (m >= threshold) {
            ++count;
            sum += m2;
            const double offset = static_cast<double>(i % n) - c;
            if (offset > maxOffset)
                maxOffset = offset;
        }
    }
    const double beamRadius        = maxOffset * p * 2;
    const double powerDensityRatio = (sum / count) / 10000;
    return BeamInfo(peak, beamRadius, powerDensityRatio);
}

} // namespace Kiv::Application
