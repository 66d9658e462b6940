#include "cli/BatchLines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include <unistd.h>

#include "cli/BatchRun.h"
#include "cli/EchoRun.h"
#include "companion/KivException.h"
#include "io/Json.h"
#include "io/OutputSet.h"
#include "io/ParameterFile.h"
#include "io/ResultDocument.h"
#include "io/StackFile.h"

namespace Kiv::Application::Cli {

namespace {

// A batch line's command: the options' commands by their names.
Command LineCommand(const Io::JsonValue& line)
{
    static const std::pair<const char*, Command> commands[] = {{"exec-z", Command::ExecZ},
                                                               {"trace-z", Command::TraceZ},
                                                               {"vz", Command::Vz},
                                                               {"ascan", Command::AScan}};
    const char* use              = "; use \"exec-z\", \"trace-z\", \"vz\" or \"ascan\"";
    const Io::JsonValue* command = line.Find("command");
    if (!command)
        throw UsageError(std::string("field \"command\": missing") + use);
    if (command->IsString())
        for (const auto& [name, value] : commands)
            if (command->String() == name)
                return value;
    throw UsageError("field \"command\": unknown command " +
                     (command->IsString() ? Io::JsonString(command->String())
                                          : std::string(command->TypeName())) +
                     use);
}

// The fields of a vz or ascan line beside the inputs: its numbers, by their options' names, and
// the pulse's spectrum.
void ReadEchoFields(Options& options, const Io::JsonValue& line)
{
    static const std::pair<const char*, const char*> numbers[] = {
        {"z_from", "z-from"},       {"z_to", "z-to"},
        {"steps", "steps"},         {"centre_frequency", "centre-frequency"},
        {"bandwidth", "bandwidth"}, {"frequencies", "frequencies"}};
    const bool vz = options.command == Command::Vz;
    for (const auto& [field, option] : numbers) {
        const Io::JsonValue* value = line.Find(field);
        if (!value)
            continue;
        const std::string name = "field " + Io::JsonString(field);
        if (vz != (field[0] == 'z' || field == std::string("steps")))
            throw UsageError(name + ": belongs to " + (vz ? "ascan" : "vz"));
        if (!value->IsNumber())
            throw UsageError(name + ": a number is expected");
        SetEchoValue(options, option, value->Number(), name);
    }
    if (const Io::JsonValue* pulse = line.Find("pulse")) {
        if (vz)
            throw UsageError("field \"pulse\": belongs to ascan");
        if (line.Find("centre_frequency") || line.Find("bandwidth"))
            throw UsageError("field \"pulse\": gives the whole spectrum; it contradicts "
                             "\"centre_frequency\" and \"bandwidth\"");
        options.pulse = *pulse;
    }
}

// A batch line's run: its options, or the reason it cannot run.
Options LineOptions(const Options& batch, const Io::JsonValue& line)
{
    Options options = batch;
    options.batch   = false;
    options.command = LineCommand(line);
    const bool echo = options.command == Command::Vz || options.command == Command::AScan;
    Io::ParametersRead read;
    try {
        read = echo ? Io::ReadInputs(line, Parameters::Defaults(),
                                     {"command", "z_from", "z_to", "steps", "centre_frequency",
                                      "bandwidth", "frequencies", "pulse"})
                    : Io::ReadInputs(line, Parameters::Defaults(), {"command", "two_way"});
    } catch (const Kiv::Common::KivException& e) {
        throw UsageError(e.what());
    }
    if (echo) {
        options.params     = read.params;
        options.fileLayers = read.layers;
        ReadEchoFields(options, line);
        return options;
    }
    if (read.layers) {
        for (const std::string name :
             {"z1", "lambda1", "speed1", "r1", "alpha1", "z2", "lambda2", "speed2", "r2", "alpha2"})
            if (read.Has(name))
                throw UsageError("field \"" + name +
                                 "\": contradicts \"layers\", whose layers hold the media");
        std::vector<LayerDescription> stack;
        try {
            stack = Io::ReadLayers(*read.layers, read.params.Get(Input::F));
        } catch (const Kiv::Common::KivException& e) {
            throw UsageError(e.what());
        }
        ApplyLayers(read.params, stack, "field \"layers\"");
    }
    options.params = read.params;
    if (options.command == Command::TraceZ && read.Has("z"))
        throw UsageError("field \"z\": belongs to exec-z; trace-z runs from 0 to z1 + z2");
    if (const Io::JsonValue* twoWay = line.Find("two_way")) {
        if (options.command != Command::TraceZ)
            throw UsageError(
                "field \"two_way\": belongs to trace-z; the focus is read off a trace");
        if (!twoWay->IsBool())
            throw UsageError("field \"two_way\": true or false is expected");
        options.twoWay = twoWay->Bool();
    }
    CheckCoupling(options, read.Has("z"));
    return options;
}

// Reads the next line into text, keeping at most maxBytes of it: a line is one run's inputs, and
// a longer one is skipped to its end rather than held (its parse would take some 35 times its
// size). False at the end of the input.
bool ReadLine(std::istream& in, std::string& text, bool& tooLong)
{
    text.clear();
    tooLong                = false;
    std::streambuf& buffer = *in.rdbuf();
    bool any               = false;
    for (int ch; (ch = buffer.sbumpc()) != std::char_traits<char>::eof();) {
        any = true;
        if (ch == '\n')
            return true;
        if (text.size() < Io::maxParameterFileBytes)
            text += static_cast<char>(ch);
        else
            tooLong = true;
    }
    in.setstate(std::ios::eofbit);
    return any;
}

std::string ErrorLine(std::size_t number, const std::string& text)
{
    Io::JsonObject error;
    error.Add("line", static_cast<int>(number)).Add("error", text);
    return error.Inline() + "\n";
}

} // namespace

static int ThreadsUsed(const Options& options)
{
    return options.threads > 0 ? options.threads
                               : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

Io::RunResult ToRunResult(const Options& options, const BatchOutcome& outcome)
{
    Io::RunResult result = outcome.result;
    result.threads       = ThreadsUsed(options);
    result.twoWay        = options.twoWay;
    return result;
}

// The document of one line's run, compact on one line; its warnings go to stderr. Throws
// RunStopped when a signal stops it.
static std::string LineDocument(const Options& batch, const Options& run, std::size_t number,
                                const volatile std::sig_atomic_t& interrupt)
{
    if (run.command == Command::Vz || run.command == Command::AScan) {
        InterruptStop stop(interrupt);
        return Io::JsonCompact(EchoJson(run, &stop, "velmaris-sim")) + "\n";
    }
    for (const std::string& warning : Io::RunWarnings(run.params))
        std::cerr << "velmaris-sim: line " << number << ": warning: " << warning << std::endl;
    ProgressBar progress(!batch.quiet && ::isatty(STDERR_FILENO));
    const BatchOutcome outcome = RunBatch(run, progress, interrupt);
    if (interrupt || outcome.status == BatchOutcome::Status::Interrupted)
        throw RunStopped{};
    if (outcome.status == BatchOutcome::Status::Failed)
        throw UsageError(outcome.failure.empty() ? "the run failed"
                                                 : Io::FailureText(outcome.failure, run.params));
    const std::vector<std::string>& warnings = outcome.result.warnings;
    for (std::size_t i = Io::RunWarnings(run.params).size(); i < warnings.size(); ++i)
        std::cerr << "velmaris-sim: line " << number << ": warning: " << warnings[i] << std::endl;
    return Io::JsonCompact(Io::ResultJson(ToRunResult(run, outcome), "velmaris-sim")) + "\n";
}

int RunLines(const Options& options, std::istream& in, int outFd,
             const volatile std::sig_atomic_t& interrupt)
{
    std::string text;
    std::size_t number = 0;
    bool anyFailed     = false;
    bool tooLong       = false;
    while (!interrupt && ReadLine(in, text, tooLong)) {
        ++number;
        if (!tooLong && text.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::string out;
        try {
            if (tooLong)
                throw UsageError("the line is longer than " +
                                 std::to_string(Io::maxParameterFileBytes >> 20) +
                                 " MiB; a line holds one run's inputs");
            Io::JsonValue line;
            try {
                line = Io::ParseJson(text);
            } catch (const Io::JsonError& e) {
                throw UsageError(std::string("not JSON: ") + e.what());
            }
            if (!line.IsObject())
                throw UsageError(std::string("a JSON object is expected, not ") + line.TypeName());
            const Options run = LineOptions(options, line);
            out               = LineDocument(options, run, number, interrupt);
        } catch (const RunStopped&) {
            break;
        } catch (const std::exception& e) {
            anyFailed = true;
            out       = ErrorLine(number, e.what());
        }
        if (!Io::WriteUnlessStopped(outFd, out, [&] { return interrupt != 0; })) {
            if (interrupt)
                break;
            std::cerr << "velmaris-sim: cannot write standard output: " << std::strerror(errno)
                      << std::endl;
            return 1;
        }
    }
    if (interrupt)
        return 128 + interrupt;
    if (in.bad()) {
        std::cerr << "velmaris-sim: cannot read standard input" << std::endl;
        return 1;
    }
    return anyFailed ? 1 : 0;
}

} // namespace Kiv::Application::Cli
