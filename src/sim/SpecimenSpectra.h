#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "companion/SimpleImage.h"
#include "sim/LayeredStack.h"
#include "sim/RefinedModel.h"

namespace Kiv::Application {

// The radial spatial frequencies of the refined model's padded spectrum: sample (my, mx) lies at
// κ² = dk²·(mx² + my²), dk = 2π·df, and whatever depends on κ alone (a stack's plane waves, a
// transfer function) is kept once per distinct value rather than once per sample.
struct RadialSlots
{
    std::vector<std::uint32_t> sums; // every mx² + my² a sample has, increasing
    std::vector<std::uint32_t> slot; // of each sample y·n + x, its index into sums

    RadialSlots() = default;
    explicit RadialSlots(int n);
};

using RadialValues = std::vector<Kiv::Image::Complex>;

// The transfer function e^{i·kz·z} over z µm at every distinct frequency, as Refined::Transfer
// makes it at every sample.
RadialValues RadialTransfer(const RadialSlots& slots, const Refined::PaddedGrid& grid,
                            double lambdaUm, double zUm, double attenuationPerUm);

// out ← the samples of a radial function times the samples of g (out resized to g's size).
void SpreadTimes(const RadialSlots& slots, const RadialValues& radial,
                 const Kiv::Image::SimpleImageC& g, Kiv::Image::SimpleImageC& out);
// g ← g times the samples of a radial function.
void MultiplyBy(const RadialSlots& slots, const RadialValues& radial, Kiv::Image::SimpleImageC& g);

// The plane waves of one layer of a specimen per distinct frequency: for each wave (index 0
// longitudinal, 1 shear), the amplitude a unit incident wave gives it
// (PlaneWaves::StackWaves), down-going referenced at the layer's top and up-going at its bottom.
// A fluid has one wave, the last layer no up-going ones (empty).
struct LayerWaveTable
{
    int waves = 0;
    std::array<RadialValues, 2> down, up;
};

// A specimen split into the plane waves of its layers, for the spectrum arriving at its
// surface from the coupling fluid.
struct SpecimenSpectra
{
    RadialSlots slots;
    // The arriving spectrum weighed for the window's transform (Refined::WeighForWindow): a
    // wave's spectrum is this times its amplitudes.
    Kiv::Image::SimpleImageC arriving;
    std::vector<LayerWaveTable> layers; // of every layer; the coupling fluid's is left empty
};

// Splits the arriving spectrum into the plane waves of every layer below the coupling fluid,
// the stack solved once per distinct frequency, on two threads when threads ≥ 2. A stop seen by
// the poll ends the work early with a split the caller discards.
SpecimenSpectra SplitIntoLayers(const PlaneWaves::LayeredStack& stack,
                                Kiv::Image::SimpleImageC arriving, const Refined::PaddedGrid& grid,
                                int threads, const std::function<bool()>& stopRequested);

} // namespace Kiv::Application
