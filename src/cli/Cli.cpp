#include "cli/Cli.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/BatchLines.h"
#include "cli/BatchRun.h"
#include "cli/EchoRun.h"
#include "cli/Options.h"
#include "cli/Reflectance.h"
#include "companion/Fft.h"
#include "io/DataFiles.h"
#include "io/OutputSet.h"
#include "io/ResultDocument.h"
#include "io/TemporaryFiles.h"

namespace Kiv::Application::Cli {

namespace {

constexpr const char* programName = "velmaris-sim";

volatile std::sig_atomic_t interruptSignal = 0;

// The first signal stops the run, or the writing of its outputs, at the next look; a second one
// ends the process at once, removing the temporary files first, so that even then no partial
// file is left.
void OnInterrupt(int signal)
{
    if (interruptSignal) {
        Io::RemoveTemporaryFilesNow();
        ::_exit(128 + signal);
    }
    interruptSignal = signal;
}

void InstallInterruptHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // A closed terminal (SIGHUP) ends a run as Ctrl+C does.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    // A reader that went away is a failed write, reported and cleaned up like any other.
    std::signal(SIGPIPE, SIG_IGN);
}

// The pulse-echo response of a trace image: by reciprocity the lens receives with the field it
// sends, so the response is the field times itself, on the same scale (100 at the source).
void MakeTwoWay(Kiv::Image::SimpleImage& image)
{
    double* v = image.Data();
    for (std::size_t i = 0; i < image.Length(); ++i)
        v[i] = v[i] * v[i] / 100;
}

// The trace image as --trace names it: .npz with its axes, anything else .npy.
std::string TraceFileBytes(const std::string& path, const BatchOutcome& outcome)
{
    const std::string suffix = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    if (suffix != ".npz" && suffix != ".NPZ")
        return Io::NpyBytes(outcome.trace);
    std::vector<double> z;
    for (const Io::DepthMetrics& row : outcome.result.rows)
        z.push_back(row.z);
    return Io::NpzBytes(outcome.trace, Io::ProfileCoordinates(outcome.result.params), z);
}

int Fail(int status, const std::string& text)
{
    std::cerr << "velmaris-sim: " << text << std::endl;
    return status;
}

bool Interrupted()
{
    return interruptSignal != 0;
}

int FailInterrupted()
{
    return Fail(128 + (interruptSignal ? interruptSignal : SIGINT), "interrupted");
}

// The reflectance document on standard output: bad input fails with status 2 before anything
// is written.
int WriteReflectance(const Options& options)
{
    Io::OutputSet outputs;
    std::string text;
    try {
        outputs.AddDescriptor(STDOUT_FILENO, "standard output");
        text = Io::ReflectanceJson(RunReflectance(options), programName);
    } catch (const UsageError& e) {
        return Fail(2, e.what());
    } catch (const std::exception& e) {
        return Fail(1, e.what());
    }
    try {
        outputs.Commit({text});
    } catch (const std::exception& e) {
        return Fail(1, e.what());
    }
    return 0;
}

// A vz or ascan document on standard output, an A-scan's frequencies counted on a terminal; a
// signal stops the computation at once.
int WriteEcho(const Options& options)
{
    Io::OutputSet outputs;
    InterruptStop stop(interruptSignal);
    ProgressBar progress(!options.quiet && ::isatty(STDERR_FILENO));
    progress.SetText("A-scan: frequencies");
    const auto frequencyDone = [&](int done, int total) {
        progress.SetMaximum(total);
        progress.SetValue(done);
        progress.Tick();
    };
    std::string text;
    try {
        outputs.AddDescriptor(STDOUT_FILENO, "standard output");
        text = EchoJson(options, &stop, programName, frequencyDone);
        progress.Finish();
    } catch (const RunStopped&) {
        progress.Finish();
        return FailInterrupted();
    } catch (const UsageError& e) {
        return Fail(2, e.what());
    } catch (const std::exception& e) {
        progress.Finish();
        return Fail(1, e.what());
    }
    try {
        outputs.Commit({text}, Interrupted);
    } catch (const std::exception& e) {
        return Interrupted() ? FailInterrupted() : Fail(1, e.what());
    }
    return 0;
}

} // namespace

int Main(int argc, char** argv)
{
    Options options;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        return Fail(2, e.what());
    }
    if (options.help || options.version) {
        std::cout << (options.help ? UsageText() : VersionText()) << std::flush;
        return std::cout ? 0 : Fail(1, "cannot write standard output");
    }

    if (options.command == Command::Reflectance)
        return WriteReflectance(options);
    InstallInterruptHandlers();
    if (options.command == Command::Vz || options.command == Command::AScan)
        return WriteEcho(options);
    if (options.batch) {
        // Standard input closed or a directory would read as no lines at all.
        struct stat input
        {
        };
        if (::fstat(STDIN_FILENO, &input) != 0 || S_ISDIR(input.st_mode))
            return Fail(2, std::string("cannot read standard input: ") +
                               std::strerror(S_ISDIR(input.st_mode) ? EISDIR : errno));
        Kiv::SignalProcess::SetFftThreads(options.threads);
        return RunLines(options, std::cin, STDOUT_FILENO, interruptSignal);
    }

    // Every output is checked before the run and written only after it, all or nothing.
    Io::OutputSet outputs;
    std::optional<std::size_t> profileOutput, traceOutput;
    try {
        if (!options.profilePath.empty())
            profileOutput = outputs.Add(options.profilePath);
        if (!options.tracePath.empty())
            traceOutput = outputs.Add(options.tracePath);
        outputs.AddDescriptor(STDOUT_FILENO, "standard output");
    } catch (const std::exception& e) {
        return Fail(2, e.what());
    }
    Kiv::SignalProcess::SetFftThreads(options.threads);
    // Before the run, so that a long one can be stopped at once. Not progress, so --quiet keeps
    // them.
    for (const std::string& warning : Io::RunWarnings(options.params))
        std::cerr << programName << ": warning: " << warning << std::endl;
    ProgressBar progress(!options.quiet && ::isatty(STDERR_FILENO));
    BatchOutcome outcome;
    try {
        outcome = RunBatch(options, progress, interruptSignal);
    } catch (const std::exception& e) {
        return Fail(1, e.what());
    }
    if (Interrupted() || outcome.status == BatchOutcome::Status::Interrupted)
        return FailInterrupted();
    if (outcome.status == BatchOutcome::Status::Failed)
        return Fail(1, outcome.failure.empty() ? "the run failed"
                                               : Io::FailureText(outcome.failure, options.params));

    // What only the run could tell: where its metrics cannot describe the field.
    const std::vector<std::string>& warnings = outcome.result.warnings;
    for (std::size_t i = Io::RunWarnings(options.params).size(); i < warnings.size(); ++i)
        std::cerr << programName << ": warning: " << warnings[i] << std::endl;

    std::vector<std::string> contents;
    if (profileOutput)
        contents.push_back(Io::ProfileText(outcome.result.profile));
    if (traceOutput) {
        if (options.twoWay)
            MakeTwoWay(outcome.trace);
        contents.push_back(TraceFileBytes(options.tracePath, outcome));
    }
    contents.push_back(Io::ResultJson(ToRunResult(options, outcome), programName));
    try {
        outputs.Commit(contents, Interrupted);
    } catch (const std::exception& e) {
        return Interrupted() ? FailInterrupted() : Fail(1, e.what());
    }
    return 0;
}

} // namespace Kiv::Application::Cli
