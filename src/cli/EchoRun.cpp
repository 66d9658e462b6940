/*
 * Runs the two echo commands, vz and ascan, from parsed options and turns each result into its
 * JSON document. Both resolve the options' layer stack first and copy the parameters and layers
 * into the result. They pass the stop object down to the Echo computation, so a run can end part
 * way. An ascan also chooses its pulse from a batch line, a --pulse file or a Gaussian built from
 * the options. Input faults come out as UsageError, and the pulse's own errors are rewrapped to
 * name where the pulse came from.
 */
#include "cli/EchoRun.h"

#include "cli/Reflectance.h"
#include "companion/General.h"
#include "companion/KivException.h"
#include "companion/NumberFormat.h"
#include "io/ParameterFile.h"

namespace Kiv::Application::Cli {

using Kiv::Common::FormatG15;
using Kiv::Common::KivException;

namespace {

// Picks the pulse in a fixed order: a batch line's "pulse" field, then a Gaussian when no --pulse
// file is named, then the file. With neither --centre-frequency nor --bandwidth, a frequency of 50
// gives a Gaussian centred at 50 with bandwidth 25.
Echo::Pulse PulseOf(const Options& options)
{
    if (options.pulse) {
        try {
            return Io::ReadPulse(*options.pulse);
        } catch (const KivException& e) {
            throw UsageError("field \"pulse\": " + e.Message());
        }
    }
    if (options.pulsePath.empty()) {
        const double centre =
            options.centreFrequency > 0 ? options.centreFrequency : options.params.Get(Input::F);
        return Echo::GaussianPulse(centre, options.bandwidth > 0 ? options.bandwidth : centre / 2);
    }
    const std::string name = Kiv::Common::General::QuoteName(options.pulsePath);
    // The file is read under the same size cap as a parameter file. A read failure, text that is
    // not JSON and a bad spectrum each become a UsageError that names the file.
    auto file = Kiv::Common::General::ReadSmallFile(options.pulsePath, Io::maxParameterFileBytes);
    if (!file.error.empty())
        throw UsageError("--pulse " + name + ": cannot read the file: " + file.error);
    try {
        return Io::ReadPulse(Io::ParseJson(file.bytes));
    } catch (const Io::JsonError& e) {
        throw UsageError("--pulse " + name + ": not JSON: " + e.what());
    } catch (const KivException& e) {
        throw UsageError("--pulse " + name + ": " + e.Message());
    }
}

} // namespace

Io::VzResult RunVz(const Options& options, RunStop* stop)
{
    const ReflectanceStack stack = ResolveStack(options);
    // Without --z-to the range ends at the thickness of the first layer, the coupling fluid. The
    // negated comparison also refuses a NaN end.
    const double zTo             = options.zTo.value_or(stack.layers.front().thicknessUm);
    if (!(zTo > options.zFrom))
        throw UsageError("--z-to " + FormatG15(zTo) + " must exceed --z-from " +
                         FormatG15(options.zFrom) +
                         (options.zTo ? "" : " (--z-to is the coupling fluid's thickness)"));
    Io::VzResult result;
    result.params  = options.params;
    result.layers  = stack.layers;
    const double f = options.params.Get(Input::F);
    // steps counts intervals, so the curve has one more sample: 1000 steps give 1001 points from
    // zFrom to zTo.
    result.curve =
        Echo::ComputeVz(options.params, stack.layers, options.zFrom, zTo, options.steps + 1, stop);
    result.rayleigh =
        Echo::RayleighWaveOf(result.curve, Echo::LensOf(options.params), stack.media, f);
    return result;
}

Io::AScanResult RunAScan(const Options& options, RunStop* stop,
                         const Echo::FrequencyProgress& progress)
{
    const ReflectanceStack stack = ResolveStack(options);
    Io::AScanResult result;
    result.params      = options.params;
    result.layers      = stack.layers;
    result.pulse       = PulseOf(options);
    result.frequencies = options.frequencies;
    result.scan        = Echo::ComputeAScan(options.params, stack.layers, result.pulse,
                                            options.frequencies, stop, progress);
    return result;
}

// Chooses by command: anything that is not vz runs as an ascan.
std::string EchoJson(const Options& options, RunStop* stop, const std::string& program,
                     const Echo::FrequencyProgress& progress)
{
    return options.command == Command::Vz
               ? Io::VzJson(RunVz(options, stop), program)
               : Io::AScanJson(RunAScan(options, stop, progress), program);
}

} // namespace Kiv::Application::Cli
