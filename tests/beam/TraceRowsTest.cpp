#include "beam/TraceRows.h"

#include <vector>

#include <gtest/gtest.h>

namespace Kiv::Application {
namespace {

constexpr RunGeometry traceGeometry{6000, 3000, 300, 3300, 4, 5};

// Reports the rows of a Trace Z as its messages arrive: depth, metrics, then the finished row
// (whose profile the run has just copied into the trace image).
void ReportRows(TraceRows& rows, BeamState& state, int count)
{
    for (int r = 0; r < count; ++r) {
        rows.NoteDepth(r * 825.0);
        rows.NoteInfo(BeamInfo(100 + r, 10 * r, 1));
        state.StoreProfile({1.0 * r, 7.0 + r, 2.0, 0.5});
        state.ProfileToBeam(r);
        rows.CommitRow(state, r);
    }
}

TEST(TraceRows, KeepsEachRowWithItsDepthMetricsAndAxisPeak)
{
    BeamState state(4, 5);
    TraceRows rows;
    rows.BeginRun(true, traceGeometry);
    rows.CommitRow(state, 0); // a level of the source, before the rows: not a row
    EXPECT_TRUE(rows.Rows().empty());
    rows.BeginRows();
    ReportRows(rows, state, 3);
    ASSERT_EQ(rows.Rows().size(), 3u);
    EXPECT_EQ(rows.RowsInImage(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(rows.Rows()[r].zUm, r * 825.0);
        EXPECT_EQ(rows.Rows()[r].info.PeakHeight(), 100 + r);
        EXPECT_EQ(rows.Rows()[r].info.BeamRadius(), 10 * r);
        EXPECT_EQ(rows.Rows()[r].axisPeak, 7.0 + r);
    }
}

// A row reported twice, out of order or beyond H comes from another run and is not kept.
TEST(TraceRows, IgnoresRowsOutOfOrder)
{
    BeamState state(4, 5);
    TraceRows rows;
    rows.BeginRun(true, traceGeometry);
    rows.BeginRows();
    ReportRows(rows, state, 2);
    for (const int stray : {0, 1, 3, 5, -1})
        rows.CommitRow(state, stray);
    EXPECT_EQ(rows.Rows().size(), 2u);
}

// An Exec Z clears the trace image but not the curves of the last Trace Z; the next Trace Z
// starts them anew.
TEST(TraceRows, ExecZKeepsTheLastTraceTraceZReplacesIt)
{
    BeamState state(4, 5);
    TraceRows rows;
    rows.BeginRun(true, traceGeometry);
    rows.BeginRows();
    ReportRows(rows, state, 5);
    const auto serial = rows.Serial();

    RunGeometry exec = traceGeometry;
    exec.fullWidthUm = 8000;
    rows.BeginRun(false, exec);
    rows.NoteInfo(BeamInfo(50, 20, 1));
    EXPECT_GT(rows.Serial(), serial);
    EXPECT_FALSE(rows.LastRunIsTrace());
    EXPECT_EQ(rows.RowsInImage(), 0);
    EXPECT_EQ(rows.Rows().size(), 5u);
    EXPECT_EQ(rows.Trace().fullWidthUm, 6000);
    EXPECT_EQ(rows.LastRun().fullWidthUm, 8000);
    ASSERT_TRUE(rows.LastInfo());
    EXPECT_EQ(rows.LastInfo()->PeakHeight(), 50);

    rows.BeginRun(true, traceGeometry);
    EXPECT_TRUE(rows.Rows().empty());
    EXPECT_FALSE(rows.LastInfo());
}

// Rows lie evenly from 0 to Z1 + Z2; a single row lies at the surface.
TEST(TraceRowDepth, SpansTheTotalDepthEvenly)
{
    const struct
    {
        int row, rows;
        double totalUm, depthUm;
    } cases[] = {{0, 5, 3300, 0}, {2, 5, 3300, 1650}, {4, 5, 3300, 3300}, {0, 1, 3300, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " of " << c.rows);
        EXPECT_EQ(TraceRowDepthUm(c.row, c.rows, c.totalUm), c.depthUm);
    }
}

// The Trace Z steps down by one rounded step per row, so row r lies exactly r steps down; the
// product taken before the division rounds differently on some rows, and those must not follow
// it.
TEST(TraceRowDepth, IsAWholeNumberOfSteps)
{
    const int rows       = 20;
    const double totalUm = 3300;
    const double stepUm  = TraceRowDepthUm(1, rows, totalUm);
    int roundedOtherwise = 0;
    for (int r = 0; r < rows; ++r) {
        EXPECT_EQ(TraceRowDepthUm(r, rows, totalUm), r * stepUm) << "row " << r;
        roundedOtherwise += r * totalUm / (rows - 1) != r * stepUm;
    }
    EXPECT_GT(roundedOtherwise, 0);
}

} // namespace
} // namespace Kiv::Application
