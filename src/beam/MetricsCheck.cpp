#include "beam/MetricsCheck.h"

#include <cmath>

#include "beam/QuotedMetrics.h"
#include "companion/NumberFormat.h"

namespace Kiv::Application {

using Kiv::Common::FormatG5;

namespace {

constexpr int windowSamples     = 10;
constexpr double allowedDiffers = 0.1;

std::string Decibels(double db)
{
    return db < 0 ? "−" + Kiv::Common::FormatG15(-db) + " dB" : Kiv::Common::FormatG15(db) + " dB";
}

// "On the axis it reaches … %, and it is … µm wide at … dB; Model ▸ Refined reports those."
std::string QuotedClause(const BeamInfo& info, double beamRangeDb)
{
    std::string text = "it reaches " + FormatG5(info.PeakMaximum()) + " %";
    if (std::isnan(info.BeamWidth()))
        return text + " (its width at " + Decibels(beamRangeDb) + " lies beyond the grid)";
    return text + " and is " + FormatG5(info.BeamWidth()) + " µm wide at " + Decibels(beamRangeDb);
}

std::string Reason(const MetricsMiss& miss)
{
    if (miss.narrow)
        return "its focus is narrower than the ten samples (" + FormatG5(miss.windowUm) +
               " µm) the peak height averages";
    const double differs = std::abs(miss.peakHeight - miss.axisHeight) / miss.axisHeight;
    return "the peak height, " + FormatG5(miss.peakHeight) + " %, lies " +
           std::to_string(static_cast<int>(std::lround(differs * 100))) + " % " +
           (miss.peakHeight < miss.axisHeight ? "below" : "above") +
           " the height on the axis over a beam narrower than twice the ten samples it "
           "averages (" +
           FormatG5(2 * miss.windowUm) + " µm)";
}

} // namespace

std::optional<MetricsMiss>
CheckSpecifiedMetrics(const BeamInfo& info, std::span<const double> centreLine, double fullWidthUm)
{
    const double axis = info.PeakMaximum();
    if (!(axis > 0) || centreLine.empty())
        return std::nullopt;
    MetricsMiss miss;
    miss.peakHeight = info.PeakHeight();
    miss.axisHeight = axis;
    miss.windowUm   = windowSamples * fullWidthUm / static_cast<double>(centreLine.size());
    miss.focusWidthUm =
        CentreLineWidthUm(centreLine, axis, axis * std::pow(10.0, -6.0 / 20), fullWidthUm);
    miss.narrow        = miss.focusWidthUm < miss.windowUm;
    const bool differs = std::abs(miss.peakHeight - axis) > allowedDiffers * axis;
    if (miss.narrow || (differs && miss.focusWidthUm < 2 * miss.windowUm))
        return miss;
    return std::nullopt;
}

std::string MetricsMissSentence(const MetricsMiss& miss, const BeamInfo& info, double beamRangeDb)
{
    return "Peak Height and Beam Radius cannot describe this field: " + Reason(miss) +
           ". On the axis " + QuotedClause(info, beamRangeDb) + "; Model ▸ Refined reports those.";
}

} // namespace Kiv::Application
