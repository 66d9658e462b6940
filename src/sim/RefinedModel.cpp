#include "sim/RefinedModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "companion/SideBySide.h"
#include "companion/SymmetricTransform.h"
#include "sim/Constants.h"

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

// kz = sqrt(k² − κ²) on the branch that decays into the medium: i·sqrt(κ² − k²) beyond k.
Complex Kz(double kappa2, double k)
{
    const double q = k * k - kappa2;
    return q >= 0 ? Complex(std::sqrt(q), 0) : Complex(0, std::sqrt(-q));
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

Complex AveragedObliquity(double kappa, double dKappa, double k)
{
    const auto g = [k](double q) {
        return Complex(std::asin(std::min(q, k) / k), -std::acosh(std::max(q, k) / k));
    };
    const double lo = std::max(0.0, kappa - dKappa / 2);
    const double hi = kappa + dKappa / 2;
    return k * (g(hi) - g(lo)) / (hi - lo);
}

Complex SourceIntegral(double kappa, double k, double apertureUm,
                       std::optional<double> halfAngleRad)
{
    const double a = apertureUm;
    if (!halfAngleRad) {
        const double x = kappa * a;
        return x < 1e-8 ? Complex(a * a / 2, 0) : Complex(a * a * BesselJ1(x) / x, 0);
    }
    const double theta = *halfAngleRad;
    const double r     = a / std::sin(theta);
    const double cosT  = std::cos(theta);
    const Complex kz   = Kz(kappa * kappa, k);
    // Largest rate of the J0 argument (κR at the apex) and of the phase (|kz|·a at the rim).
    const double rate = kappa * r + std::abs(kz) * a;
    const int panels  = static_cast<int>(std::ceil(rate * theta / twoPi)) + 1;
    const double half = theta / panels / 2;
    Complex sum(0, 0);
    for (int panel = 0; panel < panels; ++panel) {
        const double mid = (2 * panel + 1) * half;
        for (int i = 0; i < 8; ++i) {
            const double phi  = mid + (i < 4 ? -glNode[i] : glNode[i - 4]) * half;
            const double w    = glWeight[i % 4];
            const double sinP = std::sin(phi);
            const Complex e   = std::exp(Complex(0, 1) * kz * (r * (std::cos(phi) - cosT)));
            sum += (w * sinP * BesselJ0(kappa * r * sinP)) * e;
        }
    }
    return sum * (half * r * r);
}

std::optional<SimpleImageC> MakeSourceSpectrum(const Parameters& p, const BuildHooks& hooks)
{
    const PaddedGrid g = GridOf(p);
    const int n        = g.n;
    const double k     = twoPi / p.Get(Input::Lambda1);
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
                    table->Set(j, SourceIntegral(table->Kappa(j), k, a, theta));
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
            const Complex s    = table ? table->At(kappa) : SourceIntegral(kappa, k, a, theta);
            spectrum(my, mx)   = spectrum(mx, my) =
                initialAmplitude * twoPi * AveragedObliquity(kappa, dk, k) * s;
        }
    return spectrum;
}

BandLimit::BandLimit(const PaddedGrid& g, double lambdaUm, double zUm)
{
    const double s = 2 * g.Df() * zUm;
    s2             = s * s;
    invLambda2     = 1 / (lambdaUm * lambdaUm);
}

SimpleImageC Transfer(const PaddedGrid& g, double lambdaUm, double zUm, double attenuationPerUm)
{
    const int n     = g.n;
    const double k  = twoPi / lambdaUm;
    const double dk = twoPi * g.Df();
    SimpleImageC h(n, n);
    for (int my = 0; my < n; ++my)
        for (int mx = my; mx < n; ++mx) {
            const Complex kz = Kz(dk * dk * (double(mx) * mx + double(my) * my), k);
            Complex t;
            if (kz.imag() > 0) {
                t = std::exp(-kz.imag() * zUm);
            } else {
                // Evanescent components decay on their own and take no path damping.
                const double damp = attenuationPerUm > 0 && kz.real() > 0
                                        ? std::exp(-attenuationPerUm * zUm * k / kz.real())
                                        : 1.0;
                t = damp * Complex(std::cos(kz.real() * zUm), std::sin(kz.real() * zUm));
            }
            h(my, mx) = h(mx, my) = t;
        }
    return h;
}

