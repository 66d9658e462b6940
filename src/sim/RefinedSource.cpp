#include <algorithm>
#include <cmath>
#include <vector>

#include "companion/SideBySide.h"
#include "sim/Constants.h"
#include "sim/IntegrationVectorMath.h"
#include "sim/RefinedModel.h"

namespace Kiv::Application::Refined {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

namespace {

// 8-point Gauss–Legendre on [−1, 1]: exact to degree 15; a panel over which the integrand's
// phase turns by at most 2π is integrated to a few 1e-9.
constexpr double glNode[4]   = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                0.9602898564975363};
constexpr double glWeight[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                0.1012285362903763};

// Σ w·sin φ·J0(κR·sin φ)·e^{i·kz·R·(cos φ − cos θ)} over the nodes φ of the bowl's integral. The
// sines, cosines and exponentials go through the vector math library a run at a time, and J0 is
// BesselJ0 with both of its forms computed and one taken, so that the final loop vectorises.
Complex SumBowlNodes(const double* phi, const double* weight, int count, double kappaR, Complex kz,
                     double r, double cosT)
{
    thread_local std::vector<double> buffer;
    buffer.resize(std::size_t(count) * 9);
    double* s     = buffer.data();
    double* c     = s + count;
    double* shift = c + count; // |x| − π/4 of the J0 argument x, for its large form
    double* sx    = shift + count;
    double* cx    = sx + count;
    double* phase = cx + count;
    double* sp    = phase + count;
    double* cp    = sp + count;
    double* decay = cp + count;
    SinCosArray(phi, s, c, count);
    const double kzRe = kz.real(), kzIm = kz.imag();
    for (int j = 0; j < count; ++j) {
        const double arg = r * (c[j] - cosT);
        shift[j]         = std::abs(kappaR * s[j]) - 0.785398164;
        phase[j]         = kzRe * arg;
        decay[j]         = -kzIm * arg;
    }
    SinCosArray(shift, sx, cx, count);
    SinCosArray(phase, sp, cp, count);
    if (kzIm != 0)
        ExpArray(decay, decay, count);
    else
        std::fill(decay, decay + count, 1.0);
    double sumRe = 0, sumIm = 0;
#pragma omp simd reduction(+ : sumRe, sumIm)
    for (int j = 0; j < count; ++j) {
        const double x  = kappaR * s[j];
        const double ax = std::abs(x);
        const double y  = x * x;
        const double a0 =
            57568490574.0 +
            y * (-13362590354.0 +
                 y * (651619640.7 + y * (-11214424.18 + y * (77392.33017 + y * (-184.9052456)))));
        const double b0 =
            57568490411.0 +
            y * (1029532985.0 + y * (9494680.718 + y * (59272.64853 + y * (267.8532712 + y))));
        const double far = ax < 8.0 ? 8.0 : ax;
        const double z   = 8.0 / far;
        const double zz  = z * z;
        const double a1 =
            1.0 + zz * (-0.1098628627e-2 +
                        zz * (0.2734510407e-4 + zz * (-0.2073370639e-5 + zz * 0.2093887211e-6)));
        const double b1 =
            -0.1562499995e-1 +
            zz * (0.1430488765e-3 +
                  zz * (-0.6911147651e-5 + zz * (0.7621095161e-6 - zz * 0.934935152e-7)));
        const double large = std::sqrt(0.636619772 / far) * (cx[j] * a1 - z * sx[j] * b1);
        const double j0    = ax < 8.0 ? a0 / b0 : large;
        const double scale = weight[j] * s[j] * j0 * decay[j];
        sumRe += scale * cp[j];
        sumIm += scale * sp[j];
    }
    return {sumRe, sumIm};
}

// The bowl's (or disc's) integral tabulated at κ = j·step, with one more entry on each side
// than the interpolation needs.
class SourceTable
{
  public:
    SourceTable(double step, double kappaMax) : step_(step)
    {
        values_.resize(static_cast<std::size_t>(std::ceil(kappaMax / step)) + 4);
    }
    std::size_t Size() const { return values_.size(); }
    double Kappa(std::size_t j) const { return static_cast<double>(j) * step_; }
    void Set(std::size_t j, Complex v) { values_[j] = v; }

