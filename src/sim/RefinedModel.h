#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "companion/SimpleImage.h"
#include "companion/SymmetricTransform.h"
#include "sim/Media.h"
#include "sim/Parameters.h"

namespace Kiv::Application::Refined {

// The refined model keeps a field as its spectrum on a padded grid: 2N samples of pitch
// p = W/N across 2W, the shown N × N window in its middle (window sample (y, x) at padded
// (y + N/2, x + N/2), so both share the half-sample centre). Frequency step df = 1/(2W).
// Every field of the model is symmetric about the axis, so its spectrum is even in both axes
// and the N × N samples (my, mx) at frequencies (my·df, mx·df), 0 ≤ m < N, hold all of it.
// The Nyquist row and column carry a phase of ±π(2N − 1)/2 for the half-sample centre, whose
// symmetric mean is zero: they are left out, as a field symmetric about that centre has none.
//
// Quantity: pressure scaled so that its square is intensity (p/sqrt(Z)), as the transmission
// factor of the specified model takes it; the source vibrates with ρ·c·u = 100.
// Values are the continuous angular spectrum U(k) = ∫ u(x)·e^{−i k·x} d²x, in amplitude·µm².
struct PaddedGrid
{
    int n          = 0; // shown samples per side
    double widthUm = 0; // shown width W

    double Df() const { return 1.0 / (2 * widthUm); }
    double PitchUm() const { return widthUm / n; }
};

PaddedGrid GridOf(const Parameters& p);

// What a long build asks of its run: whether a stop was requested (cheap, called from any
// thread), and where to report each finished step (on the calling thread only; true there
// stops the build too). Either may be empty.
struct BuildHooks
{
    std::function<bool()> stopRequested;
    std::function<bool(int done, int total)> progress;
};

// kz = sqrt(k² − κ²) (κ² given, rad²/µm²) on the branch that decays into the medium:
// i·sqrt(κ² − k²) beyond k. In a medium that attenuates the amplitude by a per µm the wavenumber
// is k + i·a: every plane wave, propagating or evanescent, is then damped by e^{−Im(kz)·z},
// which for a propagating one is e^{−a·z·k/kz} to first order in a, and which stays finite and
// continuous where a wave turns from propagating to evanescent (κ = k).
Kiv::Image::Complex Kz(double kappa2, double k, double attenuationPerUm = 0);

// Bessel functions of the first kind of orders 0 and 1, to about 1e-8 absolute.
double BesselJ0(double x);
double BesselJ1(double x);

// k/kz averaged over the radial frequency cell [κ − dκ/2, κ + dκ/2] (κ ≥ 0, rad/µm): 1/kz is
// singular where a component turns from propagating to evanescent (κ = k), and the average is
// the closed form (G(κ2) − G(κ1))/(κ2 − κ1), G(κ) = asin(κ/k) up to k and
// π/2 − i·acosh(κ/k) beyond; away from k it differs from k/kz by about (dκ/k)²/24. In an
// attenuating medium, kc/kz with the complex wavenumber kc = k + i·a (see Kz): G = asin(κ/kc).
Kiv::Image::Complex AveragedObliquity(double kappa, double dKappa, double k,
                                      double attenuationPerUm = 0);

// The source's angular spectrum in the rim plane at radial wavenumber κ (rad/µm) without the
// factor 100·(k/kz)·2π: for the flat disc a²·J1(κa)/(κa); for the bowl of half-angle θ,
// R²·∫_0^θ sin φ·J0(κ R sin φ)·e^{i·kz·R·(cos φ − cos θ)} dφ, the Rayleigh integral over its
// surface in Weyl form with ρ' = R sin φ (dS = R² sin φ dφ dψ), by composite Gauss–Legendre
// with panels short enough for both the J0 and the phase oscillation.
// The fluid inside the bowl attenuates too (attenuationPerUm, 0: lossless): each plane wave
// travels from the surface to the rim plane with the medium's complex kz.
Kiv::Image::Complex SourceIntegral(double kappa, double k, double apertureUm,
                                   std::optional<double> halfAngleRad, double attenuationPerUm = 0);

// The source spectrum of the parameters on the padded grid (half-angle flag: bowl, else flat
// disc; medium 1 wavelength): 100·AveragedObliquity·2π·SourceIntegral. The bowl's integral is
// tabulated in κ at df/8 and interpolated by cubics, in 64 reported steps. None when a stop
// was requested.
inline constexpr int sourceSteps = 64;
std::optional<Kiv::Image::SimpleImageC> MakeSourceSpectrum(const Parameters& p,
                                                           const BuildHooks& hooks);

// The band limit of free propagation on the padded grid, over z µm of the current layer below
// the legs a wave has already travelled. A propagating component passes while the local
// frequency of the transfer function's phase along each axis, f·Σ z_i/sqrt(1/λ_i² − f²) over
// every leg down to this depth, stays within 1/(2·df). For one leg that is
// max(fx², fy²)·(2·df·z)² + fx² + fy² ≤ 1/λ²: on the axes |f| ≤ 1/(λ·sqrt((2·df·z)² + 1));
// towards the diagonals it is stricter than the square of that side, whose corners would let
// undersampled components wrap around. Beyond the limit the impulse response would reach past
// the padded grid. The limit belongs to the whole path, so that a boundary between identical
// media changes nothing. Evanescent components have no phase to undersample: they pass and
// decay, and a leg where a component is evanescent adds no phase to it.
struct BandLimit
{
    // One leg: its length in µm and 1/λ² of its medium.
    struct Leg
    {
        double zUm;
        double invLambda2;
    };

