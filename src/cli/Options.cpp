#include "cli/Options.h"

#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

#include "companion/NumberFormat.h"
#include "sim/Geometry.h"

namespace Kiv::Application::Cli {

using Kiv::Common::FormatG15;

namespace {

// Inputs that only the window's beam view reads have no option here.
bool IsBatchInput(Input id)
{
    return id != Input::LowerThreshold && id != Input::UpperThreshold;
}

double ParseNumber(const std::string& option, const std::string& text)
{
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value     = 0;
    const auto parse = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || parse.ec != std::errc() || parse.ptr != digits.data() + digits.size() ||
        !std::isfinite(value))
        throw UsageError("--" + option + ": '" + text + "' is not a number");
    return value;
}

int ParseInteger(const std::string& option, const std::string& text)
{
    int value        = 0;
    const auto parse = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || parse.ec != std::errc() || parse.ptr != text.data() + text.size())
        throw UsageError("--" + option + ": '" + text + "' is not a whole number");
    return value;
}

void SetInput(Options& options, const InputSpec& spec, const std::string& text)
{
    const std::string option(spec.option);
    const double value = RoundToDecimals(ParseNumber(option, text), spec.decimals);
    if (!(value >= spec.minimum && value <= spec.maximum))
        throw UsageError("--" + option + " " + text + " is out of range [" +
                         FormatG15(spec.minimum) + ", " + FormatG15(spec.maximum) + "]");
    options.params.Set(spec.id, value);
    if (spec.id == Input::HalfAngle)
        options.params.Set(Flag::HalfAngle, true);
}

// Applies one option with its value (empty for switches). Returns false if it is unknown.
bool Apply(Options& options, const std::string& name, const std::string& value)
{
    if (const auto id = InputByOption(name); id && IsBatchInput(*id)) {
        SetInput(options, Spec(*id), value);
    } else if (name == "grid") {
        const int n = ParseInteger(name, value);
        if (n != 256 && n != 512 && n != 1024)
            throw UsageError("--grid " + value + ": the grid size must be 256, 512 or 1024");
        options.params.fullPixelWidth = n;
    } else if (name == "method") {
        if (value != "angular-spectrum" && value != "numerical-integration")
            throw UsageError("--method " + value +
                             ": use angular-spectrum or numerical-integration");
        options.params.Set(Flag::NumericalIntegration, value == "numerical-integration");
    } else if (name == "transducer-method") {
        if (value != "levels" && value != "integration")
            throw UsageError("--transducer-method " + value + ": use levels or integration");
        options.params.Set(Flag::NumericalIntegForTransducer, value == "integration");
    } else if (name == "threads") {
        const int threads = ParseInteger(name, value);
        if (threads < 0 || threads > 256)
            throw UsageError("--threads " + value + " is out of range [0, 256]");
        options.threads = threads;
    } else if (name == "profile" || name == "trace") {
        if (value.empty())
            throw UsageError("--" + name + " needs a file name");
        (name == "profile" ? options.profilePath : options.tracePath) = value;
    } else {
        return false;
    }
    return true;
}

bool IsSwitch(const std::string& name)
{
    return name == "attenuation" || name == "quiet" || name == "help";
}

void ApplySwitch(Options& options, const std::string& name)
{
    if (name == "attenuation")
        options.params.Set(Flag::Attenuation, true);
    else if (name == "quiet")
        options.quiet = true;
    else
        options.help = true;
}

void CheckCoupling(Options& options, bool zGiven)
{
    Parameters& p = options.params;
    if (!FullWidthExceedsDiameter(p.Get(Input::FullWidth), p.Get(Input::D)))
        throw UsageError("--full-width " + FormatG15(p.Get(Input::FullWidth)) +
                         " must be larger than --diameter " + FormatG15(p.Get(Input::D)));
    const double total = p.TotalDepth();
    if (DepthWithinMedia(p.Get(Input::Z), total))
        return;
    if (zGiven)
        throw UsageError("--z " + FormatG15(p.Get(Input::Z)) +
                         " lies below the bottom of medium 2: it must not exceed --z1 + --z2 = " +
                         FormatG15(total));
    // As in the window, a depth left at its start value drops to the new bottom.
    p.Set(Input::Z, total);
}

} // namespace

