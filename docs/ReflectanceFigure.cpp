// Draws the manual's figure of the reflection coefficient of water on aluminium against the
// angle of incidence, magnitude above and phase below, with the critical angles and the
// Rayleigh angle marked; computed by the front end's reflectance command. Run by the build with
// QT_QPA_PLATFORM=offscreen:
//   velmaris-reflectance-figure OUTPUT.png

#include <cmath>
#include <optional>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>

#include "FigureMain.h"
#include "FigurePlot.h"
#include "cli/Reflectance.h"

namespace {

using namespace Kiv::Application;
using Kiv::Figures::Canvas;
using Kiv::Figures::Plot;

constexpr double pi = 3.141592653589793;

Io::ReflectanceResult WaterOnAluminium()
{
    Cli::Options options;
    options.command   = Cli::Command::Reflectance;
    options.layers    = {"water,thickness=3000", "aluminium,thickness=300"};
    options.angleStep = 0.05;
    options.angleMax  = 89.95;
    return Cli::RunReflectance(options);
}

// A dashed vertical line at the angle across the frame, labelled near its top on the given
// line of labels (0: none).
void MarkAngle(QPainter& painter, const Plot& plot, const std::optional<double>& angle,
               const QString& label, int labelLine)
{
    if (!angle)
        return;
    const QPointF top = plot.At(*angle, 0);
    painter.setPen(QPen(QColor(90, 90, 90), 1.2, Qt::DashLine));
    painter.drawLine(QPointF(top.x(), plot.Frame().top()), QPointF(top.x(), plot.Frame().bottom()));
    if (labelLine > 0) {
        painter.setPen(Qt::black);
        painter.drawText(QPointF(top.x() + 4, plot.Frame().top() + 40 + 20 * labelLine), label);
    }
}

QImage Draw(const Io::ReflectanceResult& r)
{
    Canvas canvas(900, 760);
    QPainter& painter = canvas.painter;
    const auto& t     = r.table;
    Plot magnitude(painter, QRectF(116, 20, 764, 290), 90, 1.05);
    Plot phase(painter, QRectF(116, 400, 764, 290), 90, pi, -pi);
    magnitude.Line(t.angleDeg, t.magnitude, QPen(QColor(0, 90, 200), 2));
    // The phase is drawn as it wraps, in pieces between its jumps from −π to π.
    for (std::size_t start = 0, i = 1; i <= t.phase.size(); ++i)
        if (i == t.phase.size() || std::abs(t.phase[i] - t.phase[i - 1]) > pi) {
            phase.Line({t.angleDeg.begin() + start, t.angleDeg.begin() + i},
                       {t.phase.begin() + start, t.phase.begin() + i},
                       QPen(QColor(210, 40, 30), 2));
            start = i;
        }
    for (const Plot* plot : {&magnitude, &phase}) {
        const int line = plot == &magnitude ? 1 : 0;
        MarkAngle(painter, *plot, r.angles.longitudinal, QString::fromUtf8("\u03b8L"), line);
        MarkAngle(painter, *plot, r.angles.shear, QString::fromUtf8("\u03b8S"), line * 2);
        MarkAngle(painter, *plot, r.angles.rayleigh, QString::fromUtf8("\u03b8R"), line * 3);
    }
    magnitude.Axes("", "|R|", 10, 0.2);
    phase.Axes("Angle of incidence in water [deg]", "Phase of R [rad]", 10, 1);
    return canvas.Done();
}

} // namespace

int main(int argc, char** argv)
{
    return Kiv::Figures::FigureMain(argc, argv, "velmaris-reflectance-figure",
                                    {{"OUTPUT.png", [] { return Draw(WaterOnAluminium()); }}});
}
