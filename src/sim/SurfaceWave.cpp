#include "sim/SurfaceWave.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/Constants.h"
#include "sim/Reflectance.h"

namespace Kiv::Application::Echo {

namespace {

// Samples the search needs at least, and the least share of the windowed power at the peak
// that counts as a beat: a pure one holds 2/3 (the Hann window spreads the rest), the curves
// of the checks 0.17 to 0.6, a curve without one (a slower fluid below) below 0.002.
constexpr std::size_t leastSamples = 32;
constexpr double leastShare        = 0.1;
// Spectrum samples per main lobe's half-width on the coarse search.
constexpr int searchSteps = 8;

// The beat under a Hann window, with its positions.
struct Beat
{
    std::vector<double> z;
    std::vector<Complex> q;
    double power = 0; // N·Σ |q|², the bound of |Σ q·e^{…}|² by Cauchy–Schwarz
};

Beat BeatOf(const std::vector<double>& z, const std::vector<Complex>& beat, std::size_t first,
            std::size_t last)
{
    Beat b;
    b.z.assign(z.begin() + first, z.begin() + last);
    b.q.assign(beat.begin() + first, beat.begin() + last);
    const std::size_t n = b.z.size();
    for (std::size_t i = 0; i < n; ++i) {
        b.q[i] *= 0.5 - 0.5 * std::cos(twoPi * (i + 0.5) / n);
        b.power += std::norm(b.q[i]);
    }
    b.power *= n;
    return b;
}

double Magnitude2(const Beat& b, double nu)
{
    Complex sum(0, 0);
    for (std::size_t i = 0; i < b.z.size(); ++i)
        sum += b.q[i] * std::polar(1.0, -twoPi * nu * b.z[i]);
    return std::norm(sum);
}

// The strongest frequency in [lo, hi]: a coarse scan, then golden sections around its best.
double Strongest(const Beat& b, double lo, double hi)
{
    const double length = b.z.back() - b.z.front();
    const double step   = 2 / length / searchSteps;
    double best = lo, bestValue = -1;
    for (double nu = lo; nu <= hi; nu += step)
        if (const double m = Magnitude2(b, nu); m > bestValue)
            best = nu, bestValue = m;
    double a = std::max(lo, best - step), c = std::min(hi, best + step);
    const double golden = (std::sqrt(5.0) - 1) / 2;
    while (c - a > 1e-9 * best) {
        const double x1 = c - golden * (c - a), x2 = a + golden * (c - a);
        if (Magnitude2(b, x1) < Magnitude2(b, x2))
            a = x1;
        else
            c = x2;
    }
    return (a + c) / 2;
}

// sin θ of the beat's frequency by the ray relation.
double SineOf(double nu, double lambdaUm)
{
    const double c = 1 - lambdaUm * nu / 2;
    return std::sqrt(1 - c * c);
}

} // namespace

std::optional<SurfaceWave> EstimateSurfaceWave(const VzCurve& curve, const Lens& lens,
                                               double fluidLambdaUm, double frequencyMHz)
{
    if (!lens.halfAngleRad || curve.zUm.size() < 2)
        return std::nullopt;
    const double lambda          = fluidLambdaUm;
    const double speed           = lambda * frequencyMHz;
    const double oneMinusCos     = 1 - std::cos(*lens.halfAngleRad);
    const double end             = lens.FocalDistanceUm() - lambda / oneMinusCos;
    const std::vector<double>& z = curve.zUm;
    const std::size_t count =
        static_cast<std::size_t>(std::upper_bound(z.begin(), z.end(), end) - z.begin());
    const double dz  = z[1] - z[0];
    const double top = 2 * oneMinusCos / lambda;
    if (count < leastSamples || dz * top >= 0.5)
        return std::nullopt;

    std::vector<Complex> beat(count);
    for (std::size_t i = 0; i < count; ++i)
        beat[i] = curve.mirror[i] * std::conj(curve.v[i]) -
                  std::conj(curve.normalReflection) * std::norm(curve.mirror[i]);
    const Beat whole    = BeatOf(z, beat, 0, count);
    const double length = z[count - 1] - z[0];
    const double bottom = 3 / length;
    if (bottom >= top || whole.power <= 0)
        return std::nullopt;
    const double nu = Strongest(whole, bottom, top);
    if (Magnitude2(whole, nu) < leastShare * whole.power)
        return std::nullopt;

    // The same search on the first and the last two thirds, within the whole's main lobe.
    double spread         = 0;
    const std::size_t two = count * 2 / 3;
    for (const auto& [first, last] : {std::pair{std::size_t(0), two}, {count - two, count}}) {
        const Beat part    = BeatOf(z, beat, first, last);
        const double lobe  = 1 / length;
        const double other = Strongest(part, std::max(bottom, nu - lobe), std::min(top, nu + lobe));
        spread             = std::max(spread, std::abs(other - nu));
    }
    SurfaceWave wave;
    wave.periodUm            = 1 / nu;
    wave.periodUncertaintyUm = spread / (nu * nu);
    wave.speed               = speed / SineOf(nu, lambda);
    wave.speedUncertainty =
        std::abs(speed / SineOf(nu + spread, lambda) - speed / SineOf(nu - spread, lambda)) / 2;
    wave.angleRad = std::asin(SineOf(nu, lambda));
    return wave;
}

std::optional<SurfaceWave> RayleighWaveOf(const VzCurve& curve, const Lens& lens,
                                          const Media& media, double frequencyMHz)
{
    const PlaneWaves::StackAngles angles = PlaneWaves::AnglesOf(media);
    if (!angles.rayleigh)
        return std::nullopt;
    const auto wave = EstimateSurfaceWave(curve, lens, media.front().lambdaUm, frequencyMHz);
    if (!wave)
        return std::nullopt;
    const double beatDeg = wave->angleRad * 180 / pi;
    const double off     = std::abs(beatDeg - *angles.rayleigh);
    for (const auto& critical : {angles.longitudinal, angles.shear})
        if (critical && std::abs(beatDeg - *critical) < off)
            return std::nullopt;
    return wave;
}

} // namespace Kiv::Application::Echo
