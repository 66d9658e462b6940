#include "ui/RunRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>

#include "companion/Fft.h"
#include "sim/Simulation.h"

namespace Kiv::Application {

namespace {

template <class... F> struct Overloaded : F...
{
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Largest magnitude of the four samples around the beam axis (rows and columns N/2 − 1, N/2),
// as the front end reports it.
double AxisPeak(const Kiv::Image::SimpleImageC& field)
{
    const int h          = field.Width() / 2;
    const auto magnitude = [](const Kiv::Image::Complex& v) { return std::abs(v); };
    return std::max({magnitude(field(h - 1, h - 1)), magnitude(field(h - 1, h)),
                     magnitude(field(h, h - 1)), magnitude(field(h, h))});
}

// A row's field is gone when its message arrives; its centre-line samples beside the axis
// stand for it, as in the front end.
double AxisPeakOfTraceRow(const BeamState& results, int row)
{
    std::lock_guard lock(results.TraceLock());
    const auto& beam = results.beam();
    const int n      = beam.Width();
    return std::max(beam(row, n / 2 - 1), beam(row, n / 2));
}

} // namespace

double CriticalAngleRadius(const Parameters& params)
{
    const LiveParameters live(params);
    BeamState unused;
    const Simulation sim(live, unused);
    Kiv::Image::SimpleImageC grid(params.N(), params.N());
    double d2 = 0;
    sim.LimitByCriticalAngle(grid, d2);
    return d2;
}

void RunRecord::Begin(bool trace, const Parameters& params)
{
    result_         = {};
    result_.command = trace ? Io::RunResult::Command::TraceZ : Io::RunResult::Command::ExecZ;
    result_.params  = params;
    result_.threads = Kiv::SignalProcess::FftThreads();
    completed_      = false;
    traceImage_     = trace;
    inRows_         = false;
    rowZ_           = 0;
}

void RunRecord::Note(const WorkerMessage& message, const BeamState& results)
{
    const bool trace = result_.command == Io::RunResult::Command::TraceZ;
    std::visit(Overloaded{
                   [](std::uint32_t) {},
                   [](const std::string&) {},
                   [&](std::int64_t) { inRows_ = trace; },
                   [&](double z) { rowZ_ = z; },
                   [&](const BeamInfo& info) { result_.info = info; },
                   [&](std::int32_t done) {
                       if (inRows_ && done > 0)
                           result_.rows.push_back(
                               {rowZ_, result_.info, AxisPeakOfTraceRow(results, done - 1)});
                   },
                   [&](bool) {
                       result_.profile = results.ProfileCopy();
                       if (const FieldPtr field = results.PropagatedSonic())
                           result_.axisPeak = AxisPeak(*field);
                       result_.d2 = CriticalAngleRadius(result_.params);
                       completed_ = true;
                   },
               },
               message);
}

} // namespace Kiv::Application
