#pragma once

#include <functional>
#include <vector>

#include "beam/BeamState.h"
#include "beam/Metrics.h"
#include "companion/SimpleImage.h"
#include "sim/WorkerMessage.h"

namespace Kiv::Application {

// Thrown by a stop check that found the run asked to stop: the run is abandoned where it stands,
// sends nothing more and stores nothing more. Caught where a run (or one of the window's given
// operations) began; not a failure, so not a std::exception.
struct RunStopped
{
};

// The one way a run's kernels learn of a stop. Check() stands where a run's stop checks stand
// (after each leg, depth row, level or column); Requested() is the same answer without side
// effects, cheap and callable from any thread, for long loops between checks, which then end
// early and leave a result that the next Check() discards.
class RunStop
{
  public:
    virtual ~RunStop() = default;
    void Check()
    {
        if (CheckRequested())
            throw RunStopped{};
    }
    virtual bool Requested() const = 0;
    // Requested() as a function, for the companion's waits (plans, lanes).
    std::function<bool()> AsPoll() const
    {
        return [this] { return Requested(); };
    }

  protected:
    // The check itself (a worker's WaitStop()).
    virtual bool CheckRequested() = 0;
};

// Whether a stop was requested of a poll that may be absent (none: a call outside a run).
inline bool StopSeen(const RunStop* poll)
{
    return poll && poll->Requested();
}

// Where a run's kernels report, besides its stop: messages for the window, and the results it
// shares with the window, each stored only while the run is current (a stopped run that is still
// computing stores nothing).
class RunSink : public RunStop
{
  public:
    virtual void Send(WorkerMessage message) = 0;
    // A leg's field as the last field computed.
    virtual void Publish(const FieldPtr& field) = 0;
    // The field at depth with its metrics: the threshold stored, the metrics sent, the profile
    // stored. Throws RunStopped when the run was stopped before the threshold could be stored.
    virtual void Report(const FieldPtr& field, const BeamMeasure& measure) = 0;
    // The centre-line profile of a field, or given magnitudes of an observation line.
    virtual void StoreProfile(const Kiv::Image::SimpleImageC& field) = 0;
    virtual void StoreProfile(const std::vector<double>& magnitudes) = 0;
};

// A stop that never comes: for kernels called outside a run (benchmarks, tests, figures).
class NeverStop final : public RunStop
{
  public:
    bool Requested() const override { return false; }

  protected:
    bool CheckRequested() override { return false; }
};

// Runs fn and says whether it ended in a stop: for the callers whose interface answers "stopped"
// with a value.
template <class Fn> bool EndsInStop(Fn&& fn)
{
    try {
        fn();
        return false;
    } catch (const RunStopped&) {
        return true;
    }
}

} // namespace Kiv::Application
