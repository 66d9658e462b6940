#pragma once

#include <cassert>
#include <vector>

#include "companion/SideBySide.h"
#include "companion/SimpleImage.h"

namespace Kiv::SignalProcess {

// The two-dimensional half-sample cosine transform of complex data. A grid of M × M samples
// mirror-symmetric about its centre (M − 1)/2 in both axes, g(M − 1 − y, x) = g(y, x) =
// g(y, M − 1 − x), is fixed by its quarter q(j1, j2) = g(m + j1, m + j2), m = M/2, and its
// spectrum by the m × m coefficients X(k1, k2):
//   synthesis  q(j1, j2) = Σ c(k1)·c(k2)·X(k1, k2)·C(k1, j1)·C(k2, j2), c(0) = 1, c(k ≥ 1) = 2,
//   analysis   X(k1, k2) = scale·4·Σ q(j1, j2)·C(k1, j1)·C(k2, j2),
// with C(k, j) = cos(π·k·(j + ½)/m); analysis with scale 1/M² inverts synthesis. Each goes
// through one complex m × m inverse FFT of the quarter in even-then-reversed-odd order, with a
// twiddle pass that pairs every frequency k with m − k and turns it by e^{iπk/M}; complex data
// need no real/imaginary split. Holds no scratch: one object serves any number of threads.
class SymmetricTransform
{
  public:
    // How the coefficients given to Synthesize are signed: as X, or as (−1)^(k1 + k2)·X, which
    // leaves the work grid's content moved by m/2 positions along both axes (and the outputs
    // the same field).
    enum class Signs { Plain, Alternating };

    // m: the quarter's side M/2, a power of two of at least 2.
    explicit SymmetricTransform(int m);

    // The quarter index j (along either axis) that position p of the work grid holds: 2p for
    // p < m/2, then the odd ones downwards, 2m − 1 − 2p.
    int QuarterIndex(int p) const { return order_[p]; }

    // Synthesis into the work grid (m × m), ready for Mirror or GatherWindow. rows(k, slot)
    // returns row k < m of X, m samples (a row of the caller's own, or one it made in its
    // buffer `slot`); the rows 0 … m − 1 are asked for once each, in pairs k and m − k that
    // must both stay valid, the pair in slots 0 and 1, or 2 and 3 on the helper's thread.
    // The FFT runs on `threads` threads.
    template <class Rows>
    void Synthesize(Rows&& rows, Kiv::Image::SimpleImageC& work, int threads,
                    Kiv::Common::SideBySide* helper = nullptr) const
    {
        assert(work.Width() == m_ && work.Height() == m_);
        // The first quarter of the pairs on one thread, the rest (one more) on the other.
        if (helper)
            helper->RunBoth([&](int part) {
                part == 0 ? TwiddlePairs(rows, work, 0, m_ / 4, 0)
                          : TwiddlePairs(rows, work, m_ / 4, m_ / 2 + 1, 2);
            });
        else
            TwiddlePairs(rows, work, 0, m_ / 2 + 1, 0);
        InverseFft(work, threads);
    }
    // full (M × M) ← the whole grid of the quarter the work grid holds, mirrored.
    void Mirror(const Kiv::Image::SimpleImageC& work, Kiv::Image::SimpleImageC& full,
                Signs signs) const;
    // Rows rowFrom … rowTo − 1 of window (m × m) ← the central m × m samples of the whole grid,
    // full sample (y + m/2, x + m/2) at window (y, x).
    void GatherWindow(const Kiv::Image::SimpleImageC& work, Kiv::Image::SimpleImageC& window,
                      int rowFrom, int rowTo, Signs signs) const;

    // The coefficients X of the mirror-symmetric M × M grid full, in a side × side grid
    // (side ≥ m) whose samples beyond m − 1 in either axis are zero.
    Kiv::Image::SimpleImageC Analyse(const Kiv::Image::SimpleImageC& full, double scale, int side,
                                     int threads) const;

  private:
    template <class Rows>
    void TwiddlePairs(Rows& rows, Kiv::Image::SimpleImageC& work, int from, int to, int slot) const
    {
        for (int k1 = from; k1 < to; ++k1) {
            const int partner            = m_ - k1;
            const Kiv::Image::Complex* a = rows(k1, slot);
            if (k1 == 0 || partner == k1) {
                TwiddleRow(a, k1 == 0 ? nullptr : a, k1, Row(work, k1));
                continue;
            }
            const Kiv::Image::Complex* b = rows(partner, slot + 1);
            TwiddleRow(a, b, k1, Row(work, k1));
            TwiddleRow(b, a, partner, Row(work, partner));
        }
    }
    Kiv::Image::Complex* Row(Kiv::Image::SimpleImageC& work, int k) const
    {
        return work.Data() + std::size_t(k) * m_;
    }
    // Row k1 of the FFT's input from rows k1 and m − k1 of X (partner; none for k1 = 0).
    void TwiddleRow(const Kiv::Image::Complex* row, const Kiv::Image::Complex* partner, int k1,
                    Kiv::Image::Complex* out) const;
    static void InverseFft(Kiv::Image::SimpleImageC& work, int threads);

    int m_;
    // e^{iπk/M} for k < m.
    std::vector<Kiv::Image::Complex> twiddle_;
    std::vector<int> order_;
    // The work grid's position of each window index, along either axis, by Signs.
    std::vector<int> windowSource_[2];
};

} // namespace Kiv::SignalProcess
