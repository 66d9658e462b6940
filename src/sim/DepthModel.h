#pragma once

#include <memory>
#include <optional>

#include "beam/BeamState.h"
#include "beam/Metrics.h"
#include "sim/RunDescription.h"
#include "sim/RunSink.h"

namespace Kiv::Application {

// What a model plugs into the depth engine (run/DepthEngine): the leg of each layer, made from
// the field entering it, which gives the field at any depth in the layer, measures it, and
// crosses the boundary below. The engine owns the layers, the lanes, the schedule of fresh
// transfer functions, publishing and stops.

// A depth's field, with its metrics.
struct DepthField
{
    FieldPtr field;
    BeamMeasure measure;
};

// How the engine runs a model's legs.
struct LegSettings
{
    // Threads of each transform.
    int fftThreads = 1;
    // Depths a lane advances between two of its depths in one layer, µm (the rows' step times
    // the lanes); 0 when no transfer function is carried on (a single depth).
    double strideUm = 0;
    // A series of depths (a trace) may take routes that round differently from the literal
    // single-depth operation (inverse-only transforms, the quarter path, paired sums); a single
    // depth keeps the literal route's bits.
    bool series = false;
};

// Whether a depth's transfer function is made afresh or carried on by one stride from the
// lane's previous depth in the same layer.
enum class TransferKind { Fresh, Carried };

// What one lane keeps from one of its depths to its next: a carried transfer function, scratch.
struct LaneState
{
    virtual ~LaneState() = default;
};

class LayerLeg
{
  public:
    virtual ~LayerLeg() = default;

    // Lanes that may call FieldAt side by side, each with its own lane state (1: one at a time).
    virtual int MaxLanes() const                        = 0;
    virtual std::unique_ptr<LaneState> MakeLane() const = 0;
    // Makes or waits for what the legs of this run will need before the first depth (FFT plans),
    // watching for a stop; false when a stop came first.
    virtual bool Prepare(const RunStop& stop) const = 0;

    // The field dz µm below the layer's top (dz = 0 at the transducer: the source itself), with
    // its metrics. A poll that sees a stop may end early with a field the caller discards.
    virtual DepthField FieldAt(double dz, LaneState& lane, TransferKind transfer,
                               const RunStop& poll) const = 0;

    // The field arriving at the layer's bottom (published as a leg of every deeper depth) and
    // the leg of the layer below, entered through the boundary. None when a poll saw a stop.
    struct Crossing
    {
        FieldPtr arriving;
        std::unique_ptr<const LayerLeg> below;
    };
    virtual std::optional<Crossing> Cross(const RunStop& poll) const = 0;
};

} // namespace Kiv::Application
