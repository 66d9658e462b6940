#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/Parameters.h"

namespace Kiv::Application::Cli {

// Bad input on the command line: one line for the user, exit status 2, nothing computed.
class UsageError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

enum class Command { ExecZ, TraceZ };

// What one invocation of the batch front end asks for.
struct Options
{
    Command command   = Command::ExecZ;
    Parameters params = Parameters::Defaults();
    int threads       = 0; // FFT threads; 0 = one per core
    std::string profilePath;
    std::string tracePath;
    bool quiet = false;
    bool help  = false;
};

// Parses the arguments after the program name. Every value is rounded to its input's decimal
// places, as the window's spin boxes hold it, and range-checked; W > D and Z ≤ Z1 + Z2 are
// checked as the window's coupling rules keep them. Throws UsageError.
Options ParseOptions(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();

} // namespace Kiv::Application::Cli
