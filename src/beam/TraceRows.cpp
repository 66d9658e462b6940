#include "beam/TraceRows.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "beam/Metrics.h"

namespace Kiv::Application {

void TraceRows::BeginRun(bool trace, const RunGeometry& geometry)
{
    ++serial_;
    ++generation_;
    lastRun_        = geometry;
    lastRunIsTrace_ = trace;
    inRows_         = false;
    pendingZ_       = 0;
    pendingInfo_    = BeamInfo();
    lastInfo_.reset();
    if (trace) {
        trace_ = geometry;
        rows_.clear();
        focus_.reset();
    }
}

void TraceRows::SetFocus(const std::optional<FocusSummary>& focus, bool disc)
{
    ++generation_;
    focus_       = focus;
    focusOfDisc_ = disc;
}

void TraceRows::BeginRows()
{
    ++generation_;
    inRows_ = lastRunIsTrace_;
    rows_.clear();
    rows_.reserve(static_cast<std::size_t>(std::max(trace_.h, 0)));
}

void TraceRows::NoteInfo(const BeamInfo& info)
{
    ++generation_;
    pendingInfo_ = info;
    lastInfo_    = info;
}

void TraceRows::CommitRow(const BeamState& results, int row)
{
    // Rows arrive in order; anything else is a message of an earlier run.
    if (!inRows_ || row != static_cast<int>(rows_.size()) || row >= trace_.h)
        return;
    ++generation_;
    rows_.push_back(TraceRow{pendingZ_, pendingInfo_, AxisPeakOfTraceRow(results, row)});
}

double TraceRowDepthUm(int row, int rows, double totalDepthUm)
{
    if (rows < 2)
        return 0;
    return static_cast<double>(row) * (totalDepthUm / static_cast<double>(rows - 1));
}

double AxisPeakOfTraceRow(const BeamState& results, int row)
{
    std::lock_guard lock(results.TraceLock());
    const auto& image = results.beam();
    if (row < 0 || row >= image.Height())
        return 0;
    const std::size_t n = static_cast<std::size_t>(image.Width());
    return AxisPeakOfLine({image.Data() + static_cast<std::size_t>(row) * n, n});
}

double AxisPeakOfLine(std::span<const double> line)
{
    const std::size_t n = line.size();
    return n < 2 ? 0 : std::max(line[n / 2 - 1], line[n / 2]);
}

double AxisPeak(const Kiv::Image::SimpleImageC& field)
{
    const int h = field.Width() / 2;
    return std::max({Magnitude(field(h - 1, h - 1)), Magnitude(field(h - 1, h)),
                     Magnitude(field(h, h - 1)), Magnitude(field(h, h))});
}

} // namespace Kiv::Application