void Propagate(SimpleImageC& spectrum, const PaddedGrid& g, double lambdaUm, double zUm,
               double attenuationPerUm)
{
    const BandLimit band = BandLimit(g, lambdaUm, zUm);
    const SimpleImageC h = Transfer(g, lambdaUm, zUm, attenuationPerUm);
    const double df      = g.Df();
    for (int my = 0; my < g.n; ++my)
        for (int mx = 0; mx < g.n; ++mx) {
            const double fx = mx * df, fy = my * df;
            spectrum(my, mx) =
                band.Passes(fx * fx, fy * fy) ? spectrum(my, mx) * h(my, mx) : Complex(0, 0);
        }
}

namespace {

// cos θ1, cos θ2 and the impedances of a boundary for one κ.
struct Incidence
{
    Complex cos1, cos2;
    double z1, z2;
    Complex Denominator() const { return z2 * cos1 + z1 * cos2; }
};

Incidence IncidenceAt(double kappa, const Layer& from, const Layer& to)
{
    const double k1 = twoPi / from.lambdaUm, k2 = twoPi / to.lambdaUm;
    return {Kz(kappa * kappa, k1) / k1, Kz(kappa * kappa, k2) / k2, from.impedance, to.impedance};
}

} // namespace

Complex TransmissionCoefficient(double kappa, const Layer& from, const Layer& to)
{
    const Incidence in = IncidenceAt(kappa, from, to);
    const Complex d    = in.Denominator();
    // Grazing in both media at once (equal wavelengths, κ = k): no component to carry.
    if (d == Complex(0, 0))
        return 0;
    return 2 * std::sqrt(in.z1 * in.z2) * in.cos1 / d;
}

Complex ReflectionCoefficient(double kappa, const Layer& from, const Layer& to)
{
    const Incidence in = IncidenceAt(kappa, from, to);
    const Complex d    = in.Denominator();
    if (d == Complex(0, 0))
        return 1;
    return (in.z2 * in.cos1 - in.z1 * in.cos2) / d;
}

void TransmitPlaneWaves(SimpleImageC& spectrum, const PaddedGrid& g, const Layer& from,
                        const Layer& to)
{
    const double dk = twoPi * g.Df();
    for (int my = 0; my < g.n; ++my)
        for (int mx = my; mx < g.n; ++mx) {
            const Complex t = TransmissionCoefficient(
                dk * std::sqrt(double(mx) * mx + double(my) * my), from, to);
            spectrum(my, mx) *= t;
            if (mx != my)
                spectrum(mx, my) *= t;
        }
}

Complex OnAxis(const SimpleImageC& spectrum, const PaddedGrid& g)
{
    Complex sum(0, 0);
    for (int my = 0; my < g.n; ++my)
        for (int mx = 0; mx < g.n; ++mx)
            sum += (my == 0 ? 1.0 : 2.0) * (mx == 0 ? 1.0 : 2.0) * spectrum(my, mx);
    return sum * (g.Df() * g.Df());
}

// The per-sample weights of the backward cosine transform: (−1)^m·df along one axis (the
// other axis carries its own (−1)^m), and the squared frequency of each index. The signs cost
// nothing here and only move the transform's work grid by half its size (its output is then
// the padded field's upper left quadrant), but they keep the transform clear of much slow
// subnormal arithmetic: at depths where the evanescent tail of a spectrum is subnormal (1.5 to
// 3 mm at N = 1024) the window took 5% longer without them.
struct Weights
{
    std::vector<double> fx2, weight;
    Weights(const PaddedGrid& g) : fx2(g.n), weight(g.n)
    {
        const double df = g.Df();
        for (int m = 0; m < g.n; ++m) {
            fx2[m]    = (m * df) * (m * df);
            weight[m] = (m % 2 == 0 ? 1.0 : -1.0) * df * df;
        }
    }
};

