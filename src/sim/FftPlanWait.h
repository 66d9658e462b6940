#pragma once

#include "companion/KivThread.h"

namespace Kiv::Application {

// Makes the FFT plans of size n × n on `threads` threads that the named directions need, on a
// thread of its own, and waits for them while polling the stop request every 10 ms: measuring
// a plan takes up to a second and cannot be interrupted. False when a stop came first; the
// plans are then finished in the background and serve a later run. Returns at once for plans
// already awaited in this process.
bool AwaitFftPlans(int n, int threads, bool forward, bool inverse,
                   const Kiv::Common::KivWorkerBase& stopPoll);

} // namespace Kiv::Application
