// Draws the manual's figure of the on-axis amplitude of the default cap under both models, next
// to O'Neil's closed form for a uniformly vibrating bowl. Each curve comes from a Trace Z run
// through the front end's own run path, with the peak maximum of each row as a result document
// reports it. Run by the build with QT_QPA_PLATFORM=offscreen:
//   velmaris-model-figure OUTPUT.png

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

namespace {

using namespace Kiv::Application;
using Kiv::Figures::Canvas;
using Kiv::Figures::Plot;
using Kiv::Figures::TickStep;

constexpr double pi = 3.141592653589793;

struct Curve
{
    std::vector<double> depthUm;
    std::vector<double> amplitude;
};

// The default cap (D = 2400 µm, θ = 22°, λ1 = 15 µm) at N = 512, where the pitch carries the
// cap's steepest rays. Medium 1 reaches past the focus (depth R·cos θ ≈ 2970 µm) and stays
// within the critical cone's reach of the default width, so the specified model runs too.
Parameters FigureParameters(Model model)
{
    Parameters p     = Parameters::Defaults();
    p.fullPixelWidth = 512;
    p.model          = model;
    p.Set(Flag::HalfAngle, true);
    p.Set(Input::Z1, 4400);
    p.Set(Input::HeightReso, 200);
    return p;
}

// The peak maximum (the field's height on the axis) of every row in medium 1, where O'Neil's
// curve applies.
Curve RunModel(Model model)
{
    Cli::Options options;
    options.command = Cli::Command::TraceZ;
    options.params  = FigureParameters(model);
    options.quiet   = true;
    Cli::ProgressBar progress(false);
    static volatile std::sig_atomic_t never = 0;
    const Cli::BatchOutcome outcome         = Cli::RunBatch(options, progress, never);
    if (outcome.status != Cli::BatchOutcome::Status::Completed)
        throw std::runtime_error(std::string(ModelName(model)) + " model: " + outcome.failure);
    Curve curve;
    for (const auto& row : outcome.result.rows) {
        if (row.z > options.params.Get(Input::Z1))
            break;
        curve.depthUm.push_back(row.z);
        curve.amplitude.push_back(row.info.PeakMaximum());
    }
    return curve;
}

// O'Neil's on-axis amplitude of a bowl of aperture radius a and half-angle θ, source amplitude
// 100, at depth below the rim plane; z counts from the apex, h = R(1 − cos θ) above the rim.
double ONeil(double depthUm, const Parameters& p)
{
    const double theta = p.Get(Input::HalfAngle) * pi / 180;
    const double a     = p.Get(Input::D) / 2;
    const double R     = a / std::sin(theta);
    const double h     = R * (1 - std::cos(theta));
    const double k     = 2 * pi / p.Get(Input::Lambda1);
    const double z     = depthUm + h;
    if (std::abs(z - R) < 1e-9 * R)
        return 100 * k * h; // the limit at the centre of curvature
    return 100 * std::abs(2 / (1 - z / R)) *
           std::abs(std::sin(k * (std::sqrt((z - h) * (z - h) + a * a) - z) / 2));
}

QImage Draw(const Curve& specified, const Curve& refined, const Parameters& p)
{
    const double xMax = p.Get(Input::Z1);
    std::vector<double> xs, ys;
    for (double x = 0; x <= xMax; x += 0.5) {
        xs.push_back(x);
        ys.push_back(ONeil(x, p));
    }
    double top = *std::max_element(ys.begin(), ys.end());
    for (const Curve* c : {&specified, &refined})
        for (double v : c->amplitude)
            top = std::max(top, std::isfinite(v) ? v : 0.0);
    const double yMax = std::ceil(top * 1.08 / TickStep(top)) * TickStep(top);

    Canvas canvas(900, 520);
    QPainter& painter = canvas.painter;
    Plot plot(painter, QRectF(116, 20, 764, 420), xMax, yMax);
    plot.Line(xs, ys, QPen(QColor(90, 90, 90), 1.0));
    plot.Marks(specified.depthUm, specified.amplitude, QColor(0, 90, 200), true);
    plot.Marks(refined.depthUm, refined.amplitude, QColor(210, 40, 30), false);
    plot.Axes(QString::fromUtf8("Depth Z below the rim plane [\u00b5m]"),
              "On-axis amplitude [% of the source]");

    // Legend, top left inside the frame, where the near field stays low.
    const QPointF origin(142, 46);
    painter.setPen(QPen(QColor(90, 90, 90), 2));
    painter.drawLine(origin + QPointF(-10, 0), origin + QPointF(14, 0));
    plot.Mark(origin + QPointF(2, 26), QColor(0, 90, 200), true);
    plot.Mark(origin + QPointF(2, 52), QColor(210, 40, 30), false);
    painter.setPen(Qt::black);
    const QStringList labels{QString::fromUtf8("O\u2019Neil, on the axis"),
                             "Specified model, peak maximum per row",
                             "Refined model, peak maximum per row"};
    for (int i = 0; i < labels.size(); ++i)
        painter.drawText(origin + QPointF(26, 6 + 26 * i), labels[i]);
    return canvas.Done();
}

} // namespace

int main(int argc, char** argv)
{
    return Kiv::Figures::FigureMain(argc, argv, "velmaris-model-figure",
                                    {{"OUTPUT.png", [] {
                                          return Draw(RunModel(Model::Specified),
                                                      RunModel(Model::Refined),
                                                      FigureParameters(Model::Specified));
                                      }}});
}