    // Cubic through the four entries around κ; the integral is even in κ, so entry −1 is
    // entry 1.
    Complex At(double kappa) const
    {
        const double t    = kappa / step_;
        const auto j      = static_cast<std::size_t>(t);
        const double u    = t - static_cast<double>(j);
        const Complex ym1 = j == 0 ? values_[1] : values_[j - 1];
        const Complex y0 = values_[j], y1 = values_[j + 1], y2 = values_[j + 2];
        const double wm1 = -u * (u - 1) * (u - 2) / 6;
        const double w0  = (u + 1) * (u - 1) * (u - 2) / 2;
        const double w1  = -(u + 1) * u * (u - 2) / 2;
        const double w2  = (u + 1) * u * (u - 1) / 6;
        return wm1 * ym1 + w0 * y0 + w1 * y1 + w2 * y2;
    }

  private:
    double step_;
    std::vector<Complex> values_;
};

} // namespace

PaddedGrid GridOf(const Parameters& p)
{
    return {p.N(), p.Get(Input::FullWidth)};
}

// Rational and asymptotic approximations of the usual numerical tables (absolute error below
// 1e-8), about twenty times faster than the standard library's series.
double BesselJ0(double x)
{
    const double ax = std::abs(x);
    if (ax < 8.0) {
        const double y = x * x;
        const double a =
            57568490574.0 +
            y * (-13362590354.0 +
                 y * (651619640.7 + y * (-11214424.18 + y * (77392.33017 + y * (-184.9052456)))));
        const double b =
            57568490411.0 +
            y * (1029532985.0 + y * (9494680.718 + y * (59272.64853 + y * (267.8532712 + y))));
        return a / b;
    }
    const double z  = 8.0 / ax;
    const double y  = z * z;
    const double xx = ax - 0.785398164;
    const double a =
        1.0 + y * (-0.1098628627e-2 +
                   y * (0.2734510407e-4 + y * (-0.2073370639e-5 + y * 0.2093887211e-6)));
    const double b =
        -0.1562499995e-1 +
        y * (0.1430488765e-3 + y * (-0.6911147651e-5 + y * (0.7621095161e-6 - y * 0.934935152e-7)));
    return std::sqrt(0.636619772 / ax) * (std::cos(xx) * a - z * std::sin(xx) * b);
}

double BesselJ1(double x)
{
    const double ax = std::abs(x);
    if (ax < 8.0) {
        const double y = x * x;
        const double a =
            x *
            (72362614232.0 +
             y * (-7895059235.0 +
                  y * (242396853.1 + y * (-2972611.439 + y * (15704.48260 + y * (-30.16036606))))));
        const double b =
            144725228442.0 +
            y * (2300535178.0 + y * (18583304.74 + y * (99447.43394 + y * (376.9991397 + y))));
        return a / b;
    }
    const double z  = 8.0 / ax;
    const double y  = z * z;
    const double xx = ax - 2.356194491;
    const double a =
        1.0 +
        y * (0.183105e-2 + y * (-0.3516396496e-4 + y * (0.2457520174e-5 + y * (-0.240337019e-6))));
    const double b =
        0.04687499995 +
        y * (-0.2002690873e-3 + y * (0.8449199096e-5 + y * (-0.88228987e-6 + y * 0.105787412e-6)));
    const double j1 = std::sqrt(0.636619772 / ax) * (std::cos(xx) * a - z * std::sin(xx) * b);
    return x < 0 ? -j1 : j1;
}

Complex AveragedObliquity(double kappa, double dKappa, double k, double attenuationPerUm)
{
    if (attenuationPerUm > 0) {
        // kc/kz is the derivative of asin(κ/kc), which with kc = k + i·a has no singularity
        // and no branch cut on the real κ axis.
        const Complex kc(k, attenuationPerUm);
        const double lo = std::max(0.0, kappa - dKappa / 2);
        const double hi = kappa + dKappa / 2;
        return kc * (std::asin(hi / kc) - std::asin(lo / kc)) / (hi - lo);
    }
    const auto g = [k](double q) {
        return Complex(std::asin(std::min(q, k) / k), -std::acosh(std::max(q, k) / k));
    };
    const double lo = std::max(0.0, kappa - dKappa / 2);
    const double hi = kappa + dKappa / 2;
    return k * (g(hi) - g(lo)) / (hi - lo);
}

