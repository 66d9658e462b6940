#include "oracle/RayleighIntegral.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "oracle/GaussLegendre16.h"

namespace Kiv::Application::Oracle {

using Kiv::Image::Complex;

namespace {

constexpr double pi = 3.141592653589793;

// ∫ f over [from, to] in `panels` equal panels.
template <class F> Complex Integrate(F&& f, double from, double to, int panels)
{
    const GaussLegendre16& rule = GaussLegendre16::Rule();
    const double half           = (to - from) / panels / 2;
    Complex sum(0, 0);
    for (int panel = 0; panel < panels; ++panel) {
        const double mid = from + (2 * panel + 1) * half;
        for (int i = 0; i < GaussLegendre16::order; ++i)
            sum += rule.weight[i] * f(mid + rule.node[i] * half);
    }
    return sum * half;
}

// Panels enough for a span along which the distance d changes by at most `change` µm: each
// holds at most panelPhase radians of k·d, and d changes across it by less than half its least
// value, so that 1/d is smooth there too.
int Panels(double change, double k, double leastDistance, double panelPhase)
{
    return static_cast<int>(
               std::ceil(std::max(k * change / panelPhase, 2 * change / leastDistance))) +
           1;
}

} // namespace

Complex RayleighField(double rhoUm, double zUm, double lambdaUm, double radiusUm,
                      std::optional<double> halfAngleRad, double panelPhase)
{
    const double k = 2 * pi / lambdaUm, a = radiusUm;
    // A surface point at polar parameter u: its distance from the axis, its depth behind the rim
    // plane and its area per du·dψ. For the disc u is the radius; for the bowl of radius of
    // curvature R, the polar angle from its apex, along which d changes by at most R per radian.
    struct Point
    {
        double rho, behind, area;
    };
    const double r     = halfAngleRad ? a / std::sin(*halfAngleRad) : 0;
    const auto surface = [&](double u) -> Point {
        if (!halfAngleRad)
            return {u, 0, u};
        return {r * std::sin(u), r * (std::cos(u) - std::cos(*halfAngleRad)), r * r * std::sin(u)};
    };
    const double uMax = halfAngleRad ? *halfAngleRad : a;
    // Every surface point lies at least z away; along the azimuth d changes at a rate of at most
    // min(ρ, a).
    const int uPanels   = Panels(halfAngleRad ? r * uMax : a, k, zUm, panelPhase);
    const int psiPanels = Panels(pi * std::min(rhoUm, a), k, zUm, panelPhase);
    const auto ring     = [&](double u) {
        const Point s      = surface(u);
        const double depth = zUm + s.behind;
        const auto element = [&](double psi) {
            const double d = std::sqrt(depth * depth + rhoUm * rhoUm + s.rho * s.rho -
                                           2 * rhoUm * s.rho * std::cos(psi));
            return std::polar(1.0 / d, k * d);
        };
        // The integrand is even in ψ: twice the half turn.
        return 2 * s.area * Integrate(element, 0, pi, psiPanels);
    };
    return Complex(0, -k * 100 / (2 * pi)) * Integrate(ring, 0, uMax, uPanels);
}

} // namespace Kiv::Application::Oracle
