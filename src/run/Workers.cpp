#include "run/Workers.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "companion/Fft.h"
#include "companion/KivException.h"
#include "sim/DepthSeries.h"
#include "sim/Geometry.h"
#include "sim/IntegrationSeries.h"
#include "sim/RefinedSeries.h"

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

} // namespace

std::optional<Source> Workers::MakeSource(WorkerThread& thread)
{
    const LiveParameters& params = sim_.Params();
    if (!params.Get(Flag::HalfAngle))
        return sim_.MakeFlatSource();
    if (params.Get(Flag::NumericalIntegration) || params.Get(Flag::NumericalIntegForTransducer))
        return sim_.MakeCapByIntegration(thread);
    return sim_.MakeCapByLevels(thread);
}

bool Workers::PropagateToDepth(WorkerThread& thread, double z, const FieldPtr& source, double d2)
{
    if (sim_.Params().Get(Flag::NumericalIntegration))
        return sim_.ExecZByNumericalIntegration(thread, z, source, d2);
    return sim_.ExecZ(thread, z, source, d2);
}

Simulation::Propagation Workers::ChosenPropagation() const
{
    return sim_.Params().Get(Flag::NumericalIntegration)
               ? Simulation::Propagation::NumericalIntegration
               : Simulation::Propagation::AngularSpectrum;
}

bool Workers::RefinedExecZ(WorkerThread& thread)
{
    auto source = MakeRefinedSource(sim_, thread);
    if (!source || thread.WaitStop())
        return true;
    thread.InvokeMain(Status{Msg::rstrPropagating});
    const double z = sim_.Params().Get(Input::Z);
    RefinedDepths depths(sim_, thread, std::move(source->spectrum), ChosenPropagation());
    return depths.ExecZ(z);
}

bool Workers::RefinedTraceZ(WorkerThread& thread)
{
    auto source = MakeRefinedSource(sim_, thread);
    if (!source)
        return true;
    thread.InvokeMain(Status{Msg::rstrPropagating});
    const TraceDepths rows = BeginRows(thread);
    RefinedDepths depths(sim_, thread, std::move(source->spectrum), ChosenPropagation());
    depths.StartRows(rows.h, rows.step);
    return RunRows(thread, rows, [&](int r, double) { return depths.ExecRow(r); });
}

Workers::TraceDepths Workers::BeginRows(WorkerThread& thread)
{
    const int h             = sim_.Results().BeamHeight();
    const double totalDepth = sim_.Params().Snapshot().TotalDepth();
    thread.InvokeMain(RowCount{h});
    return {h, totalDepth / static_cast<double>(h - 1)};
}

bool Workers::RunRows(WorkerThread& thread, const TraceDepths& depths,
                      const std::function<bool(int, double)>& makeRow)
{
    for (int r = 0; r < depths.h; ++r) {
        const double z = static_cast<double>(r) * depths.step;
        thread.InvokeMain(RowDepth{z});
        if (makeRow(r, z))
            return true;
        sim_.ProfileToBeam(thread, r);
        thread.InvokeMain(RowDone{r + 1});
    }
    return false;
}

void Workers::PlanAhead(int n)
{
    // The plans of a single transform (sources, Exec Z) and of a trace's lanes, as the runs
    // await them.
    const int threads = Kiv::SignalProcess::FftThreads();
    Kiv::SignalProcess::PlanInBackground(n, threads);
    const int perLane = std::max(1, DepthSeries::FftThreadsPerLane(threads));
    if (perLane != threads)
        Kiv::SignalProcess::PlanInBackground(n, perLane);
    // A trace of a mirror-symmetric source transforms grids of half the size, inverse only; a
    // stop that is always requested leaves them to finish in the background.
    Kiv::SignalProcess::AwaitPlans(n / 2, perLane, false, true, [] { return true; });
}

void Workers::ExecZHandler(WorkerThread& execZThread)
{
    while (execZThread.WaitStart()) {
        CompleteOnExit complete(execZThread);
        try {
            sim_.ClearBeam(execZThread);
            if (execZThread.WaitStop())
                continue;
            if (sim_.Params().GetModel() == Model::Refined) {
                if (!RefinedExecZ(execZThread))
                    execZThread.InvokeMainAndWaitInfinite(Finished{});
                continue;
            }
            const auto source = MakeSource(execZThread);
            if (!source || execZThread.WaitStop())
                continue;
            execZThread.InvokeMain(Status{Msg::rstrPropagating});
            const ConeCut cut = sim_.CutToCriticalCone(*source->field);
            if (!cut.fits)
                throw KivException(Msg::rerrCriticalAngle);
            // Z is read once, after the source: the depth shown when propagation begins.
            const double z = sim_.Params().Get(Input::Z);
            if (PropagateToDepth(execZThread, z, source->field, cut.d2))
                continue;
            execZThread.InvokeMainAndWaitInfinite(Finished{});
        } catch (const KivException& e) {
            execZThread.InvokeMainAndWaitInfinite(e);
        }
    }
}

void Workers::TraceZHandler(WorkerThread& traceZThread)
{
    while (traceZThread.WaitStart()) {
        CompleteOnExit complete(traceZThread);
        try {
            sim_.ClearBeam(traceZThread);
            if (sim_.Params().GetModel() == Model::Refined) {
                if (!RefinedTraceZ(traceZThread))
                    traceZThread.InvokeMainAndWaitInfinite(Finished{});
                continue;
            }
            const auto source = MakeSource(traceZThread);
            if (!source)
                continue;
            traceZThread.InvokeMain(Status{Msg::rstrPropagating});
            const ConeCut cut = sim_.CutToCriticalCone(*source->field);
            if (!cut.fits)
                throw KivException(Msg::rerrCriticalAngle);

            const TraceDepths rows = BeginRows(traceZThread);

            bool stopped = false;
            {
                // By the angular spectrum the rows share their source spectrum and transfer
                // functions; by integration the boundary fields and each leg's set-up.
                std::optional<DepthSeries> series;
                std::optional<IntegrationSeries> integration;
                if (sim_.Params().Get(Flag::NumericalIntegration)) {
                    integration.emplace(sim_, traceZThread, source->field, cut.d2);
                } else {
                    const int threads = Kiv::SignalProcess::FftThreads();
                    series.emplace(sim_, traceZThread, source->field, rows.step, rows.h,
                                   DepthSeries::LanesFor(threads),
                                   DepthSeries::FftThreadsPerLane(threads));
                }
                stopped = RunRows(traceZThread, rows, [&](int r, double z) {
                    return series ? series->ExecZ(r) : integration->ExecZ(z);
                });
            }
            if (stopped)
                continue;
            traceZThread.InvokeMainAndWaitInfinite(Finished{});
        } catch (const KivException& e) {
            traceZThread.InvokeMainAndWaitInfinite(e);
        }
    }
}

} // namespace Kiv::Application
