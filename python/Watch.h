#pragma once

#include <chrono>
#include <functional>

#include <pybind11/pybind11.h>

#include "PythonSink.h"

namespace Kiv::Application::Python {

// How often the caller's thread looks for Ctrl+C and progress while a run computes.
inline constexpr std::chrono::milliseconds watchInterval{20};

// Runs `run` on a thread of its own while the calling Python thread waits without the GIL,
// taking it back every watchInterval to run the signal handlers and to hand the progress to
// `progress` (None, or a callable taking done, total and text). A signal handler's exception
// (KeyboardInterrupt) or one raised by the callback stops the run and is raised here once the
// run has ended; the run's own failure is raised as it was thrown (a KivException as
// RuntimeError).
void RunWatched(PythonSink& sink, const std::function<void()>& run,
                const pybind11::object& progress);

} // namespace Kiv::Application::Python
