#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "sim/ElasticWaves.h"

namespace Kiv::Application::PlaneWaves {

// The partial waves of one layer for a unit plane wave arriving at the specimen's surface from
// the coupling fluid. Index 0 is the longitudinal wave, 1 the shear wave (0 in a fluid). Each
// wave is referenced where it starts, so that it only decays on its way: a down-going one at
// the layer's top, an up-going one at its bottom. In the coupling fluid both are referenced at
// the surface (down: the unit incident wave, up: the reflection coefficient); the last layer
// has no up-going waves.
struct LayerWaves
{
    std::array<Complex, 2> down{};
    std::array<Complex, 2> up{};
};

struct StackWaves
{
    double kappa = 0;
    std::vector<LayerWaves> layers;

    // The stack's reflection coefficient seen from the coupling fluid, at the surface.
    Complex Reflection() const { return layers.front().up[0]; }
};

// Shares of the incident energy flux: reflected into the coupling fluid and carried into the
// last layer by its longitudinal and shear waves, each wave's flux taken alone.
struct EnergySplit
{
    double reflected    = 0;
    double longitudinal = 0;
    double shear        = 0;
};

// A stack below the coupling fluid: the plane waves of each radial spatial frequency through
// it by recursive reflection matrices. From the half-space up, each boundary's reflection of
// everything below it is composed with the layer's phases, which only ever decay (every wave
// is referenced where it starts); a product of transfer matrices instead grows the
// evanescent waves of thick layers until they swamp the rest in rounding.
class LayeredStack
{
  public:
    // Throws a KivException unless there are at least two layers and the first is a fluid.
    explicit LayeredStack(std::vector<WaveMedium> media);

    const std::vector<WaveMedium>& Media() const { return media_; }

    // The reflection coefficient alone (no amplitudes inside the stack).
    Complex Reflection(double kappa) const;
    // Every layer's partial waves.
    StackWaves Solve(double kappa) const;

    // The field's state dz µm below the top of a layer (in the coupling fluid, dz below its
    // top as well, so the surface is at its thickness).
    State StateAt(const StackWaves& w, std::size_t layer, double dzUm) const;
    EnergySplit Energy(const StackWaves& w) const;

  private:
    struct Step
    {
        WaveMatrix reflection; // of everything below, at the bottom of the layer above
        WaveMatrix down;       // waves entering the layer below per wave arriving from above
    };
    // The steps of every boundary, bottom up, and each layer's waves and phases across it.
    void Sweep(double kappa, std::vector<Waves>& waves, std::vector<std::array<Complex, 2>>& phases,
               std::vector<Step>& steps) const;

    std::vector<WaveMedium> media_;
};

} // namespace Kiv::Application::PlaneWaves
