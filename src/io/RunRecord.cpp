#include "io/RunRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>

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
                       result_.profile = results.ProfileCopy();
                       if (const FieldPtr field = results.PropagatedSonic())
                           result_.axisPeak = AxisPeak(*field);
                       result_.d2 = CriticalConeRadius(result_.params).d2;
                       completed_ = true;
                   },
               },
               message);
}

} // namespace Kiv::Application::Io
