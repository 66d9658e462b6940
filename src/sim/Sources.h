#pragma once

#include "beam/BeamState.h"
#include "sim/Parameters.h"
#include "sim/RunDescription.h"
#include "sim/RunSink.h"

namespace Kiv::Application {

// A source field in the rim plane with its aperture radius d2 in pixels.
struct Source
{
    FieldPtr field;
    double d2 = 0;
};

// Flat disc source: 100 inside the aperture radius d2 (pixels), 0 outside.
Source MakeFlatSource(const Parameters& p);

// The spherical cap by height levels, or by direct integration. Each sends its StepCount, a
// StepDone per step with the profile of the partial source stored before it, and checks for a
// stop at every step; a stop throws RunStopped.
Source MakeCapByLevels(const RunDescription& spec, RunSink& sink);
Source MakeCapByIntegration(const RunDescription& spec, RunSink& sink);

// The source of the specified model by the builder the run names.
Source MakeSpecifiedSource(const RunDescription& spec, RunSink& sink);

} // namespace Kiv::Application
