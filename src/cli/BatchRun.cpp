#include "cli/BatchRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <variant>

#include "companion/LoopDispatcher.h"
#include "companion/Overloaded.h"
#include "io/RunRecord.h"
#include "run/LiveParameters.h"
#include "run/Workers.h"

namespace Kiv::Application::Cli {

using namespace std::chrono_literals;
using Kiv::Common::KivThreadPriority;
using Kiv::Common::LoopDispatcher;
using Kiv::Common::Overloaded;

BatchOutcome RunBatch(const Options& options, ProgressBar& progress,
                      const volatile std::sig_atomic_t& interrupt)
{
    const bool trace = options.command == Command::TraceZ;
    LiveParameters live(options.params);
    BeamState results(options.params.N(), options.params.H());
    Workers workers(live, results);
    BatchOutcome outcome;
    LoopDispatcher dispatcher([&](const std::string& text) { outcome.failure = text; });

    bool ended = false;
    Io::RunRecord record;
    record.Begin(trace, options.params);
    std::unique_ptr<WorkerThread> thread;
    const auto callback = [&] {
        const WorkerMessage* message = thread->GetMsg();
        if (!message) {
            if (thread->IsError()) {
                outcome.status = BatchOutcome::Status::Failed;
                ended          = true;
                thread->Stop();
            }
            return;
        }
        record.Note(*message, results);
        std::visit(Overloaded{
                       [&](const StepCount& m) { progress.SetMaximum(m.steps); },
                       [&](const StepDone& m) { progress.SetValue(m.steps); },
                       [&](const RowCount& m) {
                           progress.SetMaximum(m.rows);
                           progress.SetValue(0);
                       },
                       [](const RowDepth&) {},
                       [&](const RowDone& m) { progress.SetValue(m.rows); },
                       [&](const Status& m) { progress.SetText(m.text); },
                       [](const Metrics&) {},
                       [&](const Finished&) {
                           // The worker waits for this delivery, so its results hold still here.
                           outcome.result = record.Result();
                           // The image is copied only for its file: at N = 1024 and H = 4000
                           // it is 33 MB.
                           if (trace && !options.tracePath.empty())
                               outcome.trace = results.BeamCopy();
                           outcome.status = BatchOutcome::Status::Completed;
                           ended          = true;
                           thread->Stop();
                       },
                   },
                   *message);
    };

    thread = std::make_unique<WorkerThread>(
        "velmaris-sim",
        [&] { trace ? workers.TraceZHandler(*thread) : workers.ExecZHandler(*thread); },
        KivThreadPriority::Normal, trace ? ThreadYieldTime::traceZ : ThreadYieldTime::execZ,
        callback, dispatcher);
    thread->Activate();
    progress.SetText(Msg::rstrMakingTransducerSonic);
    thread->Start();
    while (!ended) {
        if (interrupt) {
            thread->Stop();
            outcome.status = BatchOutcome::Status::Interrupted;
            break;
        }
        dispatcher.RunUntil([&] { return ended; }, 100ms);
        progress.Tick();
    }
    // Joins the worker; a stopped run leaves at its next stop check.
    thread->TerminateThread();
    progress.Finish();
    return outcome;
}

} // namespace Kiv::Application::Cli
