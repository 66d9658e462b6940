#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "companion/LanesAhead.h"
#include "sim/DepthModel.h"
#include "sim/RunDescription.h"
#include "sim/RunSink.h"

namespace Kiv::Application {

// The depths of one run, whatever its model: the fields at depth z below the transducer, each
// published and reported as the depth operation does (every leg above it published, with a stop
// check after each; then the field itself, a stop check, its metrics and profile).
// The engine owns the layers: each layer's leg is made once, from the field crossing the
// boundary above, and the field arriving at each boundary is the same for every depth below it.
// A model supplies the legs (sim/DepthModel.h). The rows of a trace are made by one or two lanes
// side by side (row r on lane r mod lanes), at most one row ahead of the caller; each lane
// carries its transfer function on from its previous row, made afresh on a fixed schedule so
// that rounding cannot drift.
// Every stop seen throws RunStopped.
class DepthEngine
{
  public:
    // The leg of the first layer, made for the settings the engine runs it with.
    using FirstLeg = std::function<std::unique_ptr<const LayerLeg>(const LegSettings&)>;

    // One depth at a time, each transform on fftThreads threads.
    DepthEngine(const RunDescription& spec, RunSink& sink, const FirstLeg& first, int fftThreads);
    // The rows of a trace, asked for in increasing order (depths of ExecZ may come in any), on
    // `lanes` lanes (1 or 2, as many as the model's legs serve) of fftThreads threads each.
    DepthEngine(const RunDescription& spec, RunSink& sink, const FirstLeg& first, TraceDepths rows,
                int lanes, int fftThreads);
    ~DepthEngine();
    DepthEngine(const DepthEngine&)            = delete;
    DepthEngine& operator=(const DepthEngine&) = delete;

    // The field at depth z µm, published and reported.
    void ExecZ(double z);
    // The same for trace row `row` (of the rows given).
    void ExecRow(int row);

    // Boundaries crossed so far: each once per run, when nothing stopped it.
    int CrossingsMade() const;

    // Lanes and FFT threads per lane for a trace that may use `threads` cores. Legs by
    // integration keep their set-up from one depth to the next and take one lane.
    static int LanesFor(Propagation propagation, int threads)
    {
        return propagation == Propagation::AngularSpectrum ? Kiv::Common::LanesFor(threads) : 1;
    }
    static int FftThreadsPerLane(Propagation propagation, int threads)
    {
        return Kiv::Common::ThreadsPerLane(threads, LanesFor(propagation, threads));
    }

    // Rows a lane carries its transfer function on before making it afresh.
    static constexpr int reseedRows = 32;
    // Whether row (≥ firstRow) of a layer whose first row made is firstRow gets a transfer
    // function made afresh rather than carried on: the first row of each lane in the layer, and
    // every (reseedRows + 1)th row of that lane from there. Lane l makes the rows l, l + lanes, …
    static bool MakesFreshTransfer(int row, int lanes, int firstRow);

  private:
    struct Lane
    {
        std::size_t layer = 0;
        std::shared_ptr<const LayerLeg> leg;
        std::unique_ptr<LaneState> state;
        int lastRow = -1;
    };

    // The leg of layer i, the layers above made first; every arrival above it is known then.
    std::shared_ptr<const LayerLeg> LegOf(std::size_t i);
    // Makes or waits for what the legs need, once, before the first depth.
    void Start();
    // Publishes the fields arriving at every boundary above layer i, each followed by a check.
    void PublishArrivals(std::size_t layer);
    // The field dz below the top of layer `layer` on a lane.
    DepthField MakeOnLane(Lane& lane, std::size_t layer, double dz, TransferKind transfer);
    DepthField MakeRow(int laneIndex, int row);
    void Report(const DepthField& made);
    int FirstRowOf(std::size_t layer) const;

    const RunDescription spec_;
    RunSink& sink_;
    const TraceDepths rows_;
    const int lanes_;

    mutable std::mutex mutex_;
    // Made top down, as the depths reach them.
    std::vector<std::shared_ptr<const LayerLeg>> legs_;
    std::vector<FieldPtr> arrivals_; // at the bottom of each layer, once the next one is made
    std::size_t made_ = 0;           // deepest layer made
    int crossings_    = 0;

    std::vector<int> firstRows_; // of each layer: its first row below depth 0
    std::vector<Lane> laneState_;
    bool started_ = false;                                         // worker thread only
    std::optional<Kiv::Common::LanesAhead<DepthField>> rowsAhead_; // last: uses the members above
};

} // namespace Kiv::Application
