#pragma once

#include <memory>
#include <vector>

#include "sim/GridPool.h"
#include "sim/Media.h"
#include "sim/NumericalIntegration.h"
#include "sim/Simulation.h"

namespace Kiv::Application {

// The depths of one Trace Z run by numerical integration: ExecZ(z) does what
// sim.ExecZByNumericalIntegration(thread, z, sonicSource, d2) does there (the same legs
// published, stop checks, metrics message and profile; the same sums up to rounding, each
// mirror pair of source rows added before its kernel multiplies it). What does not depend on
// the depth is made once per run: each layer's entering field and its integration set-up, and
// the field arriving at every boundary, which is the same for every depth below it. Fields come
// from a pool of grids rather than fresh pages.
// The parameters are taken when the series is made: the window keeps a run's inputs fixed.
class IntegrationSeries
{
  public:
    IntegrationSeries(Simulation& sim, Worker& thread, FieldPtr sonicSource, double d2);
    // The same through the given media instead of those of the parameters.
    IntegrationSeries(Simulation& sim, Worker& thread, FieldPtr sonicSource, double d2,
                      Media media);
    ~IntegrationSeries();
    IntegrationSeries(const IntegrationSeries&)            = delete;
    IntegrationSeries& operator=(const IntegrationSeries&) = delete;

    // True when the run was asked to stop.
    bool ExecZ(double z);

    // How many times a boundary's arriving field was integrated so far (once per run when
    // nothing stopped it).
    int BoundaryLegsMade() const { return boundaryLegsMade_; }

  private:
    struct LayerState
    {
        Source entering;                     // the field entering the layer; null until made
        std::unique_ptr<IntegrationLeg> leg; // set up from it on first use
        FieldPtr arriving;                   // at the layer's bottom; null until made
    };
    // The field dz µm below the top of layer i (dz = 0: the entering field itself).
    FieldPtr PropagateIn(std::size_t i, double dz);

    Simulation& sim_;
    Worker& thread_;
    Media media_;
    double pixelUm_;
    bool attenuate_;
    std::vector<double> attenuation_; // per µm, per layer
    std::vector<LayerState> layers_;
    std::shared_ptr<GridPool> pool_;
    int boundaryLegsMade_ = 0;
};

} // namespace Kiv::Application
