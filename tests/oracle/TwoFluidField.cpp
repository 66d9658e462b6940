#include "oracle/TwoFluidField.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "oracle/GaussLegendre16.h"

namespace Kiv::Application::Oracle {

using Kiv::Image::Complex;

namespace {

constexpr double pi = 3.141592653589793;

// Calls f(u, w) at the nodes of [from, to] in `panels` equal panels, w the node's weight.
void Nodes(double from, double to, int panels, const std::function<void(double, double)>& f)
{
    const GaussLegendre16& rule = GaussLegendre16::Rule();
    const double half           = (to - from) / panels / 2;
    for (int panel = 0; panel < panels; ++panel) {
        const double mid = from + (2 * panel + 1) * half;
        for (int i = 0; i < GaussLegendre16::order; ++i)
            f(mid + rule.node[i] * half, rule.weight[i] * half);
    }
}

// kz = sqrt(k² − κ²), i·sqrt(κ² − k²) beyond k.
Complex Kz(double kappa, double k)
{
    const double d = (k - kappa) * (k + kappa);
    return d >= 0 ? Complex(std::sqrt(d), 0) : Complex(0, std::sqrt(-d));
}

double J0(double x)
{
    return std::cyl_bessel_j(0.0, x);
}

// The bowl's spectrum in its rim plane (see the header).
Complex BowlSpectrum(double kappa, double k, double a, double theta, double panelScale)
{
    const double r   = a / std::sin(theta);
    const Complex kz = Kz(kappa, k);
    const int panels = static_cast<int>(
        std::ceil(panelScale * ((k * r * (1 - std::cos(theta)) + kappa * a) / (2 * pi) + 2)));
    Complex sum(0, 0);
    Nodes(0, theta, panels, [&](double phi, double w) {
        sum += w * std::sin(phi) * J0(kappa * r * std::sin(phi)) *
               std::exp(Complex(0, 1) * kz * r * (std::cos(phi) - std::cos(theta)));
    });
    return r * r * sum;
}

} // namespace

TwoFluidField::TwoFluidField(double radiusUm, std::optional<double> halfAngleRad, Fluid upper,
                             Fluid lower, double boundaryUm, double zUm, double maxRhoUm,
                             double panelScale)
{
    const double a  = radiusUm;
    const double k1 = 2 * pi / upper.lambdaUm, k2 = 2 * pi / lower.lambdaUm;
    const bool below = zUm > boundaryUm;
    const double d1 = std::min(zUm, boundaryUm), d2 = below ? zUm - boundaryUm : 0;
    const double sag =
        halfAngleRad ? a / std::sin(*halfAngleRad) * (1 - std::cos(*halfAngleRad)) : 0;

    // P(κ)·κ/2π without the obliquity's 1/kz1, which each stretch divides by with its own
    // Jacobian: the two together stay finite where kz1 vanishes.
    const auto spectrum = [&](double kappa) {
        const Complex kz1 = Kz(kappa, k1);
        const Complex s =
            halfAngleRad
                ? BowlSpectrum(kappa, k1, a, *halfAngleRad, panelScale)
                : (kappa == 0
                       ? Complex(a * a / 2, 0)
                       : Complex(a * a * std::cyl_bessel_j(1.0, kappa * a) / (kappa * a), 0));
        Complex p = 100.0 * k1 * 2 * pi * s * std::exp(Complex(0, 1) * kz1 * d1);
        if (below) {
            const Complex kz2  = Kz(kappa, k2);
            const Complex cos1 = kz1 / k1, cos2 = kz2 / k2;
            const double z1 = upper.impedance, z2 = lower.impedance;
            const Complex den = z2 * cos1 + z1 * cos2;
            const Complex t = den == Complex(0, 0) ? Complex(2 * std::sqrt(z1 * z2) / (z1 + z2), 0)
                                                   : 2 * std::sqrt(z1 * z2) * cos1 / den;
            p *= t * std::exp(Complex(0, 1) * kz2 * d2);
        }
        return p * kappa / (2 * pi);
    };
    const auto add = [&](double kappa, Complex w) {
        kappa_.push_back(kappa);
        weight_.push_back(w);
    };
    // Panels for a stretch of wavenumbers across which the phases change by `phase` radians.
    const auto panels = [&](double phase) {
        return static_cast<int>(std::ceil(panelScale * (phase / (2 * pi) + 4)));
    };
    const double lo = below ? std::min(k1, k2) : k1, hi = below ? std::max(k1, k2) : k1;
    const double reach = maxRhoUm + a;
    // [0, lo]: κ = lo·sin u.
    Nodes(0, pi / 2, panels(lo * reach + k1 * (d1 + sag) + k2 * d2), [&](double u, double w) {
        const double kappa = lo * std::sin(u);
        add(kappa, spectrum(kappa) / Kz(kappa, k1) * (w * lo * std::cos(u)));
    });
    // [lo, hi]: κ = lo + (hi − lo)·sin² s: the Jacobian's sin s·cos s takes up the square
    // roots' zeros at both ends (one kz vanishes at each).
    if (hi > lo)
        Nodes(0, pi / 2, panels((hi - lo) * reach + k1 * (d1 + sag) + k2 * d2),
              [&](double s, double w) {
                  const double kappa = lo + (hi - lo) * std::sin(s) * std::sin(s);
                  const double jac   = 2 * (hi - lo) * std::sin(s) * std::cos(s);
                  add(kappa, spectrum(kappa) / Kz(kappa, k1) * (w * jac));
              });
    // [hi, ∞): κ = hi·cosh t, cut where the evanescent decay passes e^{−36}.
    const auto decay = [&](double kappa) {
        return std::imag(Kz(kappa, k1)) * d1 + std::imag(Kz(kappa, k2)) * d2;
    };
    double tEnd = 0.01;
    while (decay(hi * std::cosh(tEnd)) < 36 && tEnd < 30)
        tEnd *= 1.25;
    Nodes(0, tEnd, panels((hi * std::cosh(tEnd) - hi) * reach), [&](double t, double w) {
        const double kappa = hi * std::cosh(t);
        add(kappa, spectrum(kappa) / Kz(kappa, k1) * (w * hi * std::sinh(t)));
    });
}

Complex TwoFluidField::At(double rhoUm) const
{
    Complex sum(0, 0);
    for (std::size_t i = 0; i < kappa_.size(); ++i)
        sum += weight_[i] * J0(kappa_[i] * rhoUm);
    return sum;
}

} // namespace Kiv::Application::Oracle