Options ParseOptions(const std::vector<std::string>& args)
{
    Options options;
    std::size_t i = 0;
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        options.help = true;
        return options;
    }
    if (args.empty())
        throw UsageError("no command given; use exec-z or trace-z (see --help)");
    if (args[0] == "exec-z")
        options.command = Command::ExecZ;
    else if (args[0] == "trace-z")
        options.command = Command::TraceZ;
    else
        throw UsageError("unknown command '" + args[0] + "'; use exec-z or trace-z (see --help)");

    std::set<std::string> seen;
    for (i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0 || arg.size() == 2)
            throw UsageError("unexpected argument '" + arg + "' (see --help)");
        std::string name = arg.substr(2);
        std::string value;
        bool hasValue = false;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value    = name.substr(eq + 1);
            name     = name.substr(0, eq);
            hasValue = true;
        }
        if (!seen.insert(name).second)
            throw UsageError("--" + name + " is given twice");
        if (IsSwitch(name)) {
            if (hasValue)
                throw UsageError("--" + name + " takes no value");
            ApplySwitch(options, name);
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= args.size())
                throw UsageError("--" + name + " needs a value");
            value = args[++i];
        }
        if (!Apply(options, name, value))
            throw UsageError("unknown option '--" + name + "' (see --help)");
    }
    if (options.help)
        return options;
    if (options.command == Command::ExecZ && seen.count("trace"))
        throw UsageError("--trace belongs to trace-z; exec-z leaves the trace image empty");
    if (options.command == Command::TraceZ && seen.count("z"))
        throw UsageError("--z belongs to exec-z; trace-z runs from 0 to --z1 + --z2");
    if (!options.profilePath.empty() && options.profilePath == options.tracePath)
        throw UsageError("--profile and --trace name the same file");
    CheckCoupling(options, seen.count("z") > 0);
    return options;
}

std::string UsageText()
{
    std::ostringstream out;
    out << "usage: velmaris-sim exec-z  [options]   field at depth --z\n"
           "       velmaris-sim trace-z [options]   --height-reso depths from 0 to --z1 + --z2\n"
           "\n"
           "Writes one JSON object to standard output: the inputs used, d2 (the radius in\n"
           "pixels after the critical-angle cut), and the metrics peak_height, beam_radius,\n"
           "power_density_ratio and axis_peak with the centre-line profile (exec-z), or the\n"
           "metrics of every depth under rows with the last depth's profile (trace-z).\n"
           "axis_peak is the largest magnitude next to the beam axis: for exec-z of the four\n"
           "samples around it; for the rows of trace-z of the two profile values beside it\n"
           "(columns N/2 - 1 and N/2 of the trace row, each the mean of the two centre rows).\n"
           "\n"
           "Inputs (default, range):\n";
    for (const auto& spec : InputTable()) {
        if (!IsBatchInput(spec.id))
            continue;
        std::string name = "  --" + std::string(spec.option) + " X";
        name.resize(22, ' ');
        out << name << FormatG15(spec.defaultValue) << " " << spec.unit << ", ["
            << FormatG15(spec.minimum) << ", "
            << (spec.id == Input::Z ? std::string("--z1 + --z2") : FormatG15(spec.maximum)) << "]"
            << (spec.decimals ? ", " + std::to_string(spec.decimals) + " decimals" : "") << "\n";
    }
    out << "  --grid N              512: 256, 512 or 1024 samples per side\n"
           "  --half-angle X        given: a spherical cap of that half-angle (else a flat disc)\n"
           "  --attenuation         apply attenuation and the boundary's transmission factor\n"
           "  --method M            angular-spectrum (default) or numerical-integration\n"
           "  --transducer-method M levels (default) or integration: how a cap is built\n"
           "  --threads N           FFT threads; 0 (default) = one per core\n"
           "  --profile FILE        the profile, one value per line (CR LF), 15 digits\n"
           "  --trace FILE          trace-z: the trace image as .npy float64, H rows x N columns\n"
           "  --quiet               no progress bar (shown only on a terminal anyway)\n"
           "  --help                this text\n"
           "\n"
           "Values are rounded to their decimals as the window's spin boxes do. --full-width\n"
           "must exceed --diameter, and --z must not exceed --z1 + --z2 (left at its default,\n"
           "it drops to that bottom).\n"
           "Exit status: 0 done, 1 run failed, 2 bad input (nothing computed), 130 interrupted.\n";
    return out.str();
}

} // namespace Kiv::Application::Cli
