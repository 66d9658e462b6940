#pragma once

#include <functional>
#include <vector>

#include "companion/SimpleImage.h"
#include "sim/RunSink.h"

namespace Kiv::Application::Echo {

// Within this of a narrow angle (a leaky surface wave's, where R turns by 2π over a few tenths
// of a degree) quadratures and tables sample finer.
inline constexpr double narrowSpan = 2 * 3.141592653589793 / 180;

// The angles in [0, π/2] at which sampling changes: 0, π/2, R's kinks, and the ends of the
// narrow spans, sorted.
std::vector<double> AngleCuts(const std::vector<double>& kinksRad,
                              const std::vector<double>& narrowRad);
// Whether θ lies within narrowSpan of a narrow angle.
bool NearNarrow(double thetaRad, const std::vector<double>& narrowRad);

// A stack's reflection coefficient against the angle θ in the coupling fluid, sampled where it
// needs it and read between samples by local cubics, for sums over many more plane waves than
// R has features: R of a stack costs microseconds a call, and a quadrature's panels, placed for
// the phase of propagation, ask for it at thousands of angles per frequency.
//
// The angles [0, π/2] are cut at R's kinks (where a wave below turns evanescent, R goes as the
// square root of the distance to the kink) and each piece sampled as finely as every baseStep,
// or every narrowStep within narrowSpan of a narrow angle (a leaky surface wave's), densest
// towards its ends, where the square root turns smooth; then every interval is checked at its
// midpoint against the cubic through its neighbours, and split there while they differ by more
// than tolerance.
// A feature narrower than the base step can hide between two samples: the steps are chosen
// below the narrowest the stacks of the checks show (a leaky Rayleigh wave under water turns R
// over 0.3° or more).
class ReflectionTable
{
  public:
    static constexpr double tolerance = 1e-7;

    // Gives up once it holds more than budget samples: R then has more features than a table
    // saves calls on (a plate's resonances), and the caller asks R itself.
    ReflectionTable(const std::function<Kiv::Image::Complex(double kappa)>& reflection, double k,
                    const std::vector<double>& kinksRad, const std::vector<double>& narrowRad,
                    std::size_t budget, RunStop* stop = nullptr);

    bool Complete() const { return complete_; }

    // R at the angle θ (rad, 0 ≤ θ ≤ π/2) of a complete table.
    Kiv::Image::Complex At(double thetaRad) const;
    std::size_t Samples() const;

    // The samples a table of these cuts starts with, before any split.
    static std::size_t BaseSamples(const std::vector<double>& kinksRad,
                                   const std::vector<double>& narrowRad);

  private:
    // Angles lo to hi, sampled at positions s (see AngleAt in the source).
    struct Piece
    {
        double lo = 0, hi = 0;
        std::vector<double> s;
        std::vector<Kiv::Image::Complex> r;
    };
    std::vector<Piece> pieces_;
    bool complete_ = true;
};

} // namespace Kiv::Application::Echo
