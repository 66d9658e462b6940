#pragma once

#include <optional>
#include <span>
#include <string>

#include "beam/BeamInfo.h"

namespace Kiv::Application {

// Where the peak height and the beam radius cannot describe a field. The peak height averages
// the centre-row samples that resemble the ten nearest the axis, a window ten pitches wide, and
// the beam radius is measured against it: a focus narrower than that window is averaged with its
// flanks (the default lens's focus at N = 512 reads 29.7 % against 8900 % on the axis). The field's
// height on the axis is the quoted peak maximum, and its width is read off the centre line at
// −6 dB of that height, whatever the beam range.
//
// The metrics miss a field when its focus is narrower than the window, or when the peak height
// differs from the height on the axis by more than 10 % over a beam less than twice the window
// wide: there the average reaches into the flanks. Over a wider beam a difference comes from
// structure finer than a pitch at the axis (the near field of a disc: rings whose first null lies
// within a pitch of it), where the peak height is the fairer figure and nothing is said.
struct MetricsMiss
{
    double peakHeight   = 0;     // the peak average, % of the source
    double axisHeight   = 0;     // the field's height on the axis (peak maximum), %
    double focusWidthUm = 0;     // full width at −6 dB of the axis height
    double windowUm     = 0;     // width of the ten samples the peak height averages
    bool narrow         = false; // the focus is narrower than the window
};

// The check of the metrics of a field whose centre line (magnitudes, N values) is given, on a
// grid of full width fullWidthUm; none when the metrics describe it or cannot be judged (NaN).
std::optional<MetricsMiss>
CheckSpecifiedMetrics(const BeamInfo& info, std::span<const double> centreLine, double fullWidthUm);

// One sentence for the status text and the result document: why the metrics miss the field,
// the height on the axis and the width at the beam range that the quoted metrics report, and
// that Model ▸ Refined shows those.
std::string MetricsMissSentence(const MetricsMiss& miss, const BeamInfo& info, double beamRangeDb);

} // namespace Kiv::Application
