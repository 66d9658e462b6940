#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "beam/BeamInfo.h"
#include "companion/SimpleImage.h"

namespace Kiv::Application {

// |v| written out, so that the same sample gives the same magnitude wherever it is measured (the
// peak average, the power pass, the front end's axis peak).
double Magnitude(const Kiv::Image::Complex& v);

// Mean of the centre-row magnitudes that lie within one standard deviation of the ten
// magnitudes nearest the axis; NaN when none does.
double CalcPeakAverage(const Kiv::Image::SimpleImageC& sonicSource);

// Beam metrics of a field at beam range beamRangeDb, for a grid of full width fullWidthUm, with
// the amplitude threshold peak·10^(BR/20) they were measured against. The record carries the
// quoted metrics (QuotedMetrics.h) as well.
struct BeamMeasure
{
    BeamInfo info;
    double threshold = 0;
};
BeamMeasure MeasureBeam(const Kiv::Image::SimpleImageC& sonicSource, double beamRangeDb,
                        double fullWidthUm);

// The power pass of the metrics over `rows` rows of `columns` samples, row r at data + r·stride:
// the samples whose magnitude reaches the threshold counted, their squared magnitudes summed,
// and the largest grid column among them (column(p) is the grid column of sample p), −1 when
// none does.
struct PowerSums
{
    long long count = 0;
    double sum      = 0;
    int widest      = -1;
};
template <class Column>
PowerSums SumPower(const Kiv::Image::Complex* data, int rows, int columns, std::size_t stride,
                   double threshold, Column column)
{
    // The square root is monotonic and correctly rounded, so a sample whose squared magnitude
    // lies below threshold²·(1 − 1e-12) cannot reach the threshold: only samples near or above
    // it pay for the root, and the test stays exactly m ≥ threshold. (A threshold whose square
    // would lose precision, or NaN, takes the root for every sample.)
    const double surelyBelow = threshold > 1e-150 ? threshold * threshold * (1 - 1e-12) : 0.0;
    PowerSums sums;
    for (int y = 0; y < rows; ++y) {
        const auto* row = data + std::size_t(y) * stride;
        for (int p = 0; p < columns; ++p) {
            const double m2 = row[p].real() * row[p].real() + row[p].imag() * row[p].imag();
            if (m2 < surelyBelow || !(std::sqrt(m2) >= threshold))
                continue;
            ++sums.count;
            sums.sum += m2;
            sums.widest = std::max(sums.widest, column(p));
        }
    }
    return sums;
}

// The beam radius of the widest column reached, in µm: twice its offset from the centre of an
// n-sample grid of full width fullWidthUm; 0 when none is right of the centre.
double BeamRadiusOfColumn(int widest, int n, double fullWidthUm);

// The same metrics, the threshold stored into powerThreshold.
BeamInfo CalcPower(const Kiv::Image::SimpleImageC& sonicSource, double beamRangeDb,
                   double fullWidthUm, std::atomic<double>& powerThreshold);

} // namespace Kiv::Application
