#include "ui/SonicFieldGeometry.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include "beam/render/ViewRows.h"
#include "companion/General.h"
#include "sim/Geometry.h"

namespace Kiv::Application {

namespace General = Kiv::Common::General;

namespace {

constexpr int top = transducerHeight; // the surface row

const QColor lime(0, 255, 0);
const QColor orange(255, 165, 0);
const QColor yellow(255, 255, 0);
const QColor aliceBlue(240, 248, 255);

// Width in pixels of a span of `um` on a view w wide standing for W: the product is rounded to
// a whole number first and only then divided, then truncated. 64-bit, so a cone just short of
// grazing incidence does not overflow.
std::int64_t ScaledWidth(double um, int w, double fullWidthUm)
{
    const double product   = std::round(w * um);
    const double width     = std::trunc(product / fullWidthUm);
    constexpr double limit = 1LL << 53;
    if (!(width < limit))
        return static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(width);
}

// Left edge that centres a bar of width `width` on the view: round(w / 2 − ⌊width / 2⌋).
std::int64_t CentredLeft(int w, std::int64_t width)
{
    return std::llround(w / 2.0 - static_cast<double>(width / 2));
}

// λ1/λ2 on the spin boxes' exact decimals, as the critical angle's sine.
double WavelengthRatio(double lambda1Um, double lambda2Um)
{
    const int decimals = Spec(Input::Lambda1).decimals;
    return static_cast<double>(DecimalUnits(lambda1Um, decimals)) /
           static_cast<double>(DecimalUnits(lambda2Um, decimals));
}

QPen LinePen(const QColor& colour, bool dotted)
{
    QPen pen(colour);
    pen.setWidth(1);
    pen.setCosmetic(true);
    if (dotted)
        pen.setDashPattern({1, 1}); // one pixel on, one off; Qt::DotLine would be one on, two off
    return pen;
}

// The far end of a cone line, moved along the line to just outside the view when the aperture
// reaches far beyond it, so that no coordinate leaves the integer range.
QPoint ClippedEnd(QPoint from, std::int64_t toX, int toY, int w)
{
    const std::int64_t lo = -1;
    const std::int64_t hi = w;
    if (toX >= lo && toX <= hi)
        return QPoint(static_cast<int>(toX), toY);
    const std::int64_t edge = toX < lo ? lo : hi;
    const double t = static_cast<double>(edge - from.x()) / static_cast<double>(toX - from.x());
    return QPoint(static_cast<int>(edge),
                  static_cast<int>(std::lround(from.y() + t * (toY - from.y()))));
}

} // namespace

SonicFieldLayout LayoutSonicField(const SonicFieldInputs& in)
{
    const int w        = in.width;
    const int h        = in.height;
    const double total = in.layers.Empty() ? TotalDepthUm(in.z1Um, in.z2Um) : in.layers.bottomUm;
    SonicFieldLayout out;
    out.tw = static_cast<int>(General::Round(w * in.dUm) / in.fullWidthUm);
    out.tx = General::Round(w / 2.0 - out.tw / 2);
    out.yb = ViewRowOfDepth(in.z1Um, h, total);
    out.yz = ViewRowOfDepth(in.zUm, h, total);

    const auto angle = CriticalAngle(WavelengthRatio(in.lambda1Um, in.lambda2Um));
    if (!angle || !(*angle < 1.5707963267948966)) {
        out.fullWidthAperture = true;
        out.ax                = 0;
        out.aw                = w;
        return out;
    }
    out.aw = ScaledWidth(CriticalConeWidthUm(in.dUm, in.z1Um, *angle), w, in.fullWidthUm);
    out.ax = CentredLeft(w, out.aw);
    return out;
}

void DrawSonicField(QPainter& painter, const SonicFieldInputs& in)
{
    const int w  = in.width;
    const auto g = LayoutSonicField(in);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(0, 0, w, in.height, Qt::black);
    painter.fillRect(g.tx, 0, g.tw, top, lime);

    painter.setPen(LinePen(orange, true));
    painter.drawLine(0, top, w, top);
    painter.drawLine(0, g.yb, w, g.yb);
    for (double top : in.layers.topsUm) {
        const int y = ViewRowOfDepth(top, in.height, in.layers.bottomUm);
        painter.drawLine(0, y, w, y);
    }
    DrawLayerLabels(painter, in.layers, w, in.height);
    painter.setPen(LinePen(yellow, false));
    painter.drawLine(0, g.yz, w, g.yz);
    if (!in.criticalCone) {
        painter.restore();
        return;
    }

    // The bar is clipped to the view; it covers the boundary line over the aperture.
    const std::int64_t left  = std::clamp<std::int64_t>(g.ax, 0, w);
    const std::int64_t right = std::clamp<std::int64_t>(g.ax + g.aw, 0, w);
    painter.fillRect(static_cast<int>(left), g.yb - 1, static_cast<int>(right - left),
                     SonicFieldInputs::apertureHeight, aliceBlue);
    if (!g.fullWidthAperture) {
        painter.setPen(LinePen(aliceBlue, true));
        const QPoint leftTop(g.tx, top);
        const QPoint rightTop(g.tx + g.tw, top);
        painter.drawLine(leftTop, ClippedEnd(leftTop, g.ax, g.yb, w));
        painter.drawLine(rightTop, ClippedEnd(rightTop, g.ax + g.aw, g.yb, w));
    }
    painter.restore();
}

void DrawLayerLabels(QPainter& painter, const LayerMarks& marks, int w, int h)
{
    if (marks.Empty())
        return;
    painter.save();
    QFont font = painter.font();
    font.setPointSizeF(7.5);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (std::size_t i = 0; i < marks.names.size(); ++i) {
        const int y        = i == 0 ? top : ViewRowOfDepth(marks.topsUm[i - 1], h, marks.bottomUm);
        const QString name = QString::fromStdString(marks.names[i]);
        // A dark plate under the name keeps it legible over a bright trace.
        const QRect box(3, y + 2, std::min(metrics.horizontalAdvance(name) + 4, w - 3),
                        metrics.height());
        painter.fillRect(box, QColor(0, 0, 0, 160));
        painter.setPen(orange);
        painter.drawText(box.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
    }
    painter.restore();
}

double DepthOfClick(int y, int h, double z1Um, double z2Um)
{
    return DepthOfClickWithin(y, h, TotalDepthUm(z1Um, z2Um));
}

double DepthOfClickWithin(int y, int h, double total)
{
    const int span = h - 1 - top; // rows over which the depth line is drawn
    double z;
    if (span <= 0)
        z = y > top ? total : 0;
    else
        z = General::Round(total * (y - top) / span);
    if (z < 0)
        z = 0;
    if (z > total)
        z = total;
    return z;
}

} // namespace Kiv::Application
