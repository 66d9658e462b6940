#include "sim/RunDescription.h"

#include "beam/TraceRows.h"

namespace Kiv::Application {

RunDescription RunDescription::Of(const Parameters& p)
{
    RunDescription spec;
    spec.params      = p;
    spec.media       = MediaOf(p);
    spec.propagation = p.Get(Flag::NumericalIntegration) ? Propagation::NumericalIntegration
                                                         : Propagation::AngularSpectrum;
    // Integration for the cap follows either box: propagating by integration builds the cap
    // that way too.
    if (!p.Get(Flag::HalfAngle))
        spec.builder = SourceBuilder::Flat;
    else if (p.Get(Flag::NumericalIntegration) || p.Get(Flag::NumericalIntegForTransducer))
        spec.builder = SourceBuilder::CapByIntegration;
    else
        spec.builder = SourceBuilder::CapByLevels;
    return spec;
}

TraceDepths TraceDepths::Of(double totalDepthUm, int rows)
{
    return {rows, totalDepthUm, TraceRowDepthUm(1, rows, totalDepthUm)};
}

double TraceDepths::Depth(int row) const
{
    return TraceRowDepthUm(row, rows, totalDepthUm);
}

} // namespace Kiv::Application
