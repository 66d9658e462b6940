/*
 * Turns the batch front end's arguments into an Options value and refuses anything it cannot run
 * with a one-line UsageError. ParseOptions reads the command word, then any --params file, then
 * each --name value or --name=value pair through Apply or ApplySwitch, recording every name seen.
 * That set of names drives the per-command checks: which options a command accepts and which
 * contradict each other. For exec-z and trace-z it also drives, in order, the conversion of speeds
 * to wavelengths, the layer stack and the depth check. Each of those steps needs the final
 * frequency and media. ApplyLayers, SetEchoValue and CheckCoupling are exported beside
 * ParseOptions.
 */
#include "cli/Options.h"

#include <charconv>
#include <cmath>
#include <set>

#include "cli/Reflectance.h"
#include "companion/General.h"
#include "companion/KivException.h"
#include "companion/NumberFormat.h"
#include "io/Choices.h"
#include "io/ParameterFile.h"
#include "io/StackFile.h"
#include "sim/Geometry.h"

namespace Kiv::Application::Cli {

using Kiv::Common::FormatG15;

// Only the two display thresholds are left out; every other input can be set as an option.
bool IsBatchInput(Input id)
{
    return id != Input::LowerThreshold && id != Input::UpperThreshold;
}

namespace {

// A leading '+' is dropped because from_chars accepts only '-'. The whole text must parse: '3.5x'
// fails on the leftover character and '1e400' fails as out of range. 'inf' and 'nan' do parse, but
// they are refused as not finite.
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

// The text must be digits with an optional '-' and lie within int's range; '512.0' fails the
// leftover check.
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
    // The value is rounded to the input's decimal places before the range test. With one decimal,
    // 9.96 becomes 10 and is then tested as 10.
    const double value = RoundToDecimals(ParseNumber(option, text), spec.decimals);
    if (!InputAccepts(spec.id, value))
        throw UsageError("--" + option + " " + text + " is out of range [" +
                         FormatG15(spec.minimum) + ", " + FormatG15(spec.maximum) + "]");
    options.params.Set(spec.id, value);
    // An explicit half-angle also sets Flag::HalfAngle, so giving the value alone is enough to
    // switch it on.
    if (spec.id == Input::HalfAngle)
        options.params.Set(Flag::HalfAngle, true);
}

// Applies one option with its value (empty for switches). Returns false if it is unknown.
bool Apply(Options& options, const std::string& name, const std::string& value)
{
    // The tests run in order, so an input's option name wins over every later name test. A
    // threshold's option skips this branch and is reported as unknown unless a later test claims
    // its name.
    if (const auto id = InputByOption(name); id && IsBatchInput(*id)) {
        SetInput(options, Spec(*id), value);
    } else if (name == "grid") {
        const int n = ParseInteger(name, value);
        // Only the three sizes 256, 512 and 1024 are accepted.
        if (n != 256 && n != 512 && n != 1024)
            throw UsageError("--grid " + value + ": the grid size must be 256, 512 or 1024");
        options.params.fullPixelWidth = n;
    } else if (const Io::Choice* choice = Io::ChoiceByOption(name)) {
        if (!choice->SetByWord(options.params, value))
            throw UsageError("--" + name + " " + value + ": use " + std::string(choice->off) +
                             " or " + std::string(choice->on));
    } else if (Io::SpeedFieldByName(name)) {
        // Speeds are only stored here. They become wavelengths in ApplySpeeds, once every option,
        // the frequency included, has been applied.
        options.speeds.push_back({name, ParseNumber(name, value)});
    } else if (name == "threads") {
        const int threads = ParseInteger(name, value);
        // 0 is accepted and, per the field, means one thread per core.
        if (threads < 0 || threads > maxThreads)
            throw UsageError("--threads " + value + " is out of range [0, " +
                             std::to_string(maxThreads) + "]");
        options.threads = threads;
    } else if (name == "layer" || name == "specimen") {
        if (value.empty())
            throw UsageError("--" + name + " needs a layer: a material or a kind, then key=value");
        // --layer may repeat, since ParseOptions exempts it from the twice check, and each one
        // adds a layer top down. --specimen holds a single layer.
        if (name == "layer")
            options.layers.push_back(value);
        else
            options.specimen = value;
    } else if (name == "wave") {
        const auto wave = WaveByName(value);
        if (!wave)
            throw UsageError("--wave " + value + ": use longitudinal, shear or both");
        options.params.wave = *wave;
    } else if (name == "angle-step" || name == "angle-max") {
        // Angles are rounded to three decimals before the test, so a step of 0.0004 becomes 0 and
        // fails the open lower bound.
        const double angle = RoundToDecimals(ParseNumber(name, value), 3);
        if (name == "angle-step" ? !(angle > 0 && angle <= 10) : !(angle >= 0 && angle < 90))
            throw UsageError("--" + name + " " + value + " is out of range " +
                             (name == "angle-step" ? "(0, 10]" : "[0, 90)"));
        (name == "angle-step" ? options.angleStep : options.angleMax) = angle;
    } else if (IsEchoValue(name)) {
        // The option and the text as typed are passed on, so the error quotes exactly what the
        // user gave.
        SetEchoValue(options, name, ParseNumber(name, value), "--" + name + " " + value);
    } else if (name == "pulse") {
        if (value.empty())
            throw UsageError("--pulse needs a file name");
        options.pulsePath = value;
    } else if (name == "params") {
        // Read before every other option; see ParseOptions.
    } else if (name == "profile" || name == "trace") {
        if (value.empty())
            throw UsageError("--" + name + " needs a file name");
        (name == "profile" ? options.profilePath : options.tracePath) = value;
    } else {
        // A false return lets ParseOptions report the option as unknown in its own words.
        return false;
    }
    return true;
}

bool IsSwitch(const std::string& name)
{
    // Switches take no value, so ParseOptions refuses a form such as --quiet=1.
    return name == "attenuation" || name == "no-attenuation" || name == "quiet" || name == "help" ||
           name == "version" || name == "two-way";
}

// ApplySwitch is reached only after IsSwitch, so the final else can only be --help.
void ApplySwitch(Options& options, const std::string& name)
{
    if (name == "attenuation" || name == "no-attenuation")
        options.params.Set(Flag::Attenuation, name == "attenuation");
    else if (name == "quiet")
        options.quiet = true;
    else if (name == "version")
        options.version = true;
    else if (name == "two-way")
        options.twoWay = true;
    else
        options.help = true;
}

// Whether an option of the arguments gives --transducer the flat disc's word.
bool NamesFlatDisc(const std::vector<std::string>& args, const std::set<std::string>& seen)
{
    // Rescans the raw arguments because the parsed parameters no longer show which word the user
    // typed. Both --transducer=word and --transducer word are matched.
    const Io::Choice& transducer = Io::ChoiceOf(Io::ChoiceId::Transducer);
    const std::string name(transducer.option);
    // The seen test skips the scan when --transducer was never given on the command line, so a
    // flat disc from a parameter file does not count.
    if (!seen.count(name))
        return false;
    // Scanning starts at 1 to skip the command word.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == "--" + name + "=" + std::string(transducer.off) ||
            (args[i] == "--" + name && i + 1 < args.size() && args[i + 1] == transducer.off))
            return true;
    return false;
}

