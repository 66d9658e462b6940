#pragma once

#include <memory>

#include "beam/BeamState.h"
#include "run/DepthEngine.h"
#include "run/LiveParameters.h"
#include "run/Simulation.h"
#include "run/Worker.h"
#include "sim/Parameters.h"
#include "sim/RunDescription.h"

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

// The two worker bodies. Each loops: wait for a start, take the run's description from the
// live parameters, perform the run on the depth engine, report by messages.
class Workers
{
  public:
    Workers(const LiveParameters& params, BeamState& results)
        : params_(params), results_(results), sim_(params, results)
    {}

    void ExecZHandler(WorkerThread& execZThread);
    void TraceZHandler(WorkerThread& traceZThread);

    Simulation& Sim() { return sim_; }

    // Starts making the FFT plans that runs on an n × n grid need, on threads of their own, and
    // returns at once: the first run of that size then finds them made (or being made).
    static void PlanAhead(int n);

  private:
    // One run of either kind, between its start and its last message.
    void ExecZRun(WorkerThread& thread);
    void TraceZRun(WorkerThread& thread);

    const LiveParameters& params_;
    BeamState& results_;
    Simulation sim_;
};

} // namespace Kiv::Application
