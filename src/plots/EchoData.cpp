/*
 * Turns V(z) and A-scan results into CSV text at 17 significant digits, one line per sample; the
 * V(z) text adds a dB column measured against the largest magnitude.
 */
#include "plots/EchoData.h"

#include <algorithm>
#include <cmath>

#include "plots/PlotData.h"

namespace Kiv::Application::Plots {

namespace {

QString Number(double v)
{
    return QString::number(v, 'g', 17);
}

} // namespace

double VzPlotData::Maximum() const
{
    return magnitude.empty() ? 0 : *std::max_element(magnitude.begin(), magnitude.end());
}

QString VzCsv(const VzPlotData& data)
{
    const double maximum = data.Maximum();
    const double none    = -std::numeric_limits<double>::infinity();
    QString text         = "z_um,v_magnitude,v_phase_rad,v_db\n";
    // The floor passed to LevelDb is -infinity, so a zero magnitude, or a maximum of 0, prints as
    // -inf rather than a display floor; a magnitude of 0.5 against a maximum of 1 gives about
    // -6.02 dB.
    for (std::size_t k = 0; k < data.zUm.size(); ++k)
        text += Number(data.zUm[k]) + ',' + Number(data.magnitude[k]) + ',' +
                Number(data.phaseRad[k]) + ',' + Number(LevelDb(data.magnitude[k], maximum, none)) +
                '\n';
    return text;
}

QString AScanCsv(const AScanPlotData& data)
{
    QString text = "t_us,signal,envelope\n";
    for (std::size_t k = 0; k < data.tUs.size(); ++k)
        text += Number(data.tUs[k]) + ',' + Number(data.signal[k]) + ',' +
                Number(data.envelope[k]) + '\n';
    return text;
}

} // namespace Kiv::Application::Plots
