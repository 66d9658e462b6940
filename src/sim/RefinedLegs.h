#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "companion/SimpleImage.h"
#include "sim/DepthModel.h"
#include "sim/RefinedModel.h"
#include "sim/RunDescription.h"
#include "sim/RunSink.h"

namespace Kiv::Application {

// The refined model's source: the spectrum on the padded grid (see sim/RefinedModel.h) of the
// uniformly vibrating bowl or disc the parameters describe. Whichever builder the check boxes
// choose for the specified model (height levels or numerical integration), the refined model has
// this one source. A bowl sends StepCount and a StepDone per step, with a stop check before each.
Kiv::Image::SimpleImageC MakeRefinedSource(const RunDescription& spec, RunSink& sink);

// The refined model's leg of the first layer, from the source spectrum. At every boundary each
// plane wave passes by its own transmission coefficient, always (the specified model scales by
// one factor, and only with attenuation on; the plane-wave coefficients are the physics of the
// boundary, not a loss to switch), and there is no critical cone.
// - By the angular spectrum a depth costs one inverse FFT of N × N samples (the padded field's
//   quadrant); the spectrum entering each layer is kept, and the transfer function of a lane's
//   depth is the entering spectrum times H, made afresh or carried on by one multiply per sample.
//   On a pitch within half the layer's wavelength the sampled Rayleigh kernel carries the field
//   instead (sim/RefinedKernel.h): in the first layer from the source's velocity, and below a
//   boundary into another fluid from the pressure that passed it within the window.
// - By numerical integration each leg is the Rayleigh–Sommerfeld sum of the padded field (space
//   sums have no wrap-around), over the samples within the radius that holds all but 1e-8 of the
//   field's energy; at each boundary the arriving padded field goes through its spectrum, plane
//   wave by plane wave. Attenuation there is the sum's own e^{−a·r}.
// What lies below the first layer when it is not one more fluid of the panel (a specimen): the
// leg of the layer below, made from the spectrum arriving at the first boundary (before any
// boundary acts on it) and the legs the waves have travelled so far (for the band limit of the
// whole path; none by numerical integration).
using BelowFirstLayer = std::function<std::unique_ptr<const LayerLeg>(
    Kiv::Image::SimpleImageC arriving, std::vector<Refined::BandLimit::Leg> above)>;

std::unique_ptr<const LayerLeg> RefinedFirstLeg(const RunDescription& spec,
                                                Kiv::Image::SimpleImageC sourceSpectrum,
                                                const LegSettings& settings,
                                                BelowFirstLayer below = {});

} // namespace Kiv::Application
