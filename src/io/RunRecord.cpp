#include "io/RunRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>

#include "beam/FocusSummary.h"
#include "beam/MetricsCheck.h"
#include "beam/TraceRows.h"
#include "companion/Fft.h"
#include "companion/Overloaded.h"
#include "sim/Geometry.h"

namespace Kiv::Application::Io {

using Kiv::Common::Overloaded;

void RunRecord::Begin(bool trace, const Parameters& params)
{
    result_         = {};
    result_.command = trace ? RunResult::Command::TraceZ : RunResult::Command::ExecZ;
    result_.params  = params;
    result_.threads = Kiv::SignalProcess::FftThreads();
    completed_      = false;
    traceImage_     = trace;
    rowZ_           = 0;
    // Known from the inputs alone, so the document carries them whatever the run's outcome.
    result_.warnings = RunWarnings(params);
}

void RunRecord::Note(const WorkerMessage& message, const BeamState& results)
{
    const bool trace = result_.command == RunResult::Command::TraceZ;
    std::visit(Overloaded{
                   [](const StepCount&) {},
                   [](const StepDone&) {},
                   [](const Status&) {},
                   [](const RowCount&) {},
                   [&](const RowDepth& m) { rowZ_ = m.zUm; },
                   [&](const Metrics& m) { result_.info = m.info; },
                   [&](const RowDone& m) {
                       if (trace && m.rows > 0)
                           result_.rows.push_back(
                               {rowZ_, result_.info, AxisPeakOfTraceRow(results, m.rows - 1)});
                   },
                   [&](const Finished&) {
                       result_.profile             = results.ProfileCopy();
                       BeamState::WaveLines lines  = results.WaveLinesCopy();
                       result_.profileLongitudinal = std::move(lines.longitudinal);
                       result_.profileShear        = std::move(lines.shear);
                       if (const FieldPtr field = results.PropagatedSonic())
                           result_.axisPeak = AxisPeak(*field);
                       result_.d2 = CriticalConeRadius(result_.params).d2;
                       NoteWhatTheRunLeft(results);
                       completed_ = true;
                   },
               },
               message);
}

// An Exec Z's warning where the specified metrics cannot describe its field (a run under the
// refined model shows the quoted ones; a trace's rows carry them beside the specified ones, and
// its focus sums them up), and a trace's focus.
void RunRecord::NoteWhatTheRunLeft(const BeamState& results)
{
    const Parameters& p  = result_.params;
    const double widthUm = p.Get(Input::FullWidth);
    if (result_.command == RunResult::Command::ExecZ) {
        if (p.model != Model::Specified)
            return;
        if (const auto miss = CheckSpecifiedMetrics(result_.info, result_.profile, widthUm))
            result_.warnings.push_back(
                MetricsMissSentence(*miss, result_.info, p.Get(Input::BeamRange)));
        return;
    }
    std::vector<double> z, axial;
    for (const DepthMetrics& row : result_.rows) {
        z.push_back(row.z);
        axial.push_back(row.info.PeakMaximum());
    }
    result_.focus = FocusOfTrace(z, axial, !p.Get(Flag::HalfAngle), results, widthUm);
}

} // namespace Kiv::Application::Io