std::string ReadWholeFile(const std::string& path)
{
    // The same size cap applies as for --pulse files, and a read failure becomes a UsageError
    // naming the path.
    auto file = Kiv::Common::General::ReadSmallFile(path, Io::maxParameterFileBytes);
    if (!file.error.empty())
        throw UsageError("--params " + Kiv::Common::General::QuoteName(path) +
                         ": cannot read the file: " + file.error);
    return std::move(file.bytes);
}

// Starts the options from a parameter file; returns the fields it gave.
std::vector<std::string> ApplyParamsFile(Options& options, const std::string& path)
{
    try {
        // The file replaces the whole parameter set, defaults included. Its layers wait in
        // fileLayers until ApplyRunStack, and threads are taken only when the file gives them.
        const Io::ParametersRead read = Io::ReadParameterFile(ReadWholeFile(path));
        options.params                = read.params;
        options.fileLayers            = read.layers;
        if (read.threads)
            options.threads = *read.threads;
        return read.given;
    } catch (const Kiv::Common::KivException& e) {
        // Every KivException from reading or parsing is reported with the quoted path in front.
        throw UsageError("--params " + Kiv::Common::General::QuoteName(path) + ": " + e.what());
    }
}

// The options reflectance reads: the stack, its angles, and the inputs of the panel's media.
void CheckReflectanceOptions(const Options& options, const std::set<std::string>& seen)
{
    // Any option seen outside this list stops a reflectance run.
    static const std::set<std::string> reflectance{
        "params", "layer", "specimen",    "angle-step",     "angle-max", "frequency",
        "z1",     "z2",    "lambda1",     "lambda2",        "alpha1",    "alpha2",
        "r1",     "r2",    "attenuation", "no-attenuation", "quiet",     "threads"};
    for (const auto& name : seen)
        if (!reflectance.count(name))
            throw UsageError("--" + name + " belongs to exec-z and trace-z (see --help)");
    // The two switches are separate names, so the duplicate check in ParseOptions never sees them
    // together.
    if (seen.count("attenuation") && seen.count("no-attenuation"))
        throw UsageError("--attenuation and --no-attenuation contradict each other");
    if (!options.specimen.empty() && !options.layers.empty())
        throw UsageError("--specimen puts one layer below medium 1; it contradicts --layer");
}

