#pragma once

#include <atomic>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "beam/BeamInfo.h"
#include "cli/Options.h"
#include "cli/Progress.h"
#include "companion/SimpleImage.h"
#include "io/ResultDocument.h"

namespace Kiv::Application::Cli {

struct BatchOutcome
{
    enum class Status { Completed, Failed, Interrupted };
    Status status = Status::Failed;
    std::string failure;  // the failed run's text ("0:Critical angle is out of range.")
    Io::RunResult result; // what the document reports of a completed run
    Kiv::Image::SimpleImage trace;
};

// Runs the window's worker body for the command on a worker thread whose messages come back to
// this thread through a plain loop, turning them into progress and results. A nonzero
// interrupt (set by a signal handler) stops the run through the worker's Stop.
BatchOutcome RunBatch(const Options& options, ProgressBar& progress,
                      const volatile std::sig_atomic_t& interrupt);

} // namespace Kiv::Application::Cli
