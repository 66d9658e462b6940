#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "beam/BeamInfo.h"
#include "beam/FocusSummary.h"
#include "beam/LayerMarks.h"
#include "beam/TraceRows.h"

namespace Kiv::Application::Plots {

// Lateral position of column i of an N-sample line of full width W, in µm: x = (i − c)·p with
// c = (N − 1)/2 and p = W/N, so the centre line lies at x = 0 between the two middle columns.
double ColumnX(int column, int n, double fullWidthUm);
std::vector<double> ColumnXs(int n, double fullWidthUm);

// 20·log10(value / reference) in dB, never below floorDb (zero, negative and NaN values and a
// reference that is not positive give floorDb).
double LevelDb(double value, double reference, double floorDb);

// The trace image as the plot shows it: rows 0 … rowsValid − 1 are copies of the result state's
// rows (during a Trace Z the rows it has reported, after a run all of them), the others are 0.
// Only the copied rows are stored, so that a large image's memory is taken as its rows arrive.
struct TracePlotData
{
    int n               = 0;
    int h               = 0;
    double fullWidthUm  = 0;
    double z1Um         = 0;
    double z2Um         = 0;
    double totalDepthUm = 0;
    LayerMarks layers{};
    int rowsValid = 0;
    std::vector<double> values; // rowsValid × n, row-major, as computed
    std::vector<double> zUm;    // depth of each row: as the run stepped it, else TraceRowDepthUm

    double Value(int row, int column) const
    {
        if (row >= rowsValid)
            return 0;
        return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(n) +
                      static_cast<std::size_t>(column)];
    }
    double Maximum() const; // largest value, 0 when there is none
};

// The last Trace Z: one entry per finished row, with both kinds of metrics, and its focus once
// it completed.
struct AxisPlotData
{
    double z1Um = 0;
    double z2Um = 0;
    LayerMarks layers{};
    std::vector<double> zUm, peakHeight, axisPeak, beamRadius, powerDensityRatio, peakMaximum,
        beamWidth;
    std::optional<FocusSummary> focus;
    bool focusOfDisc = false;
    int NearestRow(double zUm) const; // −1 when there are no rows
};

// The current profile and, once a run has reached its propagation stage, the level of the beam
// range and the metrics last shown.
struct ProfilePlotData
{
    double fullWidthUm = 0;
    std::vector<double> xUm, amplitude;
    bool halfWidth   = false;
    double threshold = 0; // of the specified metrics (powerThreshold)
    std::optional<BeamInfo> info;
    bool quoted        = false; // the boxes show the quoted metrics
    double beamRangeDb = -6;
    double Maximum() const;
    // The level of the beam range and the full width the boxes show: the specified threshold
    // and beam radius, or the peak maximum at the beam range and the beam width.
    double Level() const;
    double Width() const;
};

AxisPlotData MakeAxisData(const TraceRows& rows);

// CSV text, full precision, '.' as decimal point, one header line; the values as computed (a dB
// level is never cut at the display's floor: an amplitude of 0 is -inf dB).
QString TraceCsv(const TracePlotData& data);
QString AxisCsv(const AxisPlotData& data);
QString ProfileCsv(const ProfilePlotData& data);

} // namespace Kiv::Application::Plots
