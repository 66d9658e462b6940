#pragma once

#include <optional>
#include <span>
#include <string>

#include "beam/BeamState.h"

namespace Kiv::Application {

// Where a transducer focuses, how strongly, how wide and over how long a stretch of the axis,
// read off the rows of a Trace Z: each row's depth and the field's height on its axis (the
// quoted peak maximum), and the centre line of the focus row in the trace image. Lengths in µm,
// the amplitude on the source's scale (100 = source amplitude).
struct FocusSummary
{
    int row          = -1;
    double depthUm   = 0; // depth of the focus row
    double amplitude = 0; // the field's height on the axis there
    // Full widths of the focus row's centre line at −3 and −6 dB of that height, placed between
    // samples as the quoted beam width is.
    double width3DbUm = 0;
    double width6DbUm = 0;
    // The stretch of the axis around the focus whose height stays within −6 dB of it, each end
    // placed linearly between the rows it falls between; NaN when the height does not fall so
    // far inside the trace on both sides.
    double depthOfFieldUm = 0;
    // The same of the pulse-echo response, which by reciprocity is the field times itself: its
    // −3 and −6 dB lie at −1.5 and −3 dB of the field.
    double twoWayWidth3DbUm     = 0;
    double twoWayWidth6DbUm     = 0;
    double twoWayDepthOfFieldUm = 0;
};

// The row of the focus among the rows' heights on the axis: the largest. A disc's near field
// reaches the same height at each of its maxima, with a null between two, so for a disc it is
// the last axial maximum (the near-field length): the largest row of the deepest lobe (rows
// above −6 dB of the largest, between dips below it) that comes within 1 dB of the largest; a
// lobe's ripple never counts as a maximum of its own. NaN heights are passed over; −1 when no
// height is a number.
int FocusRow(std::span<const double> axial, bool disc);

// The summary at a row of the trace, whose centre line (magnitudes, N values) is given.
FocusSummary SummariseFocus(std::span<const double> zUm, std::span<const double> axial, int row,
                            std::span<const double> centreLine, double fullWidthUm);

// The summary of the rows of the last trace, the focus row's centre line read from the trace
// image under its lock; none without a focus row or when the image holds too few rows.
std::optional<FocusSummary> FocusOfTrace(std::span<const double> zUm, std::span<const double> axial,
                                         bool disc, const BeamState& results, double fullWidthUm);

// One sentence for the status text and the plot window.
std::string FocusSentence(const FocusSummary& focus, bool disc);

} // namespace Kiv::Application
