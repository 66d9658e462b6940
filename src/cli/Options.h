#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "io/Json.h"
#include "sim/LayerDescription.h"
#include "sim/Parameters.h"

namespace Kiv::Application::Cli {

// Bad input on the command line: one line for the user, exit status 2, nothing computed.
class UsageError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

enum class Command { ExecZ, TraceZ, Reflectance, Vz, AScan };

// What one invocation of the batch front end asks for.
struct Options
{
    Command command   = Command::ExecZ;
    Parameters params = Parameters::Defaults();
    int threads       = 0; // FFT threads; 0 = one per core
    std::string profilePath;
    std::string tracePath;
    std::string paramsPath; // --params: the parameters the options start from
    // The stack as --layer gave it (compact form, top down), the --specimen below medium 1, or
    // the "layers" of the --params file; read once the frequency is settled.
    std::vector<std::string> layers;
    std::string specimen;
    std::optional<Io::JsonValue> fileLayers;
    double angleStep = 0.1;  // deg
    double angleMax  = 89.9; // deg
    // vz: the lens's distances from the specimen, um (to: the coupling fluid's thickness when
    // not given), and the steps between them.
    double zFrom = 0;
    std::optional<double> zTo;
    int steps = 1000;
    // ascan: the Gaussian pulse, MHz (0: the frequency, and half the centre), or the spectrum of
    // --pulse; the frequencies summed over its band.
    double centreFrequency = 0;
    double bandwidth       = 0;
    std::string pulsePath;
    std::optional<Io::JsonValue> pulse; // a batch line's "pulse"
    int frequencies = 512;
    // --speed1, --speed2 (option name, m/s): wavelengths at the frequency the options end with.
    std::vector<std::pair<std::string, double>> speeds;
    bool twoWay  = false; // trace-z --two-way: the pulse-echo response too
    bool batch   = false; // velmaris-sim batch: runs read from standard input
    bool quiet   = false;
    bool help    = false;
    bool version = false;
};

// Parses the arguments after the program name. A --params file is read first and the other
// options override it. Every value is rounded to its input's decimal places, as the window's
// spin boxes hold it, and range-checked; W > D and Z ≤ Z1 + Z2 are checked as the window's
// coupling rules keep them. Throws UsageError.
Options ParseOptions(const std::vector<std::string>& args);

// Checks W > D and Z ≤ Z1 + Z2 for a run; a depth not given drops to the bottom of medium 2,
// as the window's does. Throws UsageError.
void CheckCoupling(Options& options, bool zGiven);

// Puts a stack into the parameters of a run (Io::ApplyStack). Throws UsageError, its text led by
// the source of the stack, when a value is out of range or the stack is a specimen under the
// specified model.
void ApplyLayers(Parameters& params, const std::vector<LayerDescription>& stack,
                 const std::string& source);

// Whether the option is one of the numbers vz and ascan take (--z-from, --z-to, --steps,
// --frequencies, --centre-frequency, --bandwidth).
bool IsEchoValue(const std::string& option);
// Sets such a number; `what` names it in the error (the option or a batch line's field). Throws
// UsageError when it is out of range, or not whole for a count.
void SetEchoValue(Options& options, const std::string& option, double value,
                  const std::string& what);

// Whether an input has an option and a batch field: the display thresholds, which only the
// window's beam view reads, have none.
bool IsBatchInput(Input id);

// The text of --version (Usage.cpp).
std::string VersionText();

// The text of --help (Usage.cpp).
std::string UsageText();

} // namespace Kiv::Application::Cli