// The options vz and ascan read: the stack, the lens, the inputs of the panel's media, and
// their own.
void CheckEchoOptions(const Options& options, const std::set<std::string>& seen)
{
    static const std::set<std::string> common{
        "params",     "layer",       "specimen",       "frequency",
        "z1",         "z2",          "lambda1",        "lambda2",
        "speed1",     "speed2",      "alpha1",         "alpha2",
        "r1",         "r2",          "diameter",       "half-angle",
        "transducer", "attenuation", "no-attenuation", "quiet",
        "threads"};
    static const std::set<std::string> vz{"z-from", "z-to", "steps"};
    static const std::set<std::string> ascan{"centre-frequency", "bandwidth", "frequencies",
                                             "pulse"};
    // An option outside the common set and the command's own set is refused. To name its owner,
    // the message checks the other echo set first, then the angle- prefix, and falls back to
    // exec-z and trace-z. For vz, --pulse is therefore reported as belonging to ascan.
    const bool isVz = options.command == Command::Vz;
    for (const auto& name : seen)
        if (!common.count(name) && !(isVz ? vz : ascan).count(name))
            throw UsageError("--" + name + " belongs to " +
                             ((isVz ? ascan : vz).count(name) ? (isVz ? "ascan" : "vz")
                              : name.rfind("angle-", 0) == 0  ? "reflectance"
                                                              : "exec-z and trace-z") +
                             " (see --help)");
    if (seen.count("attenuation") && seen.count("no-attenuation"))
        throw UsageError("--attenuation and --no-attenuation contradict each other");
    if (!options.specimen.empty() && !options.layers.empty())
        throw UsageError("--specimen puts one layer below medium 1; it contradicts --layer");
    // Only the file form contradicts the Gaussian's options; a batch line's pulse field is not
    // checked here.
    if (!options.pulsePath.empty() && (seen.count("centre-frequency") || seen.count("bandwidth")))
        throw UsageError("--pulse gives the whole spectrum; it contradicts --centre-frequency and "
                         "--bandwidth");
}

// The inputs of the panel's two media, as options (and, with '_' for '-', as fields).
constexpr const char* mediumInputs[] = {"z1", "lambda1", "speed1", "r1", "alpha1",
                                        "z2", "lambda2", "speed2", "r2", "alpha2"};

