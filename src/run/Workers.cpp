#include "run/Workers.h"

#include <algorithm>
#include <cassert>

#include "companion/Fft.h"
#include "companion/KivException.h"
#include "companion/Memory.h"
#include "run/WorkerSink.h"
#include "sim/Geometry.h"
#include "sim/ModelSource.h"

namespace Kiv::Application {

using Kiv::Common::KivException;

namespace {

// Calls Complete() however a run's protected region is left, other exceptions included.
class CompleteOnExit
{
  public:
    explicit CompleteOnExit(WorkerThread& thread) : thread_(thread) {}
    ~CompleteOnExit() { thread_.Complete(); }
    CompleteOnExit(const CompleteOnExit&)            = delete;
    CompleteOnExit& operator=(const CompleteOnExit&) = delete;

  private:
    WorkerThread& thread_;
};

// One run's protected region: a stop ends the run silently, a failure is handed to the window,
// and Complete() follows either way.
template <class Run> void Protect(WorkerThread& thread, Run&& run)
{
    CompleteOnExit complete(thread);
    try {
        run();
    } catch (const RunStopped&) {
    } catch (const KivException& e) {
        thread.InvokeMainAndWaitInfinite(e);
    }
}

// The specified model's critical cone follows from the inputs alone, so a run whose cone cannot
// fit the grid is refused before its source is made, which may take minutes, with the messages
// a refusal after the source has always sent: the text under the progress bar, then the failure.
void RefuseUnfitCone(WorkerThread& thread, const RunDescription& spec)
{
    if (spec.GetModel() != Model::Specified || CriticalConeRadius(spec.params).fits)
        return;
    thread.InvokeMain(Status{Msg::rstrPropagating});
    throw KivException(Msg::rerrCriticalAngle);
}

// The source once made: the text under the progress bar, then the cut to the critical cone,
// which fits (RefuseUnfitCone).
void BeginPropagation(WorkerThread& thread, ModelSource& source)
{
    thread.InvokeMain(Status{Msg::rstrPropagating});
    [[maybe_unused]] const bool fits = source.CutToCriticalCone();
    assert(fits);
}

// The centre lines of both parts of the field at the run's last depth when it lies in a
// specimen's layer, for the result document; none otherwise (a run starts with none).
void StoreWaveLines(WorkerThread& thread, BeamState& results, const ModelSource* source, double zUm)
{
    BeamState::WaveLines lines;
    if (source)
        if (auto profiles = source->WaveProfilesAt(zUm))
            lines = {std::move(profiles->longitudinal), std::move(profiles->shear)};
    if (auto admit = thread.Admit())
        results.StoreWaveLines(std::move(lines));
}

// What a run freed stays resident in the heaps its threads used, kept for reuse: a window that
// had done Trace Z at N = 1024 held 250 to 280 MB between runs with 25 MB in use. Once the run's
// grids are gone its pages go back to the system (110 to 130 MB left), in under 1 ms.
void ReturnRunMemory()
{
    Kiv::Common::ReturnFreedMemory();
}

DepthEngine::FirstLeg FirstLegOf(const ModelSource& source)
{
    return [&source](const LegSettings& settings) { return source.FirstLeg(settings); };
}

} // namespace

void Workers::PlanAhead(int n)
{
    // The plans of a single transform (sources, Exec Z) and of a trace's lanes, as the runs
    // await them.
    const int threads = Kiv::SignalProcess::FftThreads();
    Kiv::SignalProcess::PlanInBackground(n, threads);
    const int perLane = DepthEngine::FftThreadsPerLane(Propagation::AngularSpectrum, threads);
    if (perLane != threads)
        Kiv::SignalProcess::PlanInBackground(n, perLane);
    // A trace of a mirror-symmetric source transforms grids of half the size, inverse only; a
    // stop that is always requested leaves them to finish in the background.
    Kiv::SignalProcess::AwaitPlans(n / 2, perLane, false, true, [] { return true; });
}

void Workers::ExecZRun(WorkerThread& thread)
{
    WorkerSink sink(thread, results_);
    sim_.ClearBeam(thread);
    sink.Check();
    const RunDescription spec = RunDescription::Of(params_.Snapshot());
    StoreWaveLines(thread, results_, nullptr, 0);
    RefuseUnfitCone(thread, spec);
    ModelSource source(spec, sink);
    sink.Check();
    BeginPropagation(thread, source);
    // Z is read once, after the source: the depth shown when propagation begins (a click on the
    // geometry view may move it while the source is made).
    const double z = params_.Get(Input::Z);
    DepthEngine engine(spec, sink, FirstLegOf(source), Kiv::SignalProcess::FftThreads());
    engine.ExecZ(z);
    StoreWaveLines(thread, results_, &source, z);
    thread.InvokeMainAndWaitInfinite(Finished{});
}

void Workers::TraceZRun(WorkerThread& thread)
{
    WorkerSink sink(thread, results_);
    sim_.ClearBeam(thread);
    const RunDescription spec = RunDescription::Of(params_.Snapshot());
    StoreWaveLines(thread, results_, nullptr, 0);
    RefuseUnfitCone(thread, spec);
    ModelSource source(spec, sink);
    BeginPropagation(thread, source);

    const int h             = results_.BeamHeight();
    const TraceDepths depth = TraceDepths::Of(spec.params.TotalDepth(), h);
    thread.InvokeMain(RowCount{h});
    const int threads = Kiv::SignalProcess::FftThreads();
    DepthEngine engine(spec, sink, FirstLegOf(source), depth,
                       DepthEngine::LanesFor(spec.propagation, threads),
                       DepthEngine::FftThreadsPerLane(spec.propagation, threads));
    for (int r = 0; r < h; ++r) {
        thread.InvokeMain(RowDepth{depth.Depth(r)});
        engine.ExecRow(r);
        sim_.ProfileToBeam(thread, r);
        thread.InvokeMain(RowDone{r + 1});
    }
    StoreWaveLines(thread, results_, &source, depth.Depth(h - 1));
    thread.InvokeMainAndWaitInfinite(Finished{});
}

void Workers::ExecZHandler(WorkerThread& execZThread)
{
    while (execZThread.WaitStart()) {
        Protect(execZThread, [&] { ExecZRun(execZThread); });
        ReturnRunMemory();
    }
}

void Workers::TraceZHandler(WorkerThread& traceZThread)
{
    while (traceZThread.WaitStart()) {
        Protect(traceZThread, [&] { TraceZRun(traceZThread); });
        ReturnRunMemory();
    }
}

} // namespace Kiv::Application
