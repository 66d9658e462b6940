#pragma once

#include <string>

#include "beam/BeamState.h"

namespace Kiv::Application {

// The beam profile as clipboard text: every sample in index order in the fifteen-digit general
// format, each followed by "\r\n". Read under the profile lock.
std::string MakeProfileText(const BeamState& state, char decimalSeparator);

} // namespace Kiv::Application