// A run through a stack: --layer, --specimen or the "layers" of --params, put into the
// parameters at the frequency the options end with. A stack holds the media its layers give,
// so their inputs given beside it contradict it, except medium 1 and the thickness Z2 above a
// --specimen.
void ApplyRunStack(Options& options, const std::set<std::string>& seen)
{
    // ApplyRunStack is called only for exec-z and trace-z, so it first refuses the options of
    // reflectance, vz and ascan.
    for (const char* name : {"angle-step", "angle-max"})
        if (seen.count(name))
            throw UsageError(std::string("--") + name + " belongs to reflectance (see --help)");
    for (const char* name :
         {"z-from", "z-to", "steps", "centre-frequency", "bandwidth", "frequencies", "pulse"})
        if (seen.count(name))
            throw UsageError(std::string("--") + name + " belongs to vz and ascan (see --help)");
    const bool specimen = !options.specimen.empty();
    if (specimen && !options.layers.empty())
        throw UsageError("--specimen puts one layer below medium 1; it contradicts --layer");
    // With no stack from any source, the two-medium parameters are left untouched.
    if (!specimen && options.layers.empty() && !options.fileLayers)
        return;
    // The source leads every later error, so a bad layer is traced back to --specimen, --layer or
    // the named parameter file.
    const std::string source = specimen                  ? "--specimen"
                               : !options.layers.empty() ? "--layer"
                                                         : "--params " + options.paramsPath;
    for (const std::string name : mediumInputs) {
        const bool medium1 = name.back() == '1';
        // A specimen lies below medium 1, with medium 2's thickness above it, so it keeps medium
        // 1's inputs and z2. With --layer or a file stack, all ten inputs are refused: --lambda1
        // beside --layer fails, and so does --speed1.
        if (seen.count(name) && !(specimen && (medium1 || name == "z2")))
            throw UsageError("--" + name + " contradicts " + source +
                             ", whose layers hold medium " + (medium1 ? "1" : "2"));
    }
    // The stack is resolved only after every option and speed has been applied, so its layers are
    // read at the run's final frequency.
    const ReflectanceStack stack = ResolveStack(options);
    ApplyLayers(options.params, stack.layers, source);
}

// Speeds become wavelengths at the frequency the options end with, wherever they stand.
void ApplySpeeds(Options& options, const std::set<std::string>& seen)
{
    for (const auto& [name, speed] : options.speeds) {
        // The dereference relies on Apply storing only names that SpeedFieldByName found.
        const Io::SpeedField& field = *Io::SpeedFieldByName(name);
        const std::string lambda(Spec(field.lambda).option);
        // A speed and the wavelength it replaces cannot both be given: --speed1 with --lambda1 is
        // refused in either order.
        if (seen.count(lambda))
            throw UsageError("--" + name + " and --" + lambda +
                             " both set the wavelength; give one");
        try {
            // The conversion reads the finished parameters, so a --frequency given after --speed1
            // still applies to it.
            options.params.Set(field.lambda,
                               Io::WavelengthOfSpeed(options.params, field.lambda, speed));
        } catch (const Kiv::Common::KivException& e) {
            throw UsageError("--" + name + " " + FormatG15(speed) + ": " + e.Message());
        }
    }
}

} // namespace

void ApplyLayers(Parameters& params, const std::vector<LayerDescription>& stack,
                 const std::string& source)
{
    try {
        // Errors from putting the stack into the parameters are rewrapped with the source in
        // front.
        Io::ApplyStack(params, stack);
    } catch (const Kiv::Common::KivException& e) {
        throw UsageError(source + ": " + e.Message());
    }
    // Once the stack is in, a stack the current model refuses is reported with advice to choose
    // the refined model.
    if (SpecimenRefusal(params))
        throw UsageError(source + ": a stack of solids or of more than two fluids runs under the "
                                  "refined model only; use --model refined");
}

bool IsEchoValue(const std::string& option)
{
    return option == "z-from" || option == "z-to" || option == "steps" || option == "frequencies" ||
           option == "centre-frequency" || option == "bandwidth";
}

