#pragma once

#include <optional>
#include <vector>

#include "companion/SimpleImage.h"
#include "sim/CurvedSource.h"
#include "sim/RunDescription.h"
#include "sim/RunSink.h"

namespace Kiv::Application {

// The cap's height levels with attenuation, summed in the frequency domain. The attenuated
// transfer function of a level at height z is still a filter, T = Fft(e^{−a·dist}·IFft(H(z))),
// so the sum of the propagated levels is one inverse transform of Σ_l S_l·T_l. Each level costs
// the two transforms that make its T, on a grid reused from level to level, plus element-wise
// work:
// - H(z) is even in each axis and symmetric under the swap of the axes: one octant of sines and
//   cosines, expanded into the grid (each order of the frequency sum's terms decides on its own
//   whether a sample propagates, as the literal function does). Being even, it goes to space
//   through half a transform, and its impulse response is even too: half the grid is mirrored.
// - The damping takes (N/2)² values (the folded coordinates take N/2 magnitudes), symmetric
//   under the swap: one exponential per pair.
// - S_l = P·R_l, with P(kx, ky) = e^{−iπ(kx + ky)(N − 1)/N} common to all levels and R_l real,
//   400·Σ cos(π·kx·(2a + 1)/N)·cos(π·ky·(2b + 1)/N) over the level's quadrant samples (offsets
//   a, b): odd under k → N − k, zero at N/2. P is applied once, to the sum.
// The damping's coordinates are not mirror images about the grid centre (index k and N − 2 − k
// share one, while the impulse response pairs k with N − k), so the damped response has no
// symmetry left: the transform back is a full one.
// The profile of each partial sum needs only the level's own centre rows, which are sums of the
// damped impulse response shifted to the level's samples: taken in space, no transform.
class AttenuatedLevelSum
{
  public:
    // One thread's share: the level's grid, the running sum of its levels' R·T, and the last
    // added level's own field on the centre line, (row N/2 + row N/2 − 1)/2.
    struct Part
    {
        Kiv::Image::SimpleImageC work, sum;
        std::vector<Kiv::Image::Complex> row;
        std::vector<double> phase, sinPhase, cosPhase, argument, damping, spectrumRow, factorRow;
        std::vector<Kiv::Image::Complex> quadrantRow;
        int fftThreads = 1; // of the plans this part's transforms run on
    };

    // Levels and their samples from the level map; width, wavelength in µm, attenuation in 1/µm.
    AttenuatedLevelSum(int n, double widthUm, double lambdaUm, double attenuationPerUm,
                       const LevelMap& map, int levelCount);

    Part MakePart(int fftThreads) const;
    // Adds level l, propagated over heightUm (> 0), to part.sum and sets part.row. False when
    // stopPoll (may be null) saw a stop request midway: part is then left inconsistent.
    bool AddLevel(int l, double heightUm, Part& part, const RunStop* stopPoll) const;
    // The field of every level added to the parts: one inverse transform. Takes the sums over.
    Kiv::Image::SimpleImageC Field(Part& a, Part* b) const;

  private:
    void ExpandTransfer(Part& part) const;
    void DampTransfer(double heightUm, Part& part) const;
    void CentreLine(int l, Part& part) const;
    void AccumulateLevel(int l, Part& part) const;

    int n_, half_;
    double attenuation_;
    std::vector<int> fold_, sign_, slot_;
    std::vector<double> square_;   // [s] = ((s + 0.5)·p)², the folded coordinate's square
    std::vector<double> phaseCos_; // [m] = cos(π·m/N), m < 2N
    std::vector<double> phaseSin_;
    std::vector<int> turn_; // P(k) = e^{−iπ·turn[k]/N}
    // Octant of the frequency plane, rows r = 0 … N/2 holding the columns r, r + 1, …: upper_[r]
    // of them propagate as (r, r + o), lower_[r] as (r + o, r); sqrtQ_ spans the longer.
    std::vector<std::size_t> rowStart_;
    std::vector<int> upper_, lower_;
    std::vector<double> sqrtQ_;
    std::vector<double> cosHalf_; // [a·(N/2) + k] = cos(π·k·(2a + 1)/N), k < N/2
    std::vector<double> cosFull_; // [a·N + k], every k: odd under k → N − k, zero at N/2
    std::vector<int> levelStart_, sampleA_, sampleB_;
};

// From this many levels on, two levels are made side by side when the FFT may use two threads:
// below it the plans of one thread, measured for that alone, cost more than the lanes save.
inline constexpr int sideBySideLevels = 1024;

// The cap's levels with attenuation, as the curved source builds them: each level added, then
// the stop check, the profile of the partial sum and Int32 l + 1, as level by level. lanes: 1
// for one level at a time, 2 for two side by side on two threads, 0 to choose by the above.
FieldPtr SumAttenuatedLevels(const RunDescription& spec, RunSink& sink,
                             const std::vector<double>& levels, const LevelMap& map, int lanes = 0);

} // namespace Kiv::Application
