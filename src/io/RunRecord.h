#pragma once

#include "beam/BeamState.h"
#include "io/ResultDocument.h"
#include "sim/Parameters.h"
#include "sim/WorkerMessage.h"

namespace Kiv::Application::Io {

// What a run leaves to report, collected from its messages for the window's exports and the
// front end's document alike: the inputs it ran with, its metrics (every row's for a
// trace, taken as the rows arrive) and its profile, as the front end's result document holds
// them. Only a run that completed counts; the trace image stays in the shared results, so the
// record also says whether those still hold this run's image.
class RunRecord
{
  public:
    // A run starts with these inputs; what the last run left is forgotten.
    void Begin(bool trace, const Parameters& params);
    // Takes each message of the run as it is delivered; results are read on completion, while the
    // worker waits for that message to be delivered.
    void Note(const WorkerMessage& message, const BeamState& results);
    // The trace image was reallocated (N or H changed): it no longer holds this run's rows.
    void ForgetTraceImage() { traceImage_ = false; }

    bool Completed() const { return completed_; }
    bool HasTraceImage() const { return completed_ && traceImage_; }
    const RunResult& Result() const { return result_; }

  private:
    void NoteWhatTheRunLeft(const BeamState& results);

    RunResult result_;
    bool completed_  = false;
    bool traceImage_ = false;
    double rowZ_     = 0;
};

} // namespace Kiv::Application::Io