void SetEchoValue(Options& options, const std::string& option, double value,
                  const std::string& what)
{
    // Counts arrive as doubles, from a command line or a batch field, and must be whole: 12.5 is
    // refused and 12.0 is accepted.
    const bool count = option == "steps" || option == "frequencies";
    if (count && value != std::floor(value))
        throw UsageError(what + " is not a whole number");
    if (option == "z-from" || option == "z-to") {
        // The negated tests also refuse NaN.
        if (!(value >= 0 && value <= 100000))
            throw UsageError(what + " is out of range [0, 100000]");
        if (option == "z-from")
            options.zFrom = value;
        else
            options.zTo = value;
    } else if (count) {
        // A frequency count needs at least 2 points and a step count at least 1; both cap at
        // 100000.
        const double least = option == "steps" ? 1 : 2;
        if (!(value >= least && value <= 100000))
            throw UsageError(what + " is out of range [" + FormatG15(least) + ", 100000]");
        (option == "steps" ? options.steps : options.frequencies) = static_cast<int>(value);
    } else {
        // Centre frequency and bandwidth share the range (0, 10000], so an explicit 0 is refused
        // even though the field's 0 stands for the default.
        if (!(value > 0 && value <= 10000))
            throw UsageError(what + " is out of range (0, 10000]");
        (option == "bandwidth" ? options.bandwidth : options.centreFrequency) = value;
    }
}

void CheckCoupling(Options& options, bool zGiven)
{
    Parameters& p = options.params;
    // The width test comes first, so a run with both faults reports the width.
    if (!FullWidthExceedsDiameter(p.Get(Input::FullWidth), p.Get(Input::D)))
        throw UsageError("--full-width " + FormatG15(p.Get(Input::FullWidth)) +
                         " must be larger than --diameter " + FormatG15(p.Get(Input::D)));
    const double total = p.TotalDepth();
    // TotalDepth is the depth the errors below quote: the stack's bottom, or Z1 + Z2 without a
    // specimen. For example, with Z1 = 10, Z2 = 5 and a depth of 20, a given depth is an error. A
    // depth that was not given becomes 15.
    if (DepthWithinMedia(p.Get(Input::Z), total))
        return;
    // Only a depth the user set is an error. The two messages differ by whether a specimen stack
    // sets the bottom.
    if (zGiven && !p.specimen.empty())
        throw UsageError("--z " + FormatG15(p.Get(Input::Z)) +
                         " lies below the bottom of the stack: it must not exceed --z1 and the "
                         "thicknesses of the layers below medium 1, " +
                         FormatG15(total) + " in all");
    if (zGiven)
        throw UsageError("--z " + FormatG15(p.Get(Input::Z)) +
                         " lies below the bottom of medium 2: it must not exceed --z1 + --z2 = " +
                         FormatG15(total));
    // As in the window, a depth left at its start value drops to the new bottom.
    p.Set(Input::Z, total);
}

