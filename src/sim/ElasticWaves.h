#pragma once

#include <array>
#include <vector>

#include "companion/SimpleImage.h"
#include "sim/Media.h"
#include "sim/Parameters.h"

namespace Kiv::Application::PlaneWaves {

using Kiv::Image::Complex;

// Plane waves of one radial spatial frequency κ (rad/µm) in the layers of a stack, in the
// plane of incidence (x along the surface, z down). Time goes as e^{−iωt}; a wave is
// e^{i(κx ± kz·z)}, and kz takes the branch that decays away from where the wave starts
// (Im kz ≥ 0), as the refined model's Kz does. A layer is a fluid (one longitudinal wave each
// way) or an isotropic solid (a longitudinal and a shear wave each way).
//
// Amplitudes are scaled like the refined model's fluid amplitude (pressure over the square
// root of impedance): a wave of amplitude A carries the intensity |A|² along its direction,
// whatever its kind; for a longitudinal wave in a fluid, A = p/sqrt(ρ·c).

// One layer's waves at the run's frequency. With attenuation a per µm the wavenumber is
// k + i·a and the medium viscoelastic: its impedances ρ·ω/k turn complex with it.
struct WaveMedium
{
    bool solid         = false;
    double thicknessUm = 0;
    Complex kL, kS; // rad/µm; kS is 0 in a fluid
    Complex zL, zS; // ρ·ω/k of each wave, E+6 kg/(m² s); zS is 0 in a fluid

    // Whether a boundary between the two is no boundary at all (thickness aside).
    bool SameMaterial(const WaveMedium& other) const;
};

// The waves of a layer, attenuating by the given amplitude per µm (0: lossless).
WaveMedium WaveMediumOf(const Layer& layer, double attenuationLPerUm, double attenuationSPerUm);
// The waves of every layer at the run's frequency, attenuating when the run's attenuation is on.
std::vector<WaveMedium> WaveMediaOf(const Media& media, const Parameters& p);

// The state of the field at a depth, the quantities that are continuous across a welded
// boundary: (ω·ux, ω·uz, −i·σzz, −i·σxz), in the amplitude's scaling.
using State = std::array<Complex, 4>;

// Energy flux down through a horizontal plane, for the state of the whole field there; a unit
// wave at normal incidence carries 1.
double Flux(const State& s);

// The waves of one layer at one κ. Index 0 is the longitudinal wave, 1 the shear wave.
struct Waves
{
    int count = 1; // waves each way: 1 in a fluid, 2 in a solid
    std::array<Complex, 2> kz{};
    std::array<State, 2> down{}; // the state of each unit wave going down, where it is referenced
    std::array<State, 2> up{};
};

Waves WavesAt(const WaveMedium& m, double kappa);

// A matrix of at most 2 × 2: wave amplitudes in, wave amplitudes out.
struct WaveMatrix
{
    int rows = 0, cols = 0;
    std::array<Complex, 4> v{};

    Complex& operator()(int r, int c) { return v[2 * r + c]; }
    Complex operator()(int r, int c) const { return v[2 * r + c]; }
};

WaveMatrix Identity(int n);
WaveMatrix operator*(const WaveMatrix& a, const WaveMatrix& b);
WaveMatrix operator+(const WaveMatrix& a, const WaveMatrix& b);
WaveMatrix operator-(const WaveMatrix& a, const WaveMatrix& b);
WaveMatrix Inverse(const WaveMatrix& a);
// diag(d)·a and a·diag(d), d the phases of each wave of a layer.
WaveMatrix ScaleRows(const std::array<Complex, 2>& d, WaveMatrix a);
WaveMatrix ScaleCols(WaveMatrix a, const std::array<Complex, 2>& d);

// The coefficients of the boundary between two layers, every wave referenced at the boundary.
// Column m holds the waves a unit wave m makes: rd the reflected ones back up into the layer
// above and td the transmitted ones into the layer below, for a wave coming down; ru and tu
// for a wave coming up from below. A fluid–fluid boundary keeps uz and σzz continuous; a
// fluid–solid one also has σxz = 0 on the solid's side (the fluid slips); a solid–solid one is
// welded (ux, uz, σzz, σxz continuous).
struct Boundary
{
    WaveMatrix rd, td, ru, tu;
};

// Where both sides graze at once (κ equal to a wavenumber on each side, as between fluids of
// one wavelength) the conditions are degenerate: the coefficients are their limit from inside,
// taken a relative 1e-9 below κ.
Boundary BoundaryAt(const WaveMedium& above, const Waves& wa, const WaveMedium& below,
                    const Waves& wb, double kappa);

} // namespace Kiv::Application::PlaneWaves
