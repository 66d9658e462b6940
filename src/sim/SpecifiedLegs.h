#pragma once

#include <memory>

#include "sim/DepthModel.h"
#include "sim/RunDescription.h"
#include "sim/Sources.h"

namespace Kiv::Application {

// The specified model's leg of the first layer, from the source as the run cut it to the
// critical cone (field and d2), by the run's propagator:
// - By the angular spectrum, a leg keeps the spectrum of the field entering its layer; a depth
//   costs one inverse FFT, its transfer function made afresh from sines and cosines or carried
//   on by one complex multiply per sample from the lane's previous depth. In a series without
//   attenuation, a mirror-symmetric source keeps every field mirror-symmetric: the fields are
//   then worked on one quarter (MirrorQuarter) and measured there, and only the published grid
//   is filled out whole.
// - By numerical integration, a leg keeps its integration set-up from one depth to the next; in
//   a series each mirror pair of source rows is added before its kernel multiplies it.
// At a boundary the arriving field gets the transmission factor (attenuation on) and the
// critical-cone cut, in space.
std::unique_ptr<const LayerLeg> SpecifiedFirstLeg(const RunDescription& spec, Source source,
                                                  const LegSettings& settings);

// Whether a leg made by SpecifiedFirstLeg works its fields on one quarter.
bool WorksOnQuarter(const LayerLeg& leg);

} // namespace Kiv::Application