Complex SourceIntegral(double kappa, double k, double apertureUm,
                       std::optional<double> halfAngleRad, double attenuationPerUm)
{
    const double a = apertureUm;
    if (!halfAngleRad) {
        const double x = kappa * a;
        return x < 1e-8 ? Complex(a * a / 2, 0) : Complex(a * a * BesselJ1(x) / x, 0);
    }
    const double theta = *halfAngleRad;
    const double r     = a / std::sin(theta);
    const double cosT  = std::cos(theta);
    const Complex kz   = Kz(kappa * kappa, k, attenuationPerUm);
    // Largest rate of the J0 argument (κR at the apex) and of the phase (|kz|·a at the rim).
    const double rate = kappa * r + std::abs(kz) * a;
    const int panels  = static_cast<int>(std::ceil(rate * theta / twoPi)) + 1;
    const double half = theta / panels / 2;
    // The nodes of every panel in one run, so that the sum vectorises.
    thread_local std::vector<double> phi, weight;
    phi.resize(std::size_t(panels) * 8);
    weight.resize(phi.size());
    for (int panel = 0; panel < panels; ++panel) {
        const double mid = (2 * panel + 1) * half;
        for (int i = 0; i < 8; ++i) {
            phi[std::size_t(panel) * 8 + i]    = mid + (i < 4 ? -glNode[i] : glNode[i - 4]) * half;
            weight[std::size_t(panel) * 8 + i] = glWeight[i % 4];
        }
    }
    const Complex sum = SumBowlNodes(phi.data(), weight.data(), static_cast<int>(phi.size()),
                                     kappa * r, kz, r, cosT);
    return sum * (half * r * r);
}

std::optional<SimpleImageC> MakeSourceSpectrum(const Parameters& p, const BuildHooks& hooks)
{
    const PaddedGrid g = GridOf(p);
    const int n        = g.n;
    // The bowl radiates into the first medium, through the part of it inside the bowl.
    const Layer medium = MediaOf(p).front();
    const double k     = twoPi / medium.lambdaUm;
    const double loss  = p.Get(Flag::Attenuation) ? p.AttenuationPerUm(medium.alpha) : 0;
    const double a     = p.Get(Input::D) / 2;
    const double dk    = twoPi * g.Df();
    std::optional<double> theta;
    if (p.Get(Flag::HalfAngle))
        theta = pi * p.Get(Input::HalfAngle) / 180;

    // The bowl's integral costs a quadrature of up to a few thousand nodes: it is tabulated at
    // dκ/8, sixteen or more entries per oscillation (the rim-plane field lies within the
    // aperture, a < W/2), and filled on two threads. The disc's closed form is taken directly.
    std::optional<SourceTable> table;
    if (theta) {
        table.emplace(dk / 8, dk * (n - 1) * std::sqrt(2.0));
        const std::size_t size = table->Size();
        const auto stopSeen    = [&hooks] { return hooks.stopRequested && hooks.stopRequested(); };
        Kiv::Common::SideBySide helper;
        for (int step = 0; step < sourceSteps; ++step) {
            const std::size_t first = size * step / sourceSteps;
            const std::size_t last  = size * (step + 1) / sourceSteps;
            helper.RunBoth([&](int part) {
                for (std::size_t j = first + part; j < last && !stopSeen(); j += 2)
                    table->Set(j, SourceIntegral(table->Kappa(j), k, a, theta, loss));
            });
            if (stopSeen())
                return std::nullopt;
            if (hooks.progress && hooks.progress(step + 1, sourceSteps))
                return std::nullopt;
        }
    }

    SimpleImageC spectrum(n, n);
    for (int my = 0; my < n; ++my)
        for (int mx = my; mx < n; ++mx) {
            const double kappa = dk * std::sqrt(double(mx) * mx + double(my) * my);
            const Complex s  = table ? table->At(kappa) : SourceIntegral(kappa, k, a, theta, loss);
            spectrum(my, mx) = spectrum(mx, my) =
                initialAmplitude * twoPi * AveragedObliquity(kappa, dk, k, loss) * s;
        }
    return spectrum;
}

} // namespace Kiv::Application::Refined
