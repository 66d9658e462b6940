#pragma once

#include "companion/KivThread.h"
#include "sim/WorkerMessage.h"

namespace Kiv::Application {

// What the window's given operations see of the worker they run on, and the worker the window
// and the front end run the bodies on.
using Worker       = Kiv::Common::KivWorker<WorkerMessage>;
using WorkerThread = Kiv::Common::KivThread<WorkerMessage>;

} // namespace Kiv::Application
