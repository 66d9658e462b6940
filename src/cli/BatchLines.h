#pragma once

#include <csignal>
#include <istream>

#include "cli/BatchRun.h"
#include "cli/Options.h"
#include "io/ResultDocument.h"

namespace Kiv::Application::Cli {

// The result document's content of one finished run.
Io::RunResult ToRunResult(const Options& options, const BatchOutcome& outcome);

// velmaris-sim batch: one run per line of in, a JSON object with "command" ("exec-z",
// "trace-z", "vz" or "ascan") and any fields of the inputs object (vz and ascan also "layers"
// and their own numbers, named as their options with _ for -, and ascan a "pulse"; trace-z
// "two_way" as --two-way); one result
// document per line on outFd, in order, the same document a single run prints, written as each run
// ends. A line that cannot run gives {"line": L, "error": "..."} and the batch goes on; blank lines
// are skipped, and a line longer than a parameter file may be is refused unread. A line whose
// inputs carry warnings has them on stderr too, "velmaris-sim: line L: warning: ...". The FFT plans
// of a grid size are made by its first run and kept for the rest. Returns the exit status: 0 every
// line ran, 1 a line failed or the output could not be written (reported on stderr), 128 + signal
// when interrupted.
int RunLines(const Options& options, std::istream& in, int outFd,
             const volatile std::sig_atomic_t& interrupt);

} // namespace Kiv::Application::Cli
