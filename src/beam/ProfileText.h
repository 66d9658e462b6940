#pragma once

#include <string>
#include <vector>

#include "beam/BeamState.h"

namespace Kiv::Application {

// A profile as text, the clipboard's and the front end's profile file: every sample in index
// order in the fifteen-digit general format, each followed by "\r\n".
std::string MakeProfileText(const std::vector<double>& profile, char decimalSeparator);
// The same of the shared beam profile, read under the profile lock.
std::string MakeProfileText(const BeamState& state, char decimalSeparator);

} // namespace Kiv::Application
