#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "beam/BeamState.h"
#include "companion/LoopDispatcher.h"
#include "run/LiveParameters.h"
#include "run/Workers.h"

using namespace Kiv::Application;
using Kiv::Common::KivThreadPriority;
using Kiv::Common::LoopDispatcher;

namespace {

// A run whose critical cone cannot fit (λ1 = λ2), from the start of the Exec Z worker body to the
// delivery of its failure: a cap with attenuation at N = 1024, whose source alone would take
// minutes, refused from its inputs before any work.
void BM_RefusedRun(benchmark::State& state)
{
    constexpr int n = 1024;
    LiveParameters params;
    params.SetN(n);
    params.Set(Flag::HalfAngle, true);
    params.Set(Flag::Attenuation, true);
    params.Set(Input::Lambda1, 50);
    params.Set(Input::Lambda2, 50);
    BeamState results(n, 20);
    Workers workers(params, results);
    bool failed = false;
    LoopDispatcher dispatcher([&](const std::string&) { failed = true; });
    std::unique_ptr<WorkerThread> thread;
    const auto callback = [&] {
        if (!thread->GetMsg() && thread->IsError())
            thread->Stop();
    };
    thread = std::make_unique<WorkerThread>(
        "bench", [&] { workers.ExecZHandler(*thread); }, KivThreadPriority::Normal,
        ThreadYieldTime::execZ, callback, dispatcher);
    thread->Activate();
    for (auto _ : state) {
        failed = false;
        thread->Start();
        if (!dispatcher.RunUntil([&] { return failed; }, std::chrono::minutes(10)))
            state.SkipWithError("the run was not refused");
    }
    thread->TerminateThread();
}

} // namespace

BENCHMARK(BM_RefusedRun)->Unit(benchmark::kMillisecond)->UseRealTime();
