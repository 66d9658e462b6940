#pragma once

#include "beam/Metrics.h"
#include "companion/SimpleImage.h"
#include "companion/SymmetricTransform.h"

namespace Kiv::Application {

// Angular-spectrum propagation of a field that is mirror-symmetric about the grid centre
// c = (N − 1)/2 in both axes, g(N − 1 − y, x) = g(y, x) = g(y, N − 1 − x), worked on one quarter
// of it. Free propagation keeps that symmetry (its transfer function is even in frequency), so
// the field is fixed by its samples (y, x) with y, x ≥ N/2, and both transforms become
// half-sample-even cosine transforms of (N/2)² samples (SymmetricTransform), each through one
// complex (N/2) × (N/2) inverse FFT.
// Free propagation only: an attenuated transfer function damps by distance from a point that
// is not the grid centre, which breaks the symmetry.
class MirrorQuarter
{
  public:
    // n: the grid size, a power of two of at least 4.
    explicit MirrorQuarter(int n);

    // Whether g is mirror-symmetric as above, bit for bit in every sample.
    static bool IsSymmetric(const Kiv::Image::SimpleImageC& g);

    // The quarter spectrum of a mirror-symmetric grid g: the samples
    // DFT(g)(k1, k2)·e^{i·2π·(k1 + k2)·c/N}/N² for k1, k2 < N/2, in a grid of N/2 + 1 samples a
    // side as a transfer function's quadrant. The frequency N/2 of either axis is zero for such
    // a grid: that row and column are left at zero.
    Kiv::Image::SimpleImageC Spectrum(const Kiv::Image::SimpleImageC& g, int threads) const;

    // The grid of (N/2)² samples that Field works in; one per thread that calls it.
    struct Scratch
    {
        explicit Scratch(int n) : transform(n / 2, n / 2) {}
        Kiv::Image::SimpleImageC transform;
    };

    // out (N × N) ← the field of the spectrum times a transfer function T, given the product of
    // Spectrum() and T's quadrant sample by sample: the unshifted inverse DFT of the full
    // spectrum times T, filled by mirroring from the quarter that is computed.
    void Field(const Kiv::Image::SimpleImageC& product, Scratch& scratch,
               Kiv::Image::SimpleImageC& out, int threads) const;

    // MeasureBeam of a mirror-symmetric grid, reading one quarter for the power pass: the same
    // peak, threshold and beam radius, the power density summed in another order.
    static BeamMeasure Measure(const Kiv::Image::SimpleImageC& g, double beamRangeDb,
                               double fullWidthUm);
    // The same for the grid that Field just made with this scratch, reading the quarter that
    // the scratch still holds.
    BeamMeasure Measure(const Scratch& scratch, const Kiv::Image::SimpleImageC& g,
                        double beamRangeDb, double fullWidthUm) const;

  private:
    int n_;
    Kiv::SignalProcess::SymmetricTransform transform_;
};

} // namespace Kiv::Application
