#include "sim/Reflectance.h"

#include <cmath>

#include "companion/KivException.h"
#include "sim/Constants.h"

namespace Kiv::Application::PlaneWaves {

Reflectance ReflectanceOf(const LayeredStack& stack, double stepDeg, double maxDeg)
{
    const long long step = std::llround(stepDeg * 1000), last = std::llround(maxDeg * 1000);
    if (!(step > 0) || !(last >= 0) || last >= 90000)
        throw Kiv::Common::KivException(
            "0:The angles run from 0 by a positive step up to a maximum below 90 degrees.");
    Reflectance r;
    const double k = stack.Media().front().kL.real();
    for (long long milli = 0; milli <= last; milli += step) {
        const double angle  = static_cast<double>(milli) / 1000;
        const StackWaves w  = stack.Solve(k * std::sin(angle * pi / 180));
        const EnergySplit e = stack.Energy(w);
        r.angleDeg.push_back(angle);
        r.magnitude.push_back(std::abs(w.Reflection()));
        r.phase.push_back(std::arg(w.Reflection()));
        r.energyReflected.push_back(e.reflected);
        r.energyLongitudinal.push_back(e.longitudinal);
        r.energyShear.push_back(e.shear);
    }
    return r;
}

double RayleighRatio(double shearOverLongitudinal)
{
    const double r2 = shearOverLongitudinal * shearOverLongitudinal;
    const auto f    = [r2](double x) {
        return (2 - x) * (2 - x) - 4 * std::sqrt(1 - x * r2) * std::sqrt(1 - x);
    };
    // f is −2·(1 − (cS/cL)²)·ξ just above its trivial root ξ = 0 and 1 at ξ = 1; the one root
    // between is the Rayleigh wave's, and bisection keeps the change of sign.
    double lo = 1e-6, hi = 1;
    for (int i = 0; i < 100; ++i) {
        const double mid                        = (lo + hi) / 2;
        ((f(lo) > 0) == (f(mid) > 0) ? lo : hi) = mid;
    }
    return std::sqrt((lo + hi) / 2);
}

StackAngles AnglesOf(const Media& media)
{
    StackAngles angles;
    for (std::size_t i = 1; i < media.size(); ++i) {
        const Layer& solid = media[i];
        if (!solid.IsSolid())
            continue;
        // sin θ = c0/c = λ0/λ: the frequency is common to both.
        const auto critical = [&](double lambdaUm) -> std::optional<double> {
            const double sine = media.front().lambdaUm / lambdaUm;
            return sine < 1 ? std::optional(std::asin(sine) * 180 / pi) : std::nullopt;
        };
        angles.longitudinal = critical(solid.lambdaUm);
        angles.shear        = critical(solid.lambdaShearUm);
        angles.rayleigh =
            critical(solid.lambdaShearUm * RayleighRatio(solid.lambdaShearUm / solid.lambdaUm));
        break;
    }
    return angles;
}

} // namespace Kiv::Application::PlaneWaves
