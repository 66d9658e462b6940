#include "sim/ReflectionTable.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "companion/SideBySide.h"
#include "sim/Constants.h"

namespace Kiv::Application::Echo {

using Kiv::Image::Complex;

namespace {

constexpr double degree     = pi / 180;
constexpr double baseStep   = 0.25 * degree;
constexpr double narrowStep = 0.02 * degree;
// Intervals are split no finer than this, in the position s of a piece.
constexpr double finestStep = 1e-9;

// A piece [lo, hi] is sampled in s ∈ [0, 1], θ = lo + (hi − lo)·(1 − cos πs)/2: near either end
// θ − lo grows as s², so R's square-root kink at an end turns smooth in s.
double AngleAt(double lo, double hi, double s)
{
    return lo + (hi - lo) * (1 - std::cos(pi * s)) / 2;
}

double PositionOf(double lo, double hi, double theta)
{
    return std::acos(std::clamp(1 - 2 * (theta - lo) / (hi - lo), -1.0, 1.0)) / pi;
}

// Batches smaller than this are not worth a second thread.
constexpr std::size_t sideBySideBatch = 64;

// R at each position of a piece, on two threads for a large batch.
std::vector<Complex> Evaluate(const std::function<Complex(double)>& reflection, double k, double lo,
                              double hi, const std::vector<double>& s, RunStop* stop)
{
    std::vector<Complex> r(s.size());
    const auto fill = [&](std::size_t first, std::size_t step) {
        for (std::size_t i = first; i < s.size() && !StopSeen(stop); i += step)
            r[i] = reflection(k * std::sin(AngleAt(lo, hi, s[i])));
    };
    if (s.size() < sideBySideBatch) {
        fill(0, 1);
    } else {
        Kiv::Common::SideBySide helper;
        helper.RunBoth([&](int part) { fill(part, 2); });
    }
    if (stop)
        stop->Check();
    return r;
}

// The cubic through the (up to) four samples around s, within one piece.
Complex Cubic(const std::vector<double>& x, const std::vector<Complex>& y, double theta)
{
    const std::size_t n = x.size();
    const std::size_t i = static_cast<std::size_t>(
        std::clamp<std::ptrdiff_t>(std::upper_bound(x.begin(), x.end(), theta) - x.begin() - 1, 0,
                                   static_cast<std::ptrdiff_t>(n) - 2));
    const std::size_t first = n < 4 ? 0 : std::clamp<std::size_t>(i == 0 ? 0 : i - 1, 0, n - 4);
    const std::size_t last  = std::min(n, first + 4);
    Complex sum(0, 0);
    for (std::size_t a = first; a < last; ++a) {
        double w = 1;
        for (std::size_t b = first; b < last; ++b)
            if (b != a)
                w *= (theta - x[b]) / (x[a] - x[b]);
        sum += w * y[a];
    }
    return sum;
}

} // namespace

std::vector<double> AngleCuts(const std::vector<double>& kinksRad,
                              const std::vector<double>& narrowRad)
{
    std::vector<double> cuts{0, pi / 2};
    for (double kink : kinksRad)
        cuts.push_back(kink);
    for (double angle : narrowRad) {
        cuts.push_back(angle - narrowSpan);
        cuts.push_back(angle + narrowSpan);
    }
    std::erase_if(cuts, [](double c) { return !(c >= 0 && c <= pi / 2); });
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

bool NearNarrow(double thetaRad, const std::vector<double>& narrowRad)
{
    return std::any_of(narrowRad.begin(), narrowRad.end(),
                       [thetaRad](double a) { return std::abs(thetaRad - a) < narrowSpan; });
}

std::size_t ReflectionTable::BaseSamples(const std::vector<double>& kinksRad,
                                         const std::vector<double>& narrowRad)
{
    const std::vector<double> cuts = AngleCuts(kinksRad, narrowRad);
    std::size_t samples            = 0;
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        const double step =
            NearNarrow((cuts[c] + cuts[c + 1]) / 2, narrowRad) ? narrowStep : baseStep;
        samples += static_cast<std::size_t>(std::ceil((cuts[c + 1] - cuts[c]) / step)) + 1;
    }
    return samples;
}

ReflectionTable::ReflectionTable(const std::function<Complex(double)>& reflection, double k,
                                 const std::vector<double>& kinksRad,
                                 const std::vector<double>& narrowRad, std::size_t budget,
                                 RunStop* stop)
{
    const std::vector<double> cuts = AngleCuts(kinksRad, narrowRad);
    std::size_t samples            = 0;
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        Piece piece{cuts[c], cuts[c + 1], {}, {}};
        const double step =
            NearNarrow((piece.lo + piece.hi) / 2, narrowRad) ? narrowStep : baseStep;
        const int count = static_cast<int>(std::ceil((piece.hi - piece.lo) / step));
        for (int i = 0; i <= count; ++i)
            piece.s.push_back(static_cast<double>(i) / count);
        piece.r = Evaluate(reflection, k, piece.lo, piece.hi, piece.s, stop);
        std::vector<std::pair<double, double>> pending;
        for (int i = 0; i < count; ++i)
            pending.push_back({piece.s[i], piece.s[i + 1]});
        while (!pending.empty()) {
            std::vector<double> mid;
            for (const auto& [a, b] : pending)
                mid.push_back((a + b) / 2);
            const std::vector<Complex> actual =
                Evaluate(reflection, k, piece.lo, piece.hi, mid, stop);
            std::vector<std::pair<double, double>> failed;
            for (std::size_t m = 0; m < mid.size(); ++m)
                if (std::abs(Cubic(piece.s, piece.r, mid[m]) - actual[m]) > tolerance &&
                    pending[m].second - pending[m].first > 2 * finestStep) {
                    failed.push_back({pending[m].first, mid[m]});
                    failed.push_back({mid[m], pending[m].second});
                }
            // Every midpoint is kept: it cost its call, and sharpens the table where it stands.
            std::vector<std::pair<double, Complex>> merged;
            for (std::size_t i = 0; i < piece.s.size(); ++i)
                merged.push_back({piece.s[i], piece.r[i]});
            for (std::size_t m = 0; m < mid.size(); ++m)
                merged.push_back({mid[m], actual[m]});
            std::sort(merged.begin(), merged.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });
            piece.s.clear();
            piece.r.clear();
            for (const auto& [position, r] : merged) {
                piece.s.push_back(position);
                piece.r.push_back(r);
            }
            pending = std::move(failed);
            if (samples + piece.s.size() > budget) {
                complete_ = false;
                return;
            }
        }
        samples += piece.s.size();
        pieces_.push_back(std::move(piece));
    }
}

Complex ReflectionTable::At(double thetaRad) const
{
    const auto piece = std::find_if(pieces_.begin(), pieces_.end() - 1,
                                    [thetaRad](const Piece& p) { return thetaRad <= p.hi; });
    return Cubic(piece->s, piece->r, PositionOf(piece->lo, piece->hi, thetaRad));
}

std::size_t ReflectionTable::Samples() const
{
    std::size_t samples = 0;
    for (const Piece& piece : pieces_)
        samples += piece.s.size();
    return samples;
}

} // namespace Kiv::Application::Echo