Options ParseOptions(const std::vector<std::string>& args)
{
    Options options;
    // --help, -h and --version are recognised here only as the first argument, where they must
    // stand alone. Later in the arguments, --help and --version are ordinary switches and -h is
    // unknown.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "--version")) {
        // Either stands alone.
        if (args.size() > 1)
            throw UsageError("unexpected argument '" + args[1] + "' (see --help)");
        (args[0] == "--version" ? options.version : options.help) = true;
        return options;
    }
    if (args.empty())
        throw UsageError(
            "no command given; use exec-z, trace-z, reflectance, vz, ascan or batch (see --help)");
    // batch sets no command: options.command keeps its default and the batch flag decides instead.
    if (args[0] == "exec-z")
        options.command = Command::ExecZ;
    else if (args[0] == "trace-z")
        options.command = Command::TraceZ;
    else if (args[0] == "reflectance")
        options.command = Command::Reflectance;
    else if (args[0] == "vz")
        options.command = Command::Vz;
    else if (args[0] == "ascan")
        options.command = Command::AScan;
    else if (args[0] == "batch")
        options.batch = true;
    else
        throw UsageError("unknown command '" + args[0] +
                         "'; use exec-z, trace-z, reflectance, vz, ascan or batch (see --help)");

    // The parameter file comes first, whatever its place, so that every option overrides it.
    std::set<std::string> fromFile;
    // The pre-pass reads only the first --params and stops. A second --params is then refused as
    // given twice in the main loop. A trailing --params with no value is skipped here and reported
    // by the main loop as needing a value.
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string value;
        if (args[i].rfind("--params=", 0) == 0)
            value = args[i].substr(9);
        else if (args[i] == "--params" && i + 1 < args.size())
            value = args[i + 1];
        else
            continue;
        // A batch refuses --params before any file is read.
        if (options.batch)
            throw UsageError("--params belongs to exec-z and trace-z; batch lines carry inputs");
        if (value.empty())
            throw UsageError("--params needs a file name");
        options.paramsPath = value;
        for (const auto& field : ApplyParamsFile(options, value))
            fromFile.insert(field);
        break;
    }

    std::set<std::string> seen;
    // Each argument must be --name, --name=value or --name followed by its value; a bare word or a
    // lone '--' is refused.
    for (std::size_t i = 1; i < args.size(); ++i) {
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
        // Duplicates are checked by name only, so --z=1 and --z 2 clash; only --layer may repeat.
        if (!seen.insert(name).second && name != "layer")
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
            // The next argument is taken even if it starts with --, so --z --quiet gives z the
            // text '--quiet', which fails as not a number.
            value = args[++i];
        }
        // --params is consumed here with its value; Apply accepts it and does nothing, since the
        // pre-pass has already read it.
        if (!Apply(options, name, value))
            throw UsageError("unknown option '--" + name + "' (see --help)");
    }
    // Help and version skip every later check, so contradictory options beside them go unreported.
    if (options.help || options.version)
        return options;
    // A batch keeps only --threads and --quiet; any other name seen is refused.
    if (options.batch) {
        for (const auto& name : seen)
            if (name != "threads" && name != "quiet")
                throw UsageError("--" + name +
                                 " belongs to exec-z and trace-z; a batch takes --threads and "
                                 "--quiet, its runs' inputs come on its lines");
        return options;
    }
    if (options.command == Command::Reflectance) {
        CheckReflectanceOptions(options, seen);
        return options;
    }
    // vz and ascan stop after the speeds. Their stack is resolved when the run starts, in RunVz
    // and RunAScan, and no coupling check is made here.
    if (options.command == Command::Vz || options.command == Command::AScan) {
        CheckEchoOptions(options, seen);
        if (seen.count("half-angle") && NamesFlatDisc(args, seen))
            throw UsageError("--half-angle makes a cap; it contradicts --transducer " +
                             std::string(Io::ChoiceOf(Io::ChoiceId::Transducer).off));
        ApplySpeeds(options, seen);
        return options;
    }
    // Only exec-z and trace-z reach this point.
    if (seen.count("half-angle") && NamesFlatDisc(args, seen))
        throw UsageError("--half-angle makes a cap; it contradicts --transducer " +
                         std::string(Io::ChoiceOf(Io::ChoiceId::Transducer).off));
    if (seen.count("attenuation") && seen.count("no-attenuation"))
        throw UsageError("--attenuation and --no-attenuation contradict each other");
    // --trace and --two-way are refused for exec-z, and --z for trace-z.
    if (options.command == Command::ExecZ && seen.count("trace"))
        throw UsageError("--trace belongs to trace-z; exec-z leaves the trace image empty");
    if (options.command == Command::ExecZ && seen.count("two-way"))
        throw UsageError("--two-way belongs to trace-z; the focus is read off a trace");
    if (options.command == Command::TraceZ && seen.count("z"))
        throw UsageError("--z belongs to exec-z; trace-z runs from 0 to --z1 + --z2");
    // Two empty paths pass; only a shared non-empty name is refused.
    if (!options.profilePath.empty() && options.profilePath == options.tracePath)
        throw UsageError("--profile and --trace name the same file");
    // Speeds come before the stack and both come before CheckCoupling, which reads TotalDepth
    // after ApplyLayers has put the stack's thicknesses in.
    ApplySpeeds(options, seen);
    ApplyRunStack(options, seen);
    // A depth from a parameter file counts as given; a trace runs over every depth.
    const bool zGiven = seen.count("z") > 0 || fromFile.count("z") > 0;
    // Only exec-z treats a depth past the bottom as an error. trace-z passes false, so an
    // out-of-range depth, even one from a file, drops to the bottom.
    CheckCoupling(options, options.command == Command::ExecZ && zGiven);
    return options;
}

} // namespace Kiv::Application::Cli
