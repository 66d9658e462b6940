#include "beam/render/MakeBeam.h"

#include <cstdint>
#include <vector>

#include <QPainter>
#include <QPolygon>

#include "companion/General.h"
#include "companion/IntToIntMap.h"

namespace Kiv::Application {

using Kiv::Common::IntToIntMap;
using Kiv::Common::Range;
namespace General = Kiv::Common::General;

namespace {

const QColor orange(255, 165, 0);
const QColor yellow(255, 255, 0);

// One pixel on, one off, starting on at column 0. Written directly: Qt's own dot pen is one
// on and two off.
void DrawDottedRow(QImage& image, int y, const QColor& colour)
{
    if (y < 0 || y >= image.height())
        return;
    uchar* row = image.scanLine(y);
    for (int x = 0; x < image.width(); x += 2) {
        row[3 * x]     = static_cast<uchar>(colour.blue());
        row[3 * x + 1] = static_cast<uchar>(colour.green());
        row[3 * x + 2] = static_cast<uchar>(colour.red());
    }
}

// Grey levels of the trace image, TL black and TU white, one trace row per image row from
// row 5 down. The whole pass holds the trace lock; nothing else is done under it.
void DrawTrace(QImage& image, const BeamViewInputs& view, const BeamState& state)
{
    const int h       = image.height();
    const double tl   = view.lowerThreshold;
    const double span = view.upperThreshold - tl;
    std::lock_guard lock(state.TraceLock());
    const auto& trace = state.beam();
    const int n       = std::min(trace.Width(), image.width());
    const int traceH  = trace.Height();
    if (traceH < 1 || !view.showSonicBeam)
        return; // the image is already black
    const IntToIntMap rowMap(Range(0, traceH - 1), Range(transducerHeight, h - 1));
    for (int y = transducerHeight; y < h; ++y) {
        const double* source = trace.Data() + std::size_t(rowMap.ThickFToX(y)) * trace.Width();
        uchar* row           = image.scanLine(y);
        for (int x = 0; x < n; ++x) {
            double g = 255 * (source[x] - tl) / span;
            if (g > 255)
                g = 255;
            if (!(g >= 0)) // below TL, or NaN from an empty display window
                g = 0;
            const auto grey = static_cast<uchar>(g);
            row[3 * x]      = grey;
            row[3 * x + 1]  = grey;
            row[3 * x + 2]  = grey;
        }
    }
}

// Sample i stands at column ⌊(N − 1)·i / (L − 1)⌋, so for L = N sample i is on column i and
// the curve lies over the image columns it was taken from.
QPolygon ProfilePoints(const BeamViewInputs& view, const BeamState& state, int n)
{
    const int h = view.height;
    QPolygon points;
    std::lock_guard lock(state.ProfileLock());
    const auto& profile = state.beamProfile();
    const auto length   = static_cast<std::int64_t>(profile.size());
    points.reserve(static_cast<int>(length));
    for (std::int64_t i = 0; i < length; ++i) {
        const std::int64_t x = length > 1 ? (std::int64_t(n) - 1) * i / (length - 1) : 0;
        points.append(QPoint(static_cast<int>(x),
                             ProfileRow(profile[i], h, view.lowerThreshold, view.upperThreshold)));
    }
    return points;
}

void DrawProfile(QImage& image, const QPolygon& points)
{
    if (points.isEmpty())
        return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(yellow);
    pen.setWidth(1);
    pen.setCapStyle(Qt::SquareCap); // both ends of every segment are drawn
    painter.setPen(pen);
    if (points.size() == 1)
        painter.drawPoint(points.front());
    else
        painter.drawPolyline(points);
}

} // namespace

int ProfileRow(double v, int h, double lowerThreshold, double upperThreshold)
{
    // Product before the division, as the trace rows are scaled.
    return General::Round((h - 1) -
                          (h - 1) * (v - lowerThreshold) / (upperThreshold - lowerThreshold));
}

QImage MakeBeam(const BeamViewInputs& view, const BeamState& state)
{
    const int h = view.height;
    int n;
    {
        std::lock_guard lock(state.TraceLock());
        n = state.beam().Width();
    }
    if (h < 1 || n < 1)
        return QImage();
    QImage image(n, h, QImage::Format_BGR888);
    image.fill(Qt::black);

    DrawTrace(image, view, state);

    DrawDottedRow(image, transducerHeight, orange);
    if (view.layers.Empty())
        DrawDottedRow(image, ViewRowOfDepth(view.z1Um, h, view.z1Um + view.z2Um), orange);
    for (double top : view.layers.topsUm)
        DrawDottedRow(image, ViewRowOfDepth(top, h, view.layers.bottomUm), orange);

    if (!view.showBeamProfile)
        return image;
    DrawProfile(image, ProfilePoints(view, state, n));

    if (view.isHalfWidth)
        DrawDottedRow(image,
                      ProfileRow(view.powerThreshold, h, view.lowerThreshold, view.upperThreshold),
                      yellow);
    return image;
}

} // namespace Kiv::Application