namespace {

// The run of a row that the band limit zeroes: it passes mx < end (propagating) and
// mx ≥ evanescent, each a run, as its conditions grow with mx.
struct Stopband
{
    int end, evanescent;
};

Stopband StopbandOf(const Weights& w, const BandLimit* band, int my)
{
    const int n = static_cast<int>(w.fx2.size());
    if (!band)
        return {n, n};
    // Both conditions hold on a run from mx = 0 (each side only grows with mx, rounding
    // included), so their ends are found by bisection.
    const double fy2     = w.fx2[my];
    const auto firstFail = [&](auto&& holds) {
        return static_cast<int>(std::partition_point(w.fx2.begin(), w.fx2.end(), holds) -
                                w.fx2.begin());
    };
    const int end = firstFail(
        [&](double fx2) { return band->Passes(fx2, fy2) && fx2 + fy2 < band->invLambda2; });
    const int evanescent =
        std::max(end, firstFail([&](double fx2) { return fx2 + fy2 < band->invLambda2; }));
    return {end, evanescent};
}

// a ← a·b over n samples; products written out: std::complex's go through the slow
// inf/NaN-checking path.
void MultiplyRow(Complex* a, const Complex* b, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k)
        a[k] = Complex(a[k].real() * b[k].real() - a[k].imag() * b[k].imag(),
                       a[k].real() * b[k].imag() + a[k].imag() * b[k].real());
}

// Row my of the signed, weighted spectrum the backward cosine transform turns into the padded
// field's quadrant of indices 0 … N − 1 (times the transfer function t when given); zero
// beyond the band limit.
void WeighRow(const Complex* s, const Complex* t, const Weights& w, double rowSign, Stopband stop,
              int n, Complex* out)
{
    std::fill(out + stop.end, out + stop.evanescent, Complex(0, 0));
    const double* weight = w.weight.data();
    const auto weigh     = [&](int from, int to) {
        if (!t) {
            for (int mx = from; mx < to; ++mx) {
                const double f = rowSign * weight[mx];
                out[mx]        = Complex(s[mx].real() * f, s[mx].imag() * f);
            }
            return;
        }
        for (int mx = from; mx < to; ++mx) {
            const double f  = rowSign * weight[mx];
            const double re = s[mx].real() * t[mx].real() - s[mx].imag() * t[mx].imag();
            const double im = s[mx].real() * t[mx].imag() + s[mx].imag() * t[mx].real();
            out[mx]         = Complex(re * f, im * f);
        }
    };
    weigh(0, stop.end);
    weigh(stop.evanescent, n);
}

using Kiv::SignalProcess::SymmetricTransform;
constexpr auto signs = SymmetricTransform::Signs::Alternating;

} // namespace

void MultiplyInto(SimpleImageC& g, const SimpleImageC& h)
{
    MultiplyRow(g.Data(), h.Data(), g.Length());
}

WindowMaker::WindowMaker(const PaddedGrid& g, int threads)
    : g_(g), threads_(threads), weights_(std::make_unique<Weights>(g)), rows_(std::size_t(4) * g.n),
      u_(g.n, g.n), transform_(g.n)
{
    if (threads >= 2)
        helper_ = std::make_unique<Kiv::Common::SideBySide>();
}

WindowMaker::~WindowMaker() = default;

void WindowMaker::Make(const SimpleImageC& spectrum, const SimpleImageC* transfer,
                       const BandLimit* band, SimpleImageC& out)
{
    Run(spectrum, transfer, band, out);
}

void WindowMaker::MakeWeighed(SimpleImageC& weighed, const BandLimit* band, SimpleImageC& out)
{
    RunWeighed(weighed, nullptr, band, out);
}

void WindowMaker::MakeWeighedCarried(SimpleImageC& weighed, const SimpleImageC& step,
                                     const BandLimit* band, SimpleImageC& out)
{
    RunWeighed(weighed, &step, band, out);
}

void WeighForWindow(SimpleImageC& spectrum, const PaddedGrid& g)
{
    const Weights w(g);
    for (int my = 0; my < g.n; ++my) {
        const double rowSign = my % 2 == 0 ? 1.0 : -1.0;
        Complex* row         = &spectrum(my, 0);
        for (int mx = 0; mx < g.n; ++mx) {
            const double f = rowSign * w.weight[mx];
            row[mx]        = Complex(row[mx].real() * f, row[mx].imag() * f);
        }
    }
}