    double invLambda2 = 0; // of the current layer
    double twoDf      = 0;
    std::vector<Leg> legs; // the legs above, then the current one

    BandLimit(const PaddedGrid& g, double lambdaUm, double zUm);
    BandLimit(const PaddedGrid& g, std::vector<Leg> above, double lambdaUm, double zUm);
    bool Passes(double fx2, double fy2) const;
};

// The transfer function H over z µm of every sample, band limit aside.
Kiv::Image::SimpleImageC Transfer(const PaddedGrid& g, double lambdaUm, double zUm,
                                  double attenuationPerUm);

// spectrum ← spectrum·H over z µm in a medium of wavelength λ, H = e^{i·kz·z}, zero beyond the
// band limit; evanescent components (kz = i·|kz|) decay. With attenuation a per µm (0: none),
// each propagating plane wave is damped along its own path, e^{−a·z·k/kz}.
void Propagate(Kiv::Image::SimpleImageC& spectrum, const PaddedGrid& g, double lambdaUm, double zUm,
               double attenuationPerUm);

// g ← g·h sample by sample (g's sample first in each product).
void MultiplyInto(Kiv::Image::SimpleImageC& g, const Kiv::Image::SimpleImageC& h);

// The plane-wave transmission coefficient of a fluid–fluid boundary for the quantity above:
// t = 2·sqrt(Z1·Z2)·cos θ1/(Z2·cos θ1 + Z1·cos θ2), cos θi = kzi/ki by Snell's law through the
// common κ; beyond the critical angle cos θ2 is imaginary. The reflection is
// r = (Z2·cos θ1 − Z1·cos θ2)/(Z2·cos θ1 + Z1·cos θ2).
Kiv::Image::Complex TransmissionCoefficient(double kappa, const Layer& from, const Layer& to);
Kiv::Image::Complex ReflectionCoefficient(double kappa, const Layer& from, const Layer& to);

// spectrum ← spectrum·t(κ), every component by its own angle.
void TransmitPlaneWaves(Kiv::Image::SimpleImageC& spectrum, const PaddedGrid& g, const Layer& from,
                        const Layer& to);

// The field on the axis, exactly: df²·Σ of the spectrum over all (±mx, ±my).
Kiv::Image::Complex OnAxis(const Kiv::Image::SimpleImageC& spectrum, const PaddedGrid& g);

// The per-sample weights of the window's transform (RefinedModel.cpp).
struct Weights;

// spectrum ← the spectrum weighed as the window's transform takes it (a sign and df² per
// sample), for a spectrum carried on from depth to depth, weighed once rather than at each.
void WeighForWindow(Kiv::Image::SimpleImageC& spectrum, const PaddedGrid& g);

// Makes shown fields of spectra over and over with the same scratch grids.
class WindowMaker
{
  public:
    WindowMaker(const PaddedGrid& g, int threads);
    ~WindowMaker();
    WindowMaker(const WindowMaker&)            = delete;
    WindowMaker& operator=(const WindowMaker&) = delete;
    // out (N × N, its old samples do not matter) ← the shown field of spectrum, or with a
    // transfer function of spectrum·transfer within a band limit only.
    void Make(const Kiv::Image::SimpleImageC& spectrum, const Kiv::Image::SimpleImageC* transfer,
              const BandLimit* band, Kiv::Image::SimpleImageC& out);
    // out ← the shown field of a spectrum already weighed (WeighForWindow), within a band limit
    // only; its rows are handed to the transform as they are.
    void MakeWeighed(Kiv::Image::SimpleImageC& weighed, const BandLimit* band,
                     Kiv::Image::SimpleImageC& out);
    // weighed ← weighed·step sample by sample, and out ← its shown field within a band limit
    // only, in the same pass over the grid: a spectrum carried on from depth to depth.
    void MakeWeighedCarried(Kiv::Image::SimpleImageC& weighed, const Kiv::Image::SimpleImageC& step,
                            const BandLimit* band, Kiv::Image::SimpleImageC& out);

