#pragma once

#include <functional>
#include <optional>

#include "beam/BeamState.h"
#include "sim/Parameters.h"
#include "sim/Simulation.h"
#include "sim/WorkerMessage.h"

namespace Kiv::Application {

// Texts of the runs, as the window shows them.
struct Msg
{
    static constexpr const char* rerrCriticalAngle         = "0:Critical angle is out of range.";
    static constexpr const char* rstrExecZ                 = "&Exec. Z";
    static constexpr const char* rstrTraceZ                = "&Trace Z";
    static constexpr const char* rstrStop                  = "Stop";
    static constexpr const char* rstrMakingTransducerSonic = "Making the transducer's sonic...";
    static constexpr const char* rstrPropagating           = "Propagating through the medium...";
};

struct ThreadYieldTime
{
    static constexpr int execZ  = 5;
    static constexpr int traceZ = 5;
};

// The two worker bodies. Each loops: wait for a start, perform one run, report by messages.
class Workers
{
  public:
    Workers(const LiveParameters& params, BeamState& results) : sim_(params, results) {}

    void ExecZHandler(WorkerThread& execZThread);
    void TraceZHandler(WorkerThread& traceZThread);

    Simulation& Sim() { return sim_; }

    // Starts making the FFT plans that runs on an n × n grid need, on threads of their own, and
    // returns at once: the first run of that size then finds them made (or being made).
    static void PlanAhead(int n);

  private:
    // The source builder the check boxes choose; none when a builder stopped.
    std::optional<Source> MakeSource(WorkerThread& thread);
    // The depth operation the check boxes choose; true when the run was asked to stop.
    bool PropagateToDepth(WorkerThread& thread, double z, const FieldPtr& source, double d2);
    // The propagator the check boxes choose.
    Simulation::Propagation ChosenPropagation() const;
    // The runs under the refined model, after the beam was cleared: the same messages in the
    // same order, without the critical cone. True when stopped.
    bool RefinedExecZ(WorkerThread& thread);
    bool RefinedTraceZ(WorkerThread& thread);

    // The depth rows of a Trace Z: H rows from 0 to Z1 + Z2, announced by RowCount.
    struct TraceDepths
    {
        int h       = 0;
        double step = 0;
    };
    TraceDepths BeginRows(WorkerThread& thread);
    // Each row in turn: its depth sent, the row made by makeRow(r, z) (true when stopped),
    // its profile stored and its end sent. True when stopped.
    bool RunRows(WorkerThread& thread, const TraceDepths& depths,
                 const std::function<bool(int, double)>& makeRow);

    Simulation sim_;
};

} // namespace Kiv::Application
