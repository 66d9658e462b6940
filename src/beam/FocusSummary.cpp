#include "beam/FocusSummary.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "beam/QuotedMetrics.h"
#include "companion/NumberFormat.h"

namespace Kiv::Application {

using Kiv::Common::FormatG5;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

double Level(double db)
{
    return std::pow(10.0, db / 20);
}

// Where the height falls below threshold walking from the focus row by step (−1 up, +1 down),
// placed linearly between the last row above it and the first below; NaN when it never does.
double CrossingDepth(std::span<const double> zUm, std::span<const double> axial, int row, int step,
                     double threshold)
{
    const int rows = static_cast<int>(axial.size());
    for (int k = row + step; k >= 0 && k < rows; k += step) {
        if (!(axial[k] < threshold))
            continue;
        const int above = k - step;
        const double t  = (axial[above] - threshold) / (axial[above] - axial[k]);
        return zUm[above] + t * (zUm[k] - zUm[above]);
    }
    return notANumber;
}

} // namespace

int FocusRow(std::span<const double> axial, bool disc)
{
    const int rows = static_cast<int>(axial.size());
    int largest    = -1;
    for (int r = 0; r < rows; ++r)
        if (!std::isnan(axial[r]) && (largest < 0 || axial[r] > axial[largest]))
            largest = r;
    if (!disc || largest < 0)
        return largest;
    // Lobes are runs of rows above −6 dB of the largest; walking up from the deepest, the first
    // that reaches within 1 dB of it holds the focus at its own largest row.
    const double above = axial[largest] * Level(-6), near = axial[largest] * Level(-1);
    int lobeTop = -1;
    for (int r = rows - 1; r >= 0; --r) {
        if (axial[r] >= above) {
            if (lobeTop < 0 || axial[r] >= axial[lobeTop])
                lobeTop = r;
        } else if (!std::isnan(axial[r]) && lobeTop >= 0) {
            if (axial[lobeTop] >= near)
                return lobeTop;
            lobeTop = -1;
        }
    }
    return lobeTop >= 0 && axial[lobeTop] >= near ? lobeTop : largest;
}

FocusSummary SummariseFocus(std::span<const double> zUm, std::span<const double> axial, int row,
                            std::span<const double> centreLine, double fullWidthUm)
{
    FocusSummary focus;
    focus.row        = row;
    focus.depthUm    = zUm[row];
    focus.amplitude  = axial[row];
    const auto width = [&](double db) {
        return CentreLineWidthUm(centreLine, focus.amplitude, focus.amplitude * Level(db),
                                 fullWidthUm);
    };
    const auto depthOfField = [&](double db) {
        const double threshold = focus.amplitude * Level(db);
        return CrossingDepth(zUm, axial, row, 1, threshold) -
               CrossingDepth(zUm, axial, row, -1, threshold);
    };
    focus.width3DbUm           = width(-3);
    focus.width6DbUm           = width(-6);
    focus.depthOfFieldUm       = depthOfField(-6);
    focus.twoWayWidth3DbUm     = width(-1.5);
    focus.twoWayWidth6DbUm     = width(-3);
    focus.twoWayDepthOfFieldUm = depthOfField(-3);
    return focus;
}

std::optional<FocusSummary> FocusOfTrace(std::span<const double> zUm, std::span<const double> axial,
                                         bool disc, const BeamState& results, double fullWidthUm)
{
    const int row = FocusRow(axial, disc);
    if (row < 0)
        return std::nullopt;
    std::vector<double> line;
    {
        std::lock_guard lock(results.TraceLock());
        const Kiv::Image::SimpleImage& image = results.beam();
        if (row >= image.Height())
            return std::nullopt;
        const double* first = image.Data() + std::size_t(row) * std::size_t(image.Width());
        line.assign(first, first + image.Width());
    }
    return SummariseFocus(zUm, axial, row, line, fullWidthUm);
}

std::string FocusSentence(const FocusSummary& focus, bool disc)
{
    const auto width = [](double um) {
        return std::isnan(um) ? std::string("beyond the grid") : FormatG5(um) + " µm";
    };
    std::string text = disc ? "Last axial maximum (near-field length) at z = " : "Focus at z = ";
    text += FormatG5(focus.depthUm) + " µm: " + FormatG5(focus.amplitude) +
            " % on the axis, width at −3 dB " + width(focus.width3DbUm) + ", at −6 dB " +
            width(focus.width6DbUm) + "; depth of field (−6 dB) ";
    text += std::isnan(focus.depthOfFieldUm) ? "beyond the trace."
                                             : FormatG5(focus.depthOfFieldUm) + " µm.";
    return text;
}

} // namespace Kiv::Application