    // The field on the axis of the last weighed spectrum made a field, exactly: the sum of the
    // spectrum within the band limit (OnAxis), taken in the same pass.
    Kiv::Image::Complex LastAxis() const;

  private:
    void Run(const Kiv::Image::SimpleImageC& spectrum, const Kiv::Image::SimpleImageC* transfer,
             const BandLimit* band, Kiv::Image::SimpleImageC& out);
    void RunWeighed(Kiv::Image::SimpleImageC& weighed, const Kiv::Image::SimpleImageC* step,
                    const BandLimit* band, Kiv::Image::SimpleImageC& out);
    // out ← the window of the transform's work grid.
    void Gather(Kiv::Image::SimpleImageC& out);

    PaddedGrid g_;
    int threads_;
    std::unique_ptr<const Weights> weights_;
    Kiv::Image::Complex axisParts_[2];      // the axis summed by the caller's and the helper's rows
    std::vector<Kiv::Image::Complex> rows_; // two weighted rows per thread
    Kiv::Image::SimpleImageC u_;
    Kiv::SignalProcess::SymmetricTransform transform_;
    std::unique_ptr<Kiv::Common::SideBySide> helper_;
};

// The shown N × N field of a spectrum, by the backward cosine transform; with a
// transfer function, of spectrum·transfer within a band limit only.
Kiv::Image::SimpleImageC Window(const Kiv::Image::SimpleImageC& spectrum, const PaddedGrid& g,
                                int threads = 1, const Kiv::Image::SimpleImageC* transfer = nullptr,
                                const BandLimit* band = nullptr);
// The whole padded 2N × 2N field of a spectrum, and back.
Kiv::Image::SimpleImageC PaddedField(const Kiv::Image::SimpleImageC& spectrum, const PaddedGrid& g);
Kiv::Image::SimpleImageC SpectrumOfPadded(const Kiv::Image::SimpleImageC& padded,
                                          const PaddedGrid& g);
// The window cut from the middle of a padded field.
Kiv::Image::SimpleImageC CropWindow(const Kiv::Image::SimpleImageC& padded);

} // namespace Kiv::Application::Refined
