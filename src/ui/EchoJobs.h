#pragma once

#include <functional>

#include "plots/EchoData.h"
#include "sim/Parameters.h"

namespace Kiv::Application {

// The plot window's echo computations over the inputs that `snapshot` returns on the window
// thread when Compute is pressed: the lens of the panel over the specimen the tab names, below
// the panel's medium 1 (its thickness is the lens's distance for the A-scan).
Plots::EchoSource MakeEchoSource(std::function<Parameters()> snapshot);

} // namespace Kiv::Application
