/*
 * Computes the numbers behind the beam plots: column positions, dB levels, largest values, the
 * profile's level and width, the axis row nearest a depth, and each plot's CSV text at 17
 * significant digits. MakeAxisData fills parallel columns, one entry per row, that NearestRow and
 * AxisCsv then index together.
 */
#include "plots/PlotData.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace Kiv::Application::Plots {

namespace {
QString Number(double v)
{
    return QString::number(v, 'g', 17);
}

double LargestOf(const std::vector<double>& values)
{
    // Starting at 0 means an empty vector, or one holding only negative values, gives 0.
    double largest = 0;
    for (const double v : values)
        if (v > largest)
            largest = v;
    return largest;
}
} // namespace

double ColumnX(int column, int n, double fullWidthUm)
{
    // With n = 4 and W = 100 µm, c = 1.5 and p = 25, so the columns lie at −37.5, −12.5, 12.5 and
    // 37.5 µm.
    const double c = (static_cast<double>(n) - 1.0) / 2.0;
    const double p = fullWidthUm / static_cast<double>(n);
    return (static_cast<double>(column) - c) * p;
}

std::vector<double> ColumnXs(int n, double fullWidthUm)
{
    std::vector<double> xs(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        xs[static_cast<std::size_t>(i)] = ColumnX(i, n, fullWidthUm);
    return xs;
}

double LevelDb(double value, double reference, double floorDb)
{
    if (!(value > 0) || !(reference > 0))
        return floorDb;
    const double db = 20.0 * std::log10(value / reference);
    return std::isnan(db) || db < floorDb ? floorDb : db;
}

double TracePlotData::Maximum() const
{
    return LargestOf(values);
}

double ProfilePlotData::Maximum() const
{
    return LargestOf(amplitude);
}

double ProfilePlotData::Level() const
{
    if (!quoted)
        return threshold;
    // The quoted level scales the peak maximum by the beam range taken as an amplitude ratio; −6
    // dB gives 10^(−0.3), about 0.501 of it.
    return info ? info->PeakMaximum() * std::pow(10.0, beamRangeDb / 20) : 0;
}

double ProfilePlotData::Width() const
{
    if (!info)
        return 0;
    return quoted ? info->BeamWidth() : info->BeamRadius();
}

int AxisPlotData::NearestRow(double z) const
{
    if (zUm.empty())
        return -1;
    // lower_bound needs zUm in ascending order and finds the first depth not below z; a z outside
    // the rows gives the first or the last row.
    const auto above = std::lower_bound(zUm.begin(), zUm.end(), z);
    if (above == zUm.begin())
        return 0;
    if (above == zUm.end())
        return static_cast<int>(zUm.size()) - 1;
    const auto below = above - 1;
    // Between rows at 10 and 20 µm, z = 15 is a tie and takes the lower row, index 0, while z = 17
    // takes index 1.
    return static_cast<int>((z - *below <= *above - z ? below : above) - zUm.begin());
}

AxisPlotData MakeAxisData(const TraceRows& rows)
{
    AxisPlotData data;
    data.z1Um   = rows.Trace().z1Um;
    data.z2Um   = rows.Trace().z2Um;
    data.layers = rows.Trace().layers;
    for (const TraceRow& row : rows.Rows()) {
        data.zUm.push_back(row.zUm);
        data.peakHeight.push_back(row.info.PeakHeight());
        data.axisPeak.push_back(row.axisPeak);
        data.beamRadius.push_back(row.info.BeamRadius());
        data.powerDensityRatio.push_back(row.info.PowerDensityRatio());
        data.peakMaximum.push_back(row.info.PeakMaximum());
        data.beamWidth.push_back(row.info.BeamWidth());
    }
    data.focus       = rows.Focus();
    data.focusOfDisc = rows.FocusOfDisc();
    return data;
}

QString TraceCsv(const TracePlotData& data)
{
    // One line per depth row: its depth, then the value of every column; the header holds x.
    QString text;
    // About 12 characters per value plus room for the header, so the string is not regrown as it
    // fills.
    text.reserve(static_cast<qsizetype>(data.values.size()) * 12 + 64);
    text += "z_um\\x_um";
    for (int i = 0; i < data.n; ++i)
        text += ',' + Number(ColumnX(i, data.n, data.fullWidthUm));
    text += '\n';
    // Rows from rowsValid on print as zeros through Value, while zUm is read for all h rows.
    for (int r = 0; r < data.h; ++r) {
        text += Number(data.zUm[static_cast<std::size_t>(r)]);
        for (int i = 0; i < data.n; ++i)
            text += ',' + Number(data.Value(r, i));
        text += '\n';
    }
    return text;
}

QString AxisCsv(const AxisPlotData& data)
{
    QString text = "z_um,peak_height_pct,axis_peak_pct,beam_radius_um,power_density_ratio,"
                   "peak_maximum_pct,beam_width_um\n";
    for (std::size_t k = 0; k < data.zUm.size(); ++k)
        text += Number(data.zUm[k]) + ',' + Number(data.peakHeight[k]) + ',' +
                Number(data.axisPeak[k]) + ',' + Number(data.beamRadius[k]) + ',' +
                Number(data.powerDensityRatio[k]) + ',' + Number(data.peakMaximum[k]) + ',' +
                Number(data.beamWidth[k]) + '\n';
    return text;
}

QString ProfileCsv(const ProfilePlotData& data)
{
    const double maximum = data.Maximum();
    const double none    = -std::numeric_limits<double>::infinity();
    QString text         = "x_um,amplitude_pct,level_db_re_max\n";
    // Levels are taken against the largest amplitude: 50 % of a 100 % maximum gives about −6.02
    // dB, and an amplitude of 0 gives -inf.
    for (std::size_t k = 0; k < data.xUm.size(); ++k)
        text += Number(data.xUm[k]) + ',' + Number(data.amplitude[k]) + ',' +
                Number(LevelDb(data.amplitude[k], maximum, none)) + '\n';
    return text;
}

} // namespace Kiv::Application::Plots
