#pragma once

#include <cstddef>
#include <vector>

#include "companion/SimpleImage.h"
#include "sim/CurvedSource.h"

namespace Kiv::Application {

// The cap's height levels summed in the frequency domain. Propagation is linear, so the sum of
// the propagated levels is one inverse transform of Σ_l S_l·T_l. A level is a set of samples in
// mirror-symmetric fours about the half-integer centre, so its spectrum is, up to a phase common
// to all levels, 400·Σ cos(2π·kx·a/N)·cos(2π·ky·b/N) over its quadrant samples (offsets a, b):
// real, odd under k → N − k and symmetric under the swap of kx and ky, like the sum. Only the
// octant 0 ≤ ky ≤ kx < N/2 is computed; index N/2 is exactly zero. No attenuation.
class CapLevelSum
{
  public:
    // One thread's share: its octant accumulator and the last added level's own field on row N/2
    // at the columns N/2 + i, i < N/2 (the row N/2 − 1 and the left half are mirror images).
    struct Part
    {
        std::vector<double> sumRe, sumIm;
        std::vector<double> rowRe, rowIm;
        std::vector<double> gRe, gIm, phase, sinPhase, cosPhase, spectrum;
    };

    // Levels and their samples from the level map; wavelength lambda and width in µm.
    CapLevelSum(int n, double fullWidthUm, double lambda, const LevelMap& map, int levelCount);

    Part MakePart() const;
    // Adds level l, propagated over heightUm (> 0), to part's accumulator; fills part's row.
    void AddLevel(int l, double heightUm, Part& part) const;
    // The field of every level added to the parts: one inverse FFT.
    Kiv::Image::SimpleImageC Field(const Part& a, const Part& b) const;

  private:
    int n_;
    int half_;
    std::vector<double> cosTable_;  // [i·half + k] = cos(π·k·(2i + 1)/N)
    std::vector<double> rowCos_;    // [i·half + k] = m(k)·cosTable_[i·half + k]/N²
    std::vector<double> rowWeight_; // [k] = m(k)·cos(π·k/N), m(0) = 1, m(k) = 2 otherwise
    std::vector<double> phaseCos_;  // [m] = cos(π·m/N), m < 2N
    std::vector<double> phaseSin_;  // [m] = sin(π·m/N)
    std::vector<std::size_t> rowStart_;
    std::vector<int> rowLength_;  // propagating kx = ky … ky + rowLength − 1 of octant row ky
    std::vector<double> sqrtQ_;   // sqrt(1/λ² − fx² − fy²) on the octant, packed by rows
    std::vector<int> levelStart_; // samples of level l: levelStart_[l] … levelStart_[l + 1] − 1
    std::vector<int> sampleA_, sampleB_; // offset indices: a = i + 0.5 (columns), b (rows)
};

} // namespace Kiv::Application
