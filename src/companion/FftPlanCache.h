#pragma once

#include <string>

namespace Kiv::SignalProcess {

// Measured FFT plans kept between runs, so that planning is paid once per machine rather than
// once per process. Neither call ever fails a run: a file that cannot be used is ignored and the
// plans are simply measured again.

// $XDG_CACHE_HOME/velmaris/fftw-wisdom when XDG_CACHE_HOME is an absolute path, else
// $HOME/.cache/velmaris/fftw-wisdom; empty when neither is known.
std::string DefaultPlanCachePath();

// Loads the plans kept at path. False when the file is missing, unreadable, corrupt, or was
// written by another FFT library version or another kind of processor.
bool LoadPlanCache(const std::string& path);

// Writes the plans of this process to path when some were made since the last load or save:
// to a temporary file beside it, renamed over it once complete, so that two processes finishing
// at once leave one whole file. False when nothing was written (nothing new, the planner busy,
// or the place not writable).
bool SavePlanCache(const std::string& path);

} // namespace Kiv::SignalProcess
