#include "cli/BatchLines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include <unistd.h>

#include "cli/BatchRun.h"
#include "companion/KivException.h"
#include "io/Json.h"
#include "io/OutputSet.h"
#include "io/ParameterFile.h"
#include "io/ResultDocument.h"
#include "io/StackFile.h"

namespace Kiv::Application::Cli {

namespace {

// A batch line's run: its options, or the reason it cannot run.
Options LineOptions(const Options& batch, const Io::JsonValue& line)
{
    const Io::JsonValue* command = line.Find("command");
    if (!command)
        throw UsageError("field \"command\": missing; use \"exec-z\" or \"trace-z\"");
    if (!command->IsString() || (command->String() != "exec-z" && command->String() != "trace-z"))
        throw UsageError("field \"command\": unknown command " +
                         (command->IsString() ? Io::JsonString(command->String())
                                              : std::string(command->TypeName())) +
                         "; use \"exec-z\" or \"trace-z\"");
    Options options = batch;
    options.batch   = false;
    options.command = command->String() == "exec-z" ? Command::ExecZ : Command::TraceZ;
    Io::ParametersRead read;
    try {
        read = Io::ReadInputs(line, Parameters::Defaults(), {"command"});
    } catch (const Kiv::Common::KivException& e) {
        throw UsageError(e.what());
    }
    if (read.layers) {
        for (const std::string name :
             {"z1", "lambda1", "speed1", "r1", "alpha1", "z2", "lambda2", "speed2", "r2", "alpha2"})
            if (read.Has(name))
                throw UsageError("field \"" + name +
                                 "\": contradicts \"layers\", whose layers hold the media");
        std::vector<LayerSpec> stack;
        try {
            stack = Io::ReadLayers(*read.layers, read.params.Get(Input::F));
        } catch (const Kiv::Common::KivException& e) {
            throw UsageError(e.what());
        }
        ApplyLayers(read.params, stack, "field \"layers\"");
    }
    if (options.command == Command::TraceZ && read.Has("z"))
        throw UsageError("field \"z\": belongs to exec-z; trace-z runs from 0 to z1 + z2");
    options.params = read.params;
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
    return result;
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
            for (const std::string& warning : Io::RunWarnings(run.params))
                std::cerr << "velmaris-sim: line " << number << ": warning: " << warning
                          << std::endl;
            ProgressBar progress(!options.quiet && ::isatty(STDERR_FILENO));
            const BatchOutcome outcome = RunBatch(run, progress, interrupt);
            if (interrupt || outcome.status == BatchOutcome::Status::Interrupted)
                break;
            if (outcome.status == BatchOutcome::Status::Failed)
                throw UsageError(outcome.failure.empty()
                                     ? "the run failed"
                                     : Io::FailureText(outcome.failure, run.params));
            const std::vector<std::string>& warnings = outcome.result.warnings;
            for (std::size_t i = Io::RunWarnings(run.params).size(); i < warnings.size(); ++i)
                std::cerr << "velmaris-sim: line " << number << ": warning: " << warnings[i]
                          << std::endl;
            out = Io::JsonCompact(Io::ResultJson(ToRunResult(run, outcome), "velmaris-sim")) + "\n";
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
