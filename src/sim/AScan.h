#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "sim/Echo.h"

namespace Kiv::Application::Echo {

// The pulse the lens sends, by its amplitude spectrum: a Gaussian of a centre frequency and a
// −6 dB full width, or samples the user gives (frequencies in MHz, increasing, and complex
// amplitudes between which it is linear, zero outside them).
struct Pulse
{
    double centreMHz    = 0;
    double bandwidthMHz = 0;
    std::vector<double> givenMHz;
    std::vector<Complex> givenAmplitude;

    // The spectrum at f MHz, largest 1 for the Gaussian.
    Complex At(double fMHz) const;
    // The band it is computed over: the Gaussian's where it stays above 1e-4 of its peak
    // (the centre ± 4.29 σ, σ = width/(2·sqrt(2·ln 2)), cut at 0), the samples' span.
    std::pair<double, double> Band() const;
    // The standard deviation of |P|² over frequency, MHz: the pulse lasts about 1/(2π·σ) µs
    // around its peak.
    double RmsBandwidthMHz() const;
};

Pulse GaussianPulse(double centreMHz, double bandwidthMHz);

// Throws a KivException unless the Gaussian has a positive centre and width, or the samples are
// at least two, increasing, at 0 MHz or above, with some amplitude.
void CheckPulse(const Pulse& pulse);

// A maximum of the envelope: its time (µs from emission) and height, placed between samples
// by the parabola through the three around it.
struct EchoPeak
{
    double tUs       = 0;
    double amplitude = 0;
};

// The received echo against time. The spectrum is computed at frequencies f_j = f0 + j·Δf
// across the pulse's band; the record then spans T = 1/Δf from t0, a little before the surface
// echo leaves the rim (2z/v_fluid less five pulse durations), and holds every later echo as it
// were periodic in T: one arriving after t0 + T would show T earlier. Signal and envelope are
// the real part and the magnitude of the analytic signal 2·Σ_j X_j·e^{−2πi·f_j·t}·Δf,
// X_j = P(f_j)·V_{f_j}(z), P scaled so that the sent pulse's envelope would peak at 1 were all
// its frequencies in phase (a Gaussian's does): an echo's height is V's at its frequencies.
struct AScan
{
    std::vector<double> tUs;
    std::vector<double> signal;
    std::vector<double> envelope;
    std::vector<EchoPeak> echoes; // in order of arrival, down to 1 % of the largest
    std::vector<double> frequencyMHz;
    std::vector<Complex> spectrum; // X_j
};

// The A-scan of the lens at the coupling fluid's thickness over the rest of the stack, at
// `frequencies` frequencies (at least 2) across the pulse's band; each layer attenuates at each
// frequency by its own constants when the parameters' attenuation is on. Throws RunStopped when
// stop asks for it. progress, when given, hears each frequency done (done, frequencies) on the
// calling thread.
using FrequencyProgress = std::function<void(int done, int total)>;
AScan ComputeAScan(const Parameters& p, const std::vector<LayerDescription>& layers,
                   const Pulse& pulse, int frequencies, RunStop* stop = nullptr,
                   const FrequencyProgress& progress = {});

// The analytic signal 2·Σ_j X_j·e^{−2πi·(f0 + j·Δf)·t}·Δf at t = t0 + n·T/samples, n < samples,
// T = 1/Δf.
std::vector<Complex> AnalyticSignal(double f0MHz, double dfMHz, const std::vector<Complex>& x,
                                    double t0Us, int samples);

// The maxima of an envelope sampled every dt from t0 that reach the given share of its largest.
std::vector<EchoPeak> FindEchoes(const std::vector<double>& envelope, double t0Us, double dtUs,
                                 double share);

} // namespace Kiv::Application::Echo
