#pragma once

#include <array>
#include <functional>
#include <vector>

#include "companion/SimpleImage.h"
#include "sim/LayeredStack.h"
#include "sim/RefinedModel.h"

namespace Kiv::Application {

// The plane waves of one layer of a specimen on the refined model's padded grid: for each wave
// (index 0 longitudinal, 1 shear), the spectrum arriving at the specimen's surface times the
// amplitude a unit incident wave gives that wave (PlaneWaves::StackWaves), down-going referenced
// at the layer's top and up-going at its bottom, each weighed for the window's transform
// (Refined::WeighForWindow). A fluid has one wave, the last layer no up-going ones.
struct LayerSpectra
{
    int waves = 0;
    std::array<Kiv::Image::SimpleImageC, 2> down, up;
};

// The spectra of every layer below the coupling fluid (index 0, the coupling fluid itself, is
// left empty) for the spectrum arriving at the surface, at the radial spatial frequency
// 2π·df·sqrt(mx² + my²) of each sample (my, mx). The stack is solved once per distinct
// frequency, on two threads when threads ≥ 2. A stop seen by the poll ends the work early with
// spectra the caller discards.
std::vector<LayerSpectra> SplitIntoLayers(const PlaneWaves::LayeredStack& stack,
                                          const Kiv::Image::SimpleImageC& arriving,
                                          const Refined::PaddedGrid& grid, int threads,
                                          const std::function<bool()>& stopRequested);

} // namespace Kiv::Application
