#include "cli/Cli.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <thread>

#include <malloc.h>
#include <unistd.h>

#include "beam/ProfileText.h"
#include "cli/BatchRun.h"
#include "cli/Json.h"
#include "cli/Options.h"
#include "cli/OutputFile.h"
#include "companion/Fft.h"
#include "sim/Geometry.h"

namespace Kiv::Application::Cli {

namespace {

volatile std::sig_atomic_t interruptSignal = 0;

// The temporary files' names, for a second Ctrl+C that ends the process at once: unlink and
// _exit are safe in a signal handler, so even then no partial file is left.
constexpr int maxPending = 2;
char pendingNames[maxPending][4096];

void OnInterrupt(int signal)
{
    if (interruptSignal) {
        for (auto& name : pendingNames)
            if (name[0])
                ::unlink(name);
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
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void RememberPending(int slot, const std::string& name)
{
    std::strncpy(pendingNames[slot], name.c_str(), sizeof pendingNames[slot] - 1);
}

void ForgetPending(int slot)
{
    pendingNames[slot][0] = '\0';
}

std::string InputsJson(const Options& options)
{
    const Parameters& p = options.params;
    const bool cap      = p.Get(Flag::HalfAngle);
    JsonObject inputs(2);
    inputs.Add("full_width", p.Get(Input::FullWidth))
        .Add("grid", p.N())
        .Add("height_reso", p.H())
        .Add("diameter", p.Get(Input::D))
        .Add("transducer", cap ? "cap" : "flat");
    if (cap)
        inputs.Add("half_angle", p.Get(Input::HalfAngle))
            .Add("transducer_method",
                 p.Get(Flag::NumericalIntegration) || p.Get(Flag::NumericalIntegForTransducer)
                     ? "integration"
                     : "levels");
    inputs.Add("frequency", p.Get(Input::F))
        .Add("z1", p.Get(Input::Z1))
        .Add("z2", p.Get(Input::Z2))
        .Add("lambda1", p.Get(Input::Lambda1))
        .Add("lambda2", p.Get(Input::Lambda2))
        .Add("attenuation", p.Get(Flag::Attenuation))
        .Add("alpha1", p.Get(Input::Alpha1))
        .Add("alpha2", p.Get(Input::Alpha2))
        .Add("r1", p.Get(Input::R1))
        .Add("r2", p.Get(Input::R2));
    if (options.command == Command::ExecZ)
        inputs.Add("z", p.Get(Input::Z));
    const int threads = options.threads > 0
                            ? options.threads
                            : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    inputs.Add("beam_range", p.Get(Input::BeamRange))
        .Add("method",
             p.Get(Flag::NumericalIntegration) ? "numerical-integration" : "angular-spectrum")
        .Add("threads", threads);
    return inputs.Text();
}

void AddMetrics(JsonObject& object, const BeamInfo& info, double axisPeak)
{
    object.Add("peak_height", info.PeakHeight())
        .Add("beam_radius", info.BeamRadius())
        .Add("power_density_ratio", info.PowerDensityRatio())
        .Add("axis_peak", axisPeak);
}

std::string ResultJson(const Options& options, const BatchOutcome& outcome)
{
    JsonObject result;
    result.Add("command", options.command == Command::ExecZ ? "exec-z" : "trace-z")
        .AddRaw("inputs", InputsJson(options))
        .Add("d2", CriticalConeRadius(options.params).d2);
    if (options.command == Command::ExecZ) {
        AddMetrics(result, outcome.info, outcome.axisPeak);
    } else {
        std::string rows = "[\n";
        for (std::size_t i = 0; i < outcome.rows.size(); ++i) {
            JsonObject row;
            row.Add("z", outcome.rows[i].z);
            AddMetrics(row, outcome.rows[i].info, outcome.rows[i].axisPeak);
            rows += "    " + row.Inline() + (i + 1 < outcome.rows.size() ? ",\n" : "\n");
        }
        result.AddRaw("rows", rows + "  ]");
    }
    result.AddRaw("profile", JsonArray(outcome.profile));
    return result.Text() + "\n";
}

int Fail(int status, const std::string& text)
{
    std::cerr << "velmaris-sim: " << text << std::endl;
    return status;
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
    if (options.help) {
        std::cout << UsageText();
        return 0;
    }

    InstallInterruptHandlers();
    // Blocks of 1 MB and more (grids, spectra, FFT plans' measuring arrays) go straight to and
    // from the system. Left to itself glibc raises that limit as such blocks are freed, and
    // memory freed by one phase of a run then stays resident: a trace at N = 1024 and H = 4000
    // peaked at 230 to 270 MB instead of 190 MB, at no gain in speed.
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    std::unique_ptr<PendingFile> profileFile, traceFile;
    try {
        if (!options.profilePath.empty()) {
            profileFile = std::make_unique<PendingFile>(options.profilePath);
            RememberPending(0, profileFile->TemporaryPath());
        }
        if (!options.tracePath.empty()) {
            traceFile = std::make_unique<PendingFile>(options.tracePath);
            RememberPending(1, traceFile->TemporaryPath());
        }
    } catch (const std::exception& e) {
        return Fail(2, e.what());
    }

    Kiv::SignalProcess::SetFftThreads(options.threads);
    ProgressBar progress(!options.quiet && ::isatty(STDERR_FILENO));
    BatchOutcome outcome;
    try {
        outcome = RunBatch(options, progress, interruptSignal);
    } catch (const std::exception& e) {
        return Fail(1, e.what());
    }
    if (interruptSignal || outcome.status == BatchOutcome::Status::Interrupted)
        return Fail(128 + (interruptSignal ? interruptSignal : SIGINT), "interrupted");
    if (outcome.status == BatchOutcome::Status::Failed)
        return Fail(1, outcome.failure.empty() ? "the run failed" : outcome.failure);

    try {
        if (profileFile) {
            profileFile->Commit(MakeProfileText(outcome.profile, '.'));
            ForgetPending(0);
        }
        if (traceFile) {
            traceFile->Commit(NpyBytes(outcome.trace));
            ForgetPending(1);
        }
    } catch (const std::exception& e) {
        return Fail(1, e.what());
    }
    std::cout << ResultJson(options, outcome) << std::flush;
    return std::cout ? 0 : 1;
}

} // namespace Kiv::Application::Cli
