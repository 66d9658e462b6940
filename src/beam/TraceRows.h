#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "beam/BeamInfo.h"
#include "beam/BeamState.h"
#include "beam/FocusSummary.h"
#include "beam/LayerMarks.h"

namespace Kiv::Application {

// One finished row of a Trace Z run: its depth as the run stepped it, its metrics and the
// largest magnitude of its trace row (the axis peak; the beam's maximum lies on the axis).
struct TraceRow
{
    double zUm = 0;
    BeamInfo info;
    double axisPeak = 0;
};

// The sizes and depths a run was started with.
struct RunGeometry
{
    double fullWidthUm  = 0;
    double z1Um         = 0;
    double z2Um         = 0;
    double totalDepthUm = 0; // Z1 + Z2, the depth of the last trace row
    int n               = 0;
    int h               = 0;
    LayerMarks layers{}; // a specimen's; totalDepthUm is then its bottom
};

// What the window keeps of the results besides the two buffers: the geometry of the last run,
// every finished row of the last Trace Z with its geometry, and the metrics last shown. Window
// thread only: it is written from the workers' messages, which arrive there in order.
class TraceRows
{
  public:
    // A run starts. A Trace Z drops the rows of the previous one; an Exec Z keeps them (the
    // trace image itself is cleared by every run, see RowsInImage()).
    void BeginRun(bool trace, const RunGeometry& geometry);
    // The Trace Z run reached its depth rows.
    void BeginRows();
    void NoteDepth(double zUm) { pendingZ_ = zUm; }
    void NoteInfo(const BeamInfo& info);
    // Row `row` (0-based) is in the trace image; its axis peak is read from there.
    void CommitRow(const BeamState& results, int row);
    // The Trace Z completed with this focus (none when its rows have none), of a disc or not.
    void SetFocus(const std::optional<FocusSummary>& focus, bool disc);

    bool HasRun() const { return serial_ != 0; }
    std::uint64_t Serial() const { return serial_; }
    // Changes with every note, so a reader can tell that something new arrived.
    std::uint64_t Generation() const { return generation_; }
    const RunGeometry& LastRun() const { return lastRun_; }
    bool LastRunIsTrace() const { return lastRunIsTrace_; }
    // Geometry and rows of the last Trace Z.
    const RunGeometry& Trace() const { return trace_; }
    const std::vector<TraceRow>& Rows() const { return rows_; }
    // How many rows of the trace image hold a finished row: none after an Exec Z.
    int RowsInImage() const { return lastRunIsTrace_ ? static_cast<int>(rows_.size()) : 0; }
    const std::optional<BeamInfo>& LastInfo() const { return lastInfo_; }
    // The focus of the last Trace Z that completed; none after one stopped or failed.
    const std::optional<FocusSummary>& Focus() const { return focus_; }
    bool FocusOfDisc() const { return focusOfDisc_; }

  private:
    std::uint64_t serial_     = 0;
    std::uint64_t generation_ = 0;
    bool lastRunIsTrace_      = false;
    bool inRows_              = false;
    RunGeometry lastRun_;
    RunGeometry trace_;
    double pendingZ_ = 0;
    BeamInfo pendingInfo_;
    std::vector<TraceRow> rows_;
    std::optional<BeamInfo> lastInfo_;
    std::optional<FocusSummary> focus_;
    bool focusOfDisc_ = false;
};

// Depth of trace row `row` of `rows`, in µm: r·T/(H − 1) with T = Z1 + Z2 the depth of the last
// row, as the Trace Z steps it (the step divided out first, then multiplied by the row, so every
// reader of the rows gets the run's own bits); 0 when there is a single row.
double TraceRowDepthUm(int row, int rows, double totalDepthUm);

// The axis peak of trace row `row`, read under the trace lock: the larger of its two centre-line
// samples beside the axis (columns N/2 − 1 and N/2), which stand for the row's field once that
// is gone; 0 for a row out of range.
double AxisPeakOfTraceRow(const BeamState& results, int row);
// The same of a centre line of magnitudes (a profile or a trace row); 0 for fewer than two.
double AxisPeakOfLine(std::span<const double> line);

// Largest magnitude of the four samples around the beam axis (rows and columns N/2 − 1, N/2).
double AxisPeak(const Kiv::Image::SimpleImageC& field);

} // namespace Kiv::Application
