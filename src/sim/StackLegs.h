#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/DepthModel.h"
#include "sim/RefinedLegs.h"
#include "sim/RunDescription.h"
#include "sim/RunSink.h"

namespace Kiv::Application {

// The centre lines of both parts of the field at one depth of a specimen, in % of the source
// amplitude as the profile (the shear one zero in a fluid).
struct WaveProfiles
{
    std::vector<double> longitudinal, shear;
};

// The refined model's legs in the layers of a specimen (RunDescription::HasSpecimen), below the
// coupling fluid, whose leg stays the refined model's own (RefinedFirstLeg): its field is the
// incident beam, as without a specimen.
// At the first boundary the spectrum arriving from the coupling fluid is split once into the
// plane waves of every layer (SplitIntoLayers). The leg of a layer then makes, at each depth,
// the window of the part the run shows (Parameters::wave): the longitudinal or the shear part,
// each the sum of its down- and up-going plane waves, so that its squared magnitude is the
// wave's intensity as the fluid's is; or both as the root of the summed intensities. A fluid
// layer has no shear part. As in the coupling fluid, a lane carries each wave's transfer
// function on from one of its depths to the next, and the band limit is that of the whole
// path, each solid on it counted by its wave of the part's kind (so that a layer split in two
// changes nothing), each fluid by its one wave.
class SpecimenLegs
{
  public:
    // The most depths a lane may carry a transfer function on before the engine makes it
    // afresh (its schedule: DepthEngine::reseedRows), for the up-going waves' growth.
    static constexpr int maxCarriedDepths = 64;

    // threads: cores the split may use; stop: the run's poll, asked during the split.
    SpecimenLegs(const RunDescription& spec, int threads, const RunStop& stop);

    // What lies below the coupling fluid, for RefinedFirstLeg run with these settings.
    BelowFirstLayer Below(const LegSettings& settings);

    // Both parts' centre lines at depth z µm below the coupling fluid, once the run's legs have
    // reached its layer; none in the coupling fluid or before.
    std::optional<WaveProfiles> ProfilesAt(double zUm) const;

    struct Shared;

  private:
    const RunDescription& spec_;
    const int threads_;
    const RunStop& stop_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Shared> shared_; // once the first boundary is crossed
};

} // namespace Kiv::Application
