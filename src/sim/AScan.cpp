#include "sim/AScan.h"

#include <algorithm>
#include <cmath>

#include "companion/KivException.h"
#include "sim/Constants.h"

namespace Kiv::Application::Echo {

namespace {

// Where a Gaussian falls to 1e-4 of its peak, in standard deviations: sqrt(2·ln 1e4).
const double gaussianReach = std::sqrt(2 * std::log(1e4));
// The record starts this many pulse durations before the first echo could arrive: the
// Gaussian's envelope is down to 4e-6 there.
constexpr double leadDurations = 5;
// Time samples per period of the band's highest frequency, at least.
constexpr double samplesPerPeriod = 4;
// Steps between exact phases in the synthesis; each rotation drifts by about 1e-16.
constexpr int phaseAnchor = 256;
// The least height of an echo, as a share of the largest: −40 dB.
constexpr double echoShare = 0.01;

double SigmaOf(double bandwidthMHz)
{
    return bandwidthMHz / (2 * std::sqrt(2 * std::log(2.0)));
}

} // namespace

Complex Pulse::At(double fMHz) const
{
    if (givenMHz.empty()) {
        const double s = SigmaOf(bandwidthMHz), d = (fMHz - centreMHz) / s;
        return fMHz < 0 ? Complex(0, 0) : Complex(std::exp(-d * d / 2), 0);
    }
    if (fMHz < givenMHz.front() || fMHz > givenMHz.back())
        return Complex(0, 0);
    const auto above = std::upper_bound(givenMHz.begin(), givenMHz.end(), fMHz);
    if (above == givenMHz.end())
        return givenAmplitude.back();
    const std::size_t j = static_cast<std::size_t>(above - givenMHz.begin());
    const double u      = (fMHz - givenMHz[j - 1]) / (givenMHz[j] - givenMHz[j - 1]);
    return (1 - u) * givenAmplitude[j - 1] + u * givenAmplitude[j];
}

Pulse GaussianPulse(double centreMHz, double bandwidthMHz)
{
    Pulse pulse;
    pulse.centreMHz    = centreMHz;
    pulse.bandwidthMHz = bandwidthMHz;
    return pulse;
}

std::pair<double, double> Pulse::Band() const
{
    if (!givenMHz.empty())
        return {givenMHz.front(), givenMHz.back()};
    const double reach = gaussianReach * SigmaOf(bandwidthMHz);
    return {std::max(0.0, centreMHz - reach), centreMHz + reach};
}

double Pulse::RmsBandwidthMHz() const
{
    const auto [lo, hi] = Band();
    constexpr int steps = 4096;
    double w = 0, wf = 0, wff = 0;
    for (int i = 0; i <= steps; ++i) {
        const double f = lo + (hi - lo) * i / steps, e = std::norm(At(f));
        w += e, wf += e * f, wff += e * f * f;
    }
    const double mean = wf / w;
    return std::sqrt(std::max(0.0, wff / w - mean * mean));
}

void CheckPulse(const Pulse& pulse)
{
    if (pulse.givenMHz.empty()) {
        if (!(pulse.centreMHz > 0 && pulse.bandwidthMHz > 0))
            throw Kiv::Common::KivException(
                "0:The pulse needs a centre frequency and a bandwidth above 0.");
        return;
    }
    const auto& f   = pulse.givenMHz;
    bool increasing = f.size() >= 2 && f.size() == pulse.givenAmplitude.size() && f.front() >= 0;
    for (std::size_t i = 1; increasing && i < f.size(); ++i)
        increasing = f[i] > f[i - 1];
    if (!increasing)
        throw Kiv::Common::KivException("0:A pulse spectrum needs two or more frequencies from 0 "
                                        "MHz up, increasing, each with an amplitude.");
    if (std::none_of(pulse.givenAmplitude.begin(), pulse.givenAmplitude.end(),
                     [](Complex a) { return std::abs(a) > 0; }))
        throw Kiv::Common::KivException("0:The pulse spectrum has no amplitude.");
}

std::vector<Complex> AnalyticSignal(double f0MHz, double dfMHz, const std::vector<Complex>& x,
                                    double t0Us, int samples)
{
    const std::size_t n = x.size();
    const double dt     = 1 / dfMHz / samples;
    std::vector<Complex> phase(n), step(n), out(static_cast<std::size_t>(samples));
    for (std::size_t j = 0; j < n; ++j)
        step[j] = std::polar(1.0, -twoPi * (f0MHz + j * dfMHz) * dt);
    for (int i = 0; i < samples; ++i) {
        if (i % phaseAnchor == 0)
            for (std::size_t j = 0; j < n; ++j)
                phase[j] =
                    x[j] * std::polar(2 * dfMHz, -twoPi * (f0MHz + j * dfMHz) * (t0Us + i * dt));
        Complex sum(0, 0);
        for (std::size_t j = 0; j < n; ++j) {
            sum += phase[j];
            phase[j] *= step[j];
        }
        out[i] = sum;
    }
    return out;
}

std::vector<EchoPeak> FindEchoes(const std::vector<double>& envelope, double t0Us, double dtUs,
                                 double share)
{
    std::vector<EchoPeak> echoes;
    if (envelope.size() < 3)
        return echoes;
    const double least = share * *std::max_element(envelope.begin(), envelope.end());
    for (std::size_t i = 1; i + 1 < envelope.size(); ++i) {
        const double a = envelope[i - 1], b = envelope[i], c = envelope[i + 1];
        if (!(b > a && b >= c && b >= least))
            continue;
        const double curve  = a - 2 * b + c;
        const double offset = curve < 0 ? (a - c) / (2 * curve) : 0;
        echoes.push_back({t0Us + (i + offset) * dtUs, b - (a - c) * offset / 4});
    }
    return echoes;
}

AScan ComputeAScan(const Parameters& p, const std::vector<LayerDescription>& layers,
                   const Pulse& pulse, int frequencies, RunStop* stop,
                   const FrequencyProgress& progress)
{
    CheckPulse(pulse);
    if (frequencies < 2)
        throw Kiv::Common::KivException("0:An A-scan needs two or more frequencies.");
    const Lens lens         = LensOf(p);
    const double zUm        = layers.front().thicknessUm;
    const double fluidSpeed = layers.front().speedL;
    const bool attenuation  = p.Get(Flag::Attenuation);
    const auto [lo, hi]     = pulse.Band();
    const double df         = (hi - lo) / (frequencies - 1);
    AScan scan;
    double scale = 0;
    for (int j = 0; j < frequencies; ++j) {
        scan.frequencyMHz.push_back(lo + j * df);
        scale += 2 * df * std::abs(pulse.At(scan.frequencyMHz.back()));
    }
    for (const double f : scan.frequencyMHz) {
        if (f <= 0) {
            scan.spectrum.push_back(Complex(0, 0));
        } else {
            const Scene scene     = SceneOf(lens, layers, f, attenuation);
            const LensTerms terms = MakeLensTerms(scene, zUm, stop);
            scan.spectrum.push_back(pulse.At(f) / scale * EchoSum(terms, scene, stop).At(zUm));
        }
        if (progress)
            progress(static_cast<int>(scan.spectrum.size()), frequencies);
    }

    const double t0 = 2 * zUm / fluidSpeed - leadDurations / (twoPi * pulse.RmsBandwidthMHz());
    int samples     = 256;
    while (samples < samplesPerPeriod * hi / df)
        samples *= 2;
    const double dt              = 1 / df / samples;
    const std::vector<Complex> a = AnalyticSignal(lo, df, scan.spectrum, t0, samples);
    for (int i = 0; i < samples; ++i) {
        scan.tUs.push_back(t0 + i * dt);
        scan.signal.push_back(a[i].real());
        scan.envelope.push_back(std::abs(a[i]));
    }
    scan.echoes = FindEchoes(scan.envelope, t0, dt, echoShare);
    return scan;
}

} // namespace Kiv::Application::Echo
