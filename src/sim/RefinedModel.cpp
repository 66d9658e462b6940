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

Complex Kz(double kappa2, double k, double attenuationPerUm)
{
    if (attenuationPerUm > 0) {
        // The principal root of (k + i·a)² − κ², whose imaginary part 2·a·k is positive, has
        // both parts positive: the wave travels down and decays.
        const Complex kc(k, attenuationPerUm);
        return std::sqrt(kc * kc - kappa2);
    }
    const double q = k * k - kappa2;
    return q >= 0 ? Complex(std::sqrt(q), 0) : Complex(0, std::sqrt(-q));
}

BandLimit::BandLimit(const PaddedGrid& g, double lambdaUm, double zUm)
    : BandLimit(g, {}, lambdaUm, zUm)
{}

BandLimit::BandLimit(const PaddedGrid& g, std::vector<Leg> above, double lambdaUm, double zUm)
    : invLambda2(1 / (lambdaUm * lambdaUm)), twoDf(2 * g.Df()), legs(std::move(above))
{
    legs.push_back({zUm, invLambda2});
}

bool BandLimit::Passes(double fx2, double fy2) const
{
    const double f2 = fx2 + fy2;
    if (f2 >= invLambda2)
        return true;
    double slope = 0;
    for (const Leg& leg : legs)
        if (f2 < leg.invLambda2)
            slope += leg.zUm / std::sqrt(leg.invLambda2 - f2);
    const double reach = slope * twoDf;
    return (fx2 > fy2 ? fx2 : fy2) * (reach * reach) <= 1;
}

SimpleImageC Transfer(const PaddedGrid& g, double lambdaUm, double zUm, double attenuationPerUm)
{
    const int n     = g.n;
    const double k  = twoPi / lambdaUm;
    const double dk = twoPi * g.Df();
    SimpleImageC h(n, n);
    for (int my = 0; my < n; ++my)
        for (int mx = my; mx < n; ++mx) {
            const Complex kz =
                Kz(dk * dk * (double(mx) * mx + double(my) * my), k, attenuationPerUm);
            // e^{i·kz·z}: the phase of the propagating part, the decay of the rest.
            const double decay = std::exp(-kz.imag() * zUm);
            const Complex t(decay * std::cos(kz.real() * zUm), decay * std::sin(kz.real() * zUm));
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
    // Grazing in both media at once (equal wavelengths, κ = k): cos θ1 = cos θ2 all along the
    // way there, so the coefficient is its limit, that of normal incidence; between identical
    // media 1, as a boundary that is not there.
    if (d == Complex(0, 0))
        return 2 * std::sqrt(in.z1 * in.z2) / (in.z1 + in.z2);
    return 2 * std::sqrt(in.z1 * in.z2) * in.cos1 / d;
}

Complex ReflectionCoefficient(double kappa, const Layer& from, const Layer& to)
{
    const Incidence in = IncidenceAt(kappa, from, to);
    const Complex d    = in.Denominator();
    if (d == Complex(0, 0))
        return (in.z2 - in.z1) / (in.z2 + in.z1);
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
// The field on the axis is the sum of the spectrum over every (±mx, ±my): each weighed sample
// counts (1 or 2 per axis)·(−1)^m along each axis, the sign undoing the weight's.
struct Weights
{
    std::vector<double> fx2, weight, axis;
    Weights(const PaddedGrid& g) : fx2(g.n), weight(g.n), axis(g.n)
    {
        const double df = g.Df();
        for (int m = 0; m < g.n; ++m) {
            const double sign = m % 2 == 0 ? 1.0 : -1.0;
            fx2[m]            = (m * df) * (m * df);
            weight[m]         = sign * df * df;
            axis[m]           = sign * (m == 0 ? 1.0 : 2.0);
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
    // the band limit cuts some of it: one pass over the spectrum, no copy. The field on the axis
    // is summed on the way, on each thread for the rows it is given.
    axisParts_[0] = axisParts_[1] = Complex(0, 0);
    const auto weighedRow         = [&](int my, int slot) -> const Complex* {
        Complex* row = &weighed(my, 0);
        if (step)
            MultiplyRow(row, &(*step)(my, 0), std::size_t(n));
        const Stopband stop = StopbandOf(w, band, my);
        double re = 0, im = 0;
        const auto sumRun = [&](int from, int to) {
            for (int mx = from; mx < to; ++mx) {
                re += w.axis[mx] * row[mx].real();
                im += w.axis[mx] * row[mx].imag();
            }
        };
        sumRun(0, stop.end);
        sumRun(stop.evanescent, n);
        axisParts_[slot / 2] += w.axis[my] * Complex(re, im);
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

Complex WindowMaker::LastAxis() const
{
    return axisParts_[0] + axisParts_[1];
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
