#pragma once

#include <atomic>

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

// The same metrics, the threshold stored into powerThreshold.
BeamInfo CalcPower(const Kiv::Image::SimpleImageC& sonicSource, double beamRangeDb,
                   double fullWidthUm, std::atomic<double>& powerThreshold);

} // namespace Kiv::Application
