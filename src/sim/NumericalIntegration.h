#pragma once

#include <memory>
#include <vector>

#include "beam/BeamState.h"
#include "companion/SimpleImage.h"
#include "sim/RunSink.h"

namespace Kiv::Common {
class SideBySide;
} // namespace Kiv::Common

namespace Kiv::Application {

// Rows and columns lo to hi, both inclusive, whose source samples a propagator leg sums.
struct IntegrationBox
{
    int lo = 0;
    int hi = 0;
};

// The box around the centre c reaching d2 pixels out, within 0 … length − 1; any d2, however
// large, converts without overflow.
IntegrationBox IntegrationBoxOf(double c, double d2, int length);

// Gives every sample of the square grid the observation-line entry nearest to its own distance
// from the centre; the corners, beyond the line's reach, take entry 0.
void FillRadially(Kiv::Image::SimpleImageC& grid, const std::vector<Kiv::Image::Complex>& line);

// One source made ready for Rayleigh–Sommerfeld integration to any number of depths: the box,
// the table rows its samples use and the room for the kernel table are worked out once, so
// that a series of depths pays only each depth's kernel and sum. A second thread shares both.
class IntegrationLeg
{
  public:
    // The samples within d2 pixels of the axis, pixelUm apart. Unpaired, every term is added
    // as the literal sum adds it, to the same bits. Paired, the samples of each row and its
    // mirror row, whose kernels are bit-identical, are added up before their kernel multiplies
    // them: half the work, the same sum up to rounding (about 1e-16 of each term).
    IntegrationLeg(FieldPtr source, double d2, double pixelUm, bool pairMirrorRows = false);
    ~IntegrationLeg();
    IntegrationLeg(const IntegrationLeg&)            = delete;
    IntegrationLeg& operator=(const IntegrationLeg&) = delete;

    // Writes the field z µm (z > 0) below the source into out, an N × N grid whose old samples
    // do not matter; attenuation per µm, applied when attenuate. A stop seen through stopPoll
    // leaves out partly written, for the caller to discard.
    void Propagate(double lambda, double attenuation, bool attenuate, double z,
                   Kiv::Image::SimpleImageC& out, const RunStop* stopPoll);

  private:
    // The terms one thread adds: for each nonzero sample, where its table entries for the
    // thread's observation points start and its value; rowEnd closes each source row.
    struct Terms
    {
        std::vector<const double*> re, im;
        std::vector<double> sRe, sIm;
        std::vector<std::size_t> rowEnd;
    };
    void FillFromLine(Kiv::Image::SimpleImageC& out) const;

    FieldPtr source_;
    int n_;
    double p_;
    double c_;
    int half_;
    IntegrationBox box_;
    int dMin_ = 0, dMax_ = 0, span_ = 0;
    std::vector<int> tableRow_, rowKey_, needMin_, needMax_;
    std::vector<double> wRe_, wIm_, sumRe_, sumIm_;
    std::vector<Kiv::Image::Complex> line_;
    Terms terms_[2];
    std::vector<int> lineIndex_;
    std::unique_ptr<Kiv::Common::SideBySide> helper_;
};

} // namespace Kiv::Application
