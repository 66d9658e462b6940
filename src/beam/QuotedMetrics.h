#pragma once

#include <span>

#include "companion/SimpleImage.h"

namespace Kiv::Application {

// Metrics a user can quote and compare with a measurement: unlike the peak height and the beam
// radius they do not move in whole samples, and they hold still when N changes.
//
// The grid's axis lies between samples: with c = (N − 1)/2 it passes through the corner of the
// four samples at rows and columns N/2 − 1 and N/2, each half a pitch from it in x and y. Both
// metrics therefore read the field as a beam symmetric about the axis, which every source here
// (a disc or a cap centred on the axis) radiates.
//
// Peak maximum, on the source's scale (100 = source amplitude), in %: the larger of
//  - the largest magnitude of the 4 × 4 samples around the axis ("near the axis": within 1.5
//    pitches of it in x and in y), and
//  - the magnitude on the axis itself, extrapolated from the mean magnitudes of the three rings
//    those 16 samples form (squared distances 0.5, 2.5 and 4.5 pitches²) by the quadratic in r²
//    through them. An Airy focus, the focal spot of a bowl and the far field of a disc, reads
//    0.8 % low when its first null lies two pitches from the axis, 0.3 % at three; a Gaussian focus
//    three pitches wide at half maximum reads 1.6 % low, five pitches wide 0.1 %. (A quadratic
//    in the logarithm instead is exact for a Gaussian but overshoots an Airy focus near its
//    null: on the default cap's focus it read 5 to 9 % above the N = 1024 value at N = 512,
//    where the quadratic reads 1 to 2 % below it.)
// A focus the samples straddle thus reads its true height rather than that of the samples half
// a pitch beside it. The bound stays a few samples wide on purpose: a ring-shaped field whose
// maximum lies further out reports the largest value near the axis, not the ring's.
//
// Beam width, in µm: the full width at which the magnitude on the way out from the axis first
// falls to peakMaximum·10^(BR/20), measured on both sides of the axis and added. Each side reads
// the centre line (the mean of the two rows beside the axis), whose sample in column x lies at
// the distance sqrt((x − c)² + 1/4) pitches from the axis, and places the crossing between
// samples with a cubic through the four nearest of them (the axis, at the height the peak
// extrapolation gave, counts as one). The samples are interpolated as a signed amplitude: where
// the phase jumps by more than a quarter turn beyond its trend the field has passed a null
// between two samples and the sign flips, so a threshold just above a null (−20 dB of a sinc or
// an Airy focus, whose side lobes reach higher) is placed on the main lobe. For Gaussian foci of
// three or more samples' half-maximum width, and for sinc and Airy foci with their first null
// three or more samples out, the width lies within a tenth of a pitch of the true one.
// A field whose centre line never falls below the threshold inside the grid on either side has
// no width the grid can show: NaN, as is a centre line that never reaches it. A centre line below
// the threshold on the axis (a ring) is measured at the outer edge of the first lobe that
// reaches it.
//
// Both need a square grid of even N ≥ 4; otherwise they are NaN.
struct QuotedMetrics
{
    double peakMaximum = 0;
    double beamWidthUm = 0;
};

// The two metrics of a field at beam range beamRangeDb on a grid of full width fullWidthUm. Reads
// 2N + 16 samples; the field is not changed.
QuotedMetrics MeasureQuoted(const Kiv::Image::SimpleImageC& field, double beamRangeDb,
                            double fullWidthUm);
// The same for a field whose height on the axis a model knows exactly (axisHeight, in %): the
// peak maximum is that height, at an axial null too, and the width is measured against it.
QuotedMetrics MeasureQuoted(const Kiv::Image::SimpleImageC& field, double beamRangeDb,
                            double fullWidthUm, double axisHeight);

// The full width in µm at which a centre line of magnitudes (the profile or a row of the trace
// image: |mean of the two rows beside the axis| for each of the N columns) falls to threshold,
// walking out from the axis, which stands at onAxis, placed between samples as the beam width
// is. Magnitudes carry no phase, so a threshold below a null between two samples may be placed
// past it; the −3 and −6 dB of a main lobe lie well above its nulls. NaN where the line does
// not fall so far inside the grid, or for an odd or short line.
double CentreLineWidthUm(std::span<const double> magnitudes, double onAxis, double threshold,
                         double fullWidthUm);

} // namespace Kiv::Application
