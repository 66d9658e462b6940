#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "companion/LanesAhead.h"
#include "companion/SimpleImage.h"
#include "sim/GridPool.h"
#include "sim/Media.h"
#include "sim/NumericalIntegration.h"
#include "sim/RefinedModel.h"
#include "sim/Simulation.h"

namespace Kiv::Application {

// The source of a refined run: its spectrum on the padded grid (see sim/RefinedModel.h).
struct RefinedSource
{
    Kiv::Image::SimpleImageC spectrum;
};

// The uniformly vibrating bowl or disc the parameters describe. Whichever builder the check
// boxes choose for the specified model (height levels or numerical integration), the refined
// model has this one source. A bowl sends StepCount and a StepDone per step, with a stop check
// before each; none when stopped.
std::optional<RefinedSource> MakeRefinedSource(Simulation& sim, Worker& thread);

// The depths of a refined run. ExecZ(z) does what Simulation::ExecZ does there under the
// specified model (every leg's field published, a stop check after each, the metrics sent and
// the profile stored), with the refined boundary: every plane wave by its own transmission
// coefficient, always (the specified model scales by one factor, and only with attenuation on;
// the plane-wave coefficients are the physics of the boundary, not a loss to switch), and no
// critical cone.
// By the angular spectrum a depth costs one inverse FFT of N × N samples; the spectrum
// entering each layer and the fields arriving at each boundary are made once, and the transfer
// function of a depth one step below the previous one is carried on by one multiply per sample
// (made afresh every few dozen depths so that rounding cannot drift).
// By numerical integration each leg is the Rayleigh–Sommerfeld sum of the padded field
// (space sums have no wrap-around), over the samples within the radius that holds all but
// 1e-8 of the field's energy; at each boundary the arriving padded field goes through its
// spectrum, plane wave by plane wave. Attenuation there is the sum's own e^{−a·r}.
// The parameters are taken when the object is made: the window keeps a run's inputs fixed.
class RefinedDepths
{
  public:
    RefinedDepths(Simulation& sim, Worker& thread, Kiv::Image::SimpleImageC sourceSpectrum,
                  Simulation::Propagation propagation);
    // The same through the given media instead of those of the parameters.
    RefinedDepths(Simulation& sim, Worker& thread, Kiv::Image::SimpleImageC sourceSpectrum,
                  Simulation::Propagation propagation, Media media);
    ~RefinedDepths();
    RefinedDepths(const RefinedDepths&)            = delete;
    RefinedDepths& operator=(const RefinedDepths&) = delete;

    // True when the run was asked to stop.
    bool ExecZ(double z);

    // Announces the rows of a trace, depths r·step for r = 0 … count − 1, asked for in order
    // by ExecRow. With two cores and the angular spectrum, their fields are made by two lanes
    // side by side (row r on lane r mod 2, each transform on one thread, each lane carrying its
    // own transfer function), one row ahead of the caller.
    void StartRows(int count, double step);
    // ExecZ(row·step) for the next row announced by StartRows.
    bool ExecRow(int row);

    // The field z µm below the transducer without publishing or reporting it; none when a
    // stop was requested on the way.
    FieldPtr FieldAt(double z);

    // Depths a carried transfer function serves before it is made afresh.
    static constexpr int reseedRows = 32;

  private:
    struct LayerState
    {
        bool made = false;
        Kiv::Image::SimpleImageC entering; // spectrum at the layer's top
        FieldPtr arriving;                 // shown field at its bottom, once made
        // Numerical integration: the padded entering field and its leg.
        std::unique_ptr<IntegrationLeg> leg;
        FieldPtr enteringPadded;
    };
    struct Carry
    {
        std::size_t layer = 0;
        double dz         = -1;
        double step       = 0;
        int uses          = 0;
        // The entering spectrum times the transfer function over dz, and the transfer function
        // over one step.
        Kiv::Image::SimpleImageC transfer, stepTransfer;
    };

    // What a lane of rows keeps from one of its rows to its next.
    struct Lane
    {
        std::unique_ptr<Refined::WindowMaker> windows;
        Carry carry;
    };

    double Attenuation(std::size_t layer) const;
    // Waits for the inverse FFT plans the windows need, watching for a stop (planning cannot
    // be interrupted); false when a stop came first.
    bool AwaitPlans();
    // Makes layers 0 … index; false when stopped.
    bool MakeLayers(std::size_t index);
    // Spectral: the spectrum dz below the top of layer i (the entering spectrum times the
    // transfer function), carried on where it can be. With a step, it is that of the previous
    // depth, and the caller must multiply it by the step before use (in the pass that uses it).
    struct Transfer
    {
        Kiv::Image::SimpleImageC& transfer;
        const Kiv::Image::SimpleImageC* step;
    };
    Transfer TransferAt(Carry& c, std::size_t i, double dz);
    // Spectral: the field dz below the top of layer i, by the given window maker and carry.
    FieldPtr SpectralField(Refined::WindowMaker& windows, Carry& carry, std::size_t i, double dz);
    FieldPtr LegField(std::size_t i, double dz);
    // Publishes, measures and reports the field of depth z in layer `layer`, the legs above
    // first, as ExecZ does; true when stopped.
    bool Report(std::size_t layer, const FieldPtr& field);
    // Numerical integration: the padded field dz below the top of layer i; none when stopped.
    std::optional<Kiv::Image::SimpleImageC> PaddedAt(std::size_t i, double dz);

    Simulation& sim_;
    Worker& thread_;
    const Parameters prm_;
    const Media media_;
    const Refined::PaddedGrid grid_;
    const Simulation::Propagation propagation_;
    const int threads_;
    Refined::WindowMaker windows_;
    const std::shared_ptr<GridPool> pool_;
    std::vector<LayerState> layers_;
    Carry carry_;
    bool plansReady_ = false;
    double rowStep_  = 0;
    int rowCount_    = 0;
    std::vector<Lane> lanes_;
    std::optional<Kiv::Common::LanesAhead<FieldPtr>> rowsAhead_; // last: uses the members above
};

} // namespace Kiv::Application
