#pragma once

#include "sim/Media.h"
#include "sim/Parameters.h"

namespace Kiv::Application {

// How a run carries a field through each layer: by the angular spectrum or by Rayleigh–Sommerfeld
// numerical integration.
enum class Propagation { AngularSpectrum, NumericalIntegration };

// How the specified model builds its source: a flat disc, or a spherical cap by height levels or
// by direct integration. The refined model has one source for all three (a vibrating bowl or disc).
enum class SourceBuilder { Flat, CapByLevels, CapByIntegration };

// One run, fixed when it starts: every input as the run sees it, the media below the transducer,
// and the propagator and source builder the check boxes chose. Kernels read this value and
// nothing else; the same run can be started from a test, a batch line or the window alike.
struct RunDescription
{
    Parameters params;
    Media media;
    Propagation propagation = Propagation::AngularSpectrum;
    SourceBuilder builder   = SourceBuilder::Flat;

    // The run the parameters describe: the media of the two media inputs, and the propagator
    // and source builder chosen as the window's check boxes choose them.
    static RunDescription Of(const Parameters& p);

    Model GetModel() const { return params.model; }
    // Whether the media below medium 1 are a specimen's layers rather than medium 2.
    bool HasSpecimen() const { return !params.specimen.empty(); }
    int N() const { return params.N(); }
    double WidthUm() const { return params.Get(Input::FullWidth); }
    bool Attenuates() const { return params.Get(Flag::Attenuation); }
};

// The depth rows of a trace: H rows from the transducer to the bottom of the media
// (TraceRowDepthUm), `step` µm apart.
struct TraceDepths
{
    int rows            = 0;
    double totalDepthUm = 0;
    double step         = 0;

    static TraceDepths Of(double totalDepthUm, int rows);
    double Depth(int row) const;
};

} // namespace Kiv::Application
