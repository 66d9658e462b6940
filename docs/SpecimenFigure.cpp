// Draws the manual's figure of the default lens focused into aluminium: the longitudinal and the
// shear part of the field in the aluminium side by side, each with its own focus, and both
// along the axis below. Each part comes from a Trace Z through the front end's own run path.
// Run by the build with QT_QPA_PLATFORM=offscreen:
//   velmaris-specimen-figure OUTPUT.png

#include <algorithm>
#include <cmath>
#include <csignal>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>

#include "FigureMain.h"
#include "FigurePlot.h"
#include "cli/BatchRun.h"
#include "cli/Options.h"
#include "io/StackFile.h"

namespace {

using namespace Kiv::Application;
using Kiv::Figures::Canvas;
using Kiv::Figures::Plot;
using Kiv::Figures::TickStep;

// The lens (D = 2400 µm, 22°) focuses about 2970 µm deep in water; the aluminium's surface lies
// 600 µm above that, so that both parts focus well inside the 500 µm shown of it.
constexpr double z1Um        = 2370;
constexpr double shownUm     = 500;
constexpr double halfWidthUm = 400; // of the maps

struct Part
{
    std::vector<double> depthUm;           // below the aluminium's surface, of the rows in it
    std::vector<double> amplitude;         // peak maximum of each such row
    std::vector<std::vector<double>> rows; // the trace rows, columns within ±halfWidthUm
    double pitchUm = 0;
};

Part RunPart(Wave wave)
{
    Cli::Options options;
    options.command  = Cli::Command::TraceZ;
    options.params   = Parameters::Defaults();
    Parameters& p    = options.params;
    p.fullPixelWidth = 512;
    p.model          = Model::Refined;
    p.wave           = wave;
    p.Set(Flag::HalfAngle, true);
    p.Set(Input::FullWidth, 3000);
    p.Set(Input::HeightReso, 600);
    p.Set(Input::Z1, z1Um);
    Io::ApplyStack(
        p, {Io::PanelLayers(p).front(), Io::ParseLayerText("aluminium", p.Get(Input::F), shownUm)});
    p.Set(Input::Z, p.TotalDepth());
    options.quiet = true;
    options.tracePath.assign(1, '-'); // keeps the trace image, which nothing writes here
    Cli::ProgressBar progress(false);
    static volatile std::sig_atomic_t never = 0;
    const Cli::BatchOutcome outcome         = Cli::RunBatch(options, progress, never);
    if (outcome.status != Cli::BatchOutcome::Status::Completed)
        throw std::runtime_error(std::string(WaveName(wave)) + " part: " + outcome.failure);
    Part part;
    const int n     = outcome.trace.Width();
    part.pitchUm    = p.P();
    const int reach = static_cast<int>(halfWidthUm / part.pitchUm);
    for (std::size_t r = 0; r < outcome.result.rows.size(); ++r) {
        const auto& row = outcome.result.rows[r];
        if (row.z <= z1Um)
            continue;
        part.depthUm.push_back(row.z - z1Um);
        part.amplitude.push_back(row.info.PeakMaximum());
        std::vector<double> line;
        for (int x = n / 2 - reach; x < n / 2 + reach; ++x)
            line.push_back(outcome.trace(static_cast<int>(r), x));
        part.rows.push_back(std::move(line));
    }
    return part;
}

// The map of one part, x across and depth down, in grey from 0 to its own maximum.
void DrawMap(QPainter& painter, const Part& part, QRectF frame, const QString& title)
{
    double top = 0;
    for (const auto& line : part.rows)
        for (double v : line)
            top = std::max(top, v);
    const int w = static_cast<int>(part.rows.front().size());
    const int h = static_cast<int>(part.rows.size());
    QImage map(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int level = static_cast<int>(std::lround(255 * part.rows[y][x] / top));
            map.setPixel(x, y, qRgb(level, level, level));
        }
    painter.drawImage(frame, map);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawRect(frame);
    painter.drawText(QRectF(frame.left(), frame.top() - 26, frame.width(), 22), Qt::AlignHCenter,
                     title);
    const QFontMetricsF metrics(painter.font());
    for (double d = 0; d <= shownUm + 1e-9; d += 100) {
        const double y = frame.top() + frame.height() * d / shownUm;
        painter.drawLine(QPointF(frame.left() - 6, y), QPointF(frame.left(), y));
        const QString text = QString::number(d);
        painter.drawText(
            QPointF(frame.left() - 10 - metrics.horizontalAdvance(text), y + metrics.ascent() / 3),
            text);
    }
    for (double x = -halfWidthUm; x <= halfWidthUm + 1e-9; x += 200) {
        const double px = frame.left() + frame.width() * (x + halfWidthUm) / (2 * halfWidthUm);
        painter.drawLine(QPointF(px, frame.bottom()), QPointF(px, frame.bottom() + 6));
        const QString text = QString::number(x);
        painter.drawText(QPointF(px - metrics.horizontalAdvance(text) / 2,
                                 frame.bottom() + 8 + metrics.ascent()),
                         text);
    }
}

std::size_t Focus(const Part& part)
{
    return static_cast<std::size_t>(std::max_element(part.amplitude.begin(), part.amplitude.end()) -
                                    part.amplitude.begin());
}

QImage Draw(const Part& longitudinal, const Part& shear)
{
    Canvas canvas(900, 900);
    QPainter& painter = canvas.painter;
    DrawMap(painter, longitudinal, QRectF(116, 40, 330, 380), "Longitudinal part");
    DrawMap(painter, shear, QRectF(550, 40, 330, 380), "Shear part");
    painter.drawText(QRectF(116, 450, 764, 24), Qt::AlignHCenter,
                     QString::fromUtf8("x [\u00b5m]; depth below the aluminium's surface "
                                       "[\u00b5m] down"));

    double top = 0;
    for (const Part* part : {&longitudinal, &shear})
        for (double v : part->amplitude)
            top = std::max(top, v);
    const double yMax = std::ceil(top * 1.08 / TickStep(top)) * TickStep(top);
    Plot plot(painter, QRectF(116, 520, 764, 300), shownUm, yMax);
    const QColor blue(0, 90, 200), red(210, 40, 30);
    plot.Line(longitudinal.depthUm, longitudinal.amplitude, QPen(blue, 2));
    plot.Line(shear.depthUm, shear.amplitude, QPen(red, 2, Qt::DashLine));
    plot.Axes(QString::fromUtf8("Depth below the aluminium's surface [\u00b5m]"),
              "On the axis [% of the source]");
    const std::size_t fl = Focus(longitudinal), fs = Focus(shear);
    painter.setPen(blue);
    painter.drawText(plot.At(longitudinal.depthUm[fl], longitudinal.amplitude[fl]) + QPointF(8, -6),
                     QString::fromUtf8("longitudinal focus, %1 \u00b5m")
                         .arg(std::lround(longitudinal.depthUm[fl])));
    painter.setPen(red);
    painter.drawText(
        plot.At(shear.depthUm[fs], shear.amplitude[fs]) + QPointF(14, -12),
        QString::fromUtf8("shear focus, %1 \u00b5m").arg(std::lround(shear.depthUm[fs])));
    return canvas.Done();
}

} // namespace

int main(int argc, char** argv)
{
    return Kiv::Figures::FigureMain(
        argc, argv, "velmaris-specimen-figure",
        {{"OUTPUT.png", [] { return Draw(RunPart(Wave::Longitudinal), RunPart(Wave::Shear)); }}});
}