void WindowMaker::Run(const SimpleImageC& spectrum, const SimpleImageC* transfer,
                      const BandLimit* band, SimpleImageC& out)
{
    const int n      = g_.n;
    const Weights& w = *weights_;
    // Each row is weighed in scratch as the twiddle pass asks for it: one pass over the spectrum
    // and the transfer function, not one a step.
    const auto weighRow = [&](int my, int slot) {
        Complex* dest = rows_.data() + std::size_t(slot) * n;
        WeighRow(&spectrum(my, 0), transfer ? &(*transfer)(my, 0) : nullptr, w,
                 my % 2 == 0 ? 1.0 : -1.0, StopbandOf(w, band, my), n, dest);
        return static_cast<const Complex*>(dest);
    };
    transform_.Synthesize(weighRow, u_, threads_, helper_.get());
    Gather(out);
}

void WindowMaker::RunWeighed(SimpleImageC& weighed, const SimpleImageC* step, const BandLimit* band,
                             SimpleImageC& out)
{
    const int n      = g_.n;
    const Weights& w = *weights_;
    // A row is carried on where the twiddle pass asks for it, and handed over as it is unless
    // the band limit cuts some of it: one pass over the spectrum, no copy.
    const auto weighedRow = [&](int my, int slot) -> const Complex* {
        Complex* row = &weighed(my, 0);
        if (step)
            MultiplyRow(row, &(*step)(my, 0), std::size_t(n));
        const Stopband stop = StopbandOf(w, band, my);
        if (stop.end == stop.evanescent)
            return row;
        Complex* dest = rows_.data() + std::size_t(slot) * n;
        std::copy(row, row + stop.end, dest);
        std::fill(dest + stop.end, dest + stop.evanescent, Complex(0, 0));
        std::copy(row + stop.evanescent, row + n, dest + stop.evanescent);
        return dest;
    };
    transform_.Synthesize(weighedRow, u_, threads_, helper_.get());
    Gather(out);
}

void WindowMaker::Gather(SimpleImageC& out)
{
    const int n = g_.n;
    if (helper_)
        helper_->RunBoth([&](int part) {
            transform_.GatherWindow(u_, out, part * n / 2, (part + 1) * n / 2, signs);
        });
    else
        transform_.GatherWindow(u_, out, 0, n, signs);
}

SimpleImageC Window(const SimpleImageC& spectrum, const PaddedGrid& g, int threads,
                    const SimpleImageC* transfer, const BandLimit* band)
{
    SimpleImageC window(g.n, g.n);
    WindowMaker(g, threads).Make(spectrum, transfer, band, window);
    return window;
}

SimpleImageC PaddedField(const SimpleImageC& spectrum, const PaddedGrid& g)
{
    const int n = g.n;
    const Weights w(g);
    std::vector<Complex> rows(std::size_t(2) * n);
    const auto weighRow = [&](int my, int slot) {
        Complex* dest = rows.data() + std::size_t(slot) * n;
        WeighRow(&spectrum(my, 0), nullptr, w, my % 2 == 0 ? 1.0 : -1.0, StopbandOf(w, nullptr, my),
                 n, dest);
        return static_cast<const Complex*>(dest);
    };
    const SymmetricTransform transform(n);
    SimpleImageC work(n, n), padded(2 * n, 2 * n);
    transform.Synthesize(weighRow, work, 1);
    transform.Mirror(work, padded, signs);
    return padded;
}

SimpleImageC SpectrumOfPadded(const SimpleImageC& padded, const PaddedGrid& g)
{
    return SymmetricTransform(g.n).Analyse(padded, g.PitchUm() * g.PitchUm(), g.n, 1);
}

SimpleImageC CropWindow(const SimpleImageC& padded)
{
    const int n = padded.Width() / 2;
    SimpleImageC window(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            window(y, x) = padded(y + n / 2, x + n / 2);
    return window;
}

} // namespace Kiv::Application::Refined
