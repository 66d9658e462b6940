#pragma once

#include <memory>
#include <optional>

#include "companion/SimpleImage.h"
#include "sim/DepthModel.h"
#include "sim/RunDescription.h"
#include "sim/RunSink.h"
#include "sim/Sources.h"
#include "sim/StackLegs.h"

namespace Kiv::Application {

// A run's source as the run's model builds it, and the leg of the first layer the depth engine
// takes from it. The one place where a run's path depends on its model: a model adds its source
// and its first leg here, and its legs in files of its own.
class ModelSource
{
  public:
    // Builds the source on the run: progress and stop checks go through the sink; a stop
    // throws RunStopped. A specimen under the specified model throws a KivException
    // (SpecimenRefusal).
    ModelSource(const RunDescription& spec, RunSink& sink);

    // Cuts the specified model's source to the critical cone of the first boundary; false when
    // the cone does not fit the grid. The refined model has no cone.
    bool CutToCriticalCone();

    std::unique_ptr<const LayerLeg> FirstLeg(const LegSettings& settings) const;

    // The centre lines of both parts of the field at depth z µm in a specimen's layer, once the
    // run's legs have reached it; none without a specimen or above it.
    std::optional<WaveProfiles> WaveProfilesAt(double zUm) const;

  private:
    const RunDescription& spec_;
    std::optional<Source> field_;       // the specified model's field and d2
    Kiv::Image::SimpleImageC spectrum_; // the refined model's padded spectrum
    std::unique_ptr<SpecimenLegs> specimen_;
};

} // namespace Kiv::Application
