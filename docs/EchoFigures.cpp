// Draws the manual's figures of the echo: V(z) of a 45° lens over fused silica in water, beside
// the same lens over a perfect reflector, with the leaky Rayleigh wave read off its beat; and
// the A-scan of an aluminium plate in water. Computed by the front end's vz and ascan commands.
// Run by the build with QT_QPA_PLATFORM=offscreen:
//   velmaris-echo-figures VZ.png ASCAN.png

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>

#include "FigureMain.h"
#include "FigurePlot.h"
#include "cli/EchoRun.h"

namespace {

using namespace Kiv::Application;
using Kiv::Figures::Canvas;
using Kiv::Figures::Plot;

Cli::Options Lens(Cli::Command command, double frequencyMHz, std::optional<double> halfAngle)
{
    Cli::Options options;
    options.command = command;
    options.params.Set(Input::F, frequencyMHz);
    options.params.Set(Input::D, 2400);
    if (halfAngle) {
        options.params.Set(Input::HalfAngle, *halfAngle);
        options.params.Set(Flag::HalfAngle, true);
    }
    return options;
}

std::vector<double> Db(const std::vector<Echo::Complex>& v, double reference)
{
    std::vector<double> db;
    for (const Echo::Complex& x : v)
        db.push_back(20 * std::log10(std::max(std::abs(x) / reference, 1e-6)));
    return db;
}

// |V| in dB re the mirror's largest, z from the rim plane through the focus.
QImage DrawVz()
{
    Cli::Options options = Lens(Cli::Command::Vz, 100, 45);
    options.layers       = {"water,thickness=3000", "fused-silica,thickness=1000"};
    options.zTo          = 1500;
    options.steps        = 1500;
    const Io::VzResult r = Cli::RunVz(options, nullptr);
    double largest       = 0;
    for (const Echo::Complex& m : r.curve.mirror)
        largest = std::max(largest, std::abs(m));
    Canvas canvas(900, 470);
    QPainter& painter = canvas.painter;
    Plot plot(painter, QRectF(116, 20, 764, 380), 1500, 5, -60);
    plot.Line(r.curve.zUm, Db(r.curve.mirror, largest),
              QPen(QColor(120, 120, 120), 1.5, Qt::DashLine));
    plot.Line(r.curve.zUm, Db(r.curve.v, largest), QPen(QColor(0, 90, 200), 2));
    const double focus = Echo::LensOf(r.params).FocalDistanceUm();
    painter.setPen(QPen(QColor(90, 90, 90), 1.2, Qt::DotLine));
    painter.drawLine(plot.At(focus, 5), plot.At(focus, -60));
    painter.setPen(Qt::black);
    painter.drawText(plot.At(focus, 5) + QPointF(-150, 20), "focus, z = f");
    painter.drawText(plot.At(20, -4), "— fused silica   - - perfect reflector");
    if (r.rayleigh)
        painter.drawText(
            plot.At(20, -10),
            QString::fromUtf8("leaky Rayleigh wave %1 \u00b1 %2 m/s, period %3 \u00b5m")
                .arg(r.rayleigh->speed, 0, 'f', 0)
                .arg(r.rayleigh->speedUncertainty, 0, 'f', 0)
                .arg(r.rayleigh->periodUm, 0, 'f', 1));
    plot.Axes(QString::fromUtf8("z, water between the rim plane and the specimen [\u00b5m]"),
              "|V| [dB]", 100, 10);
    return canvas.Done();
}

// The echo of a Gaussian pulse (50 MHz, 25 MHz wide) from a 500 µm aluminium plate in water,
// the flat disc 3 mm above it: signal, envelope and the echoes found.
QImage DrawAScan()
{
    Cli::Options options = Lens(Cli::Command::AScan, 50, std::nullopt);
    options.layers       = {"water,thickness=3000", "aluminium,thickness=500", "water,thickness=1"};
    options.frequencies  = 256;
    const Io::AScanResult r = Cli::RunAScan(options, nullptr);
    const Echo::AScan& s    = r.scan;
    const double first = s.echoes.front().tUs, last = s.echoes.back().tUs;
    const double from = std::floor((first - 0.1) * 10) / 10, to = std::ceil((last + 0.1) * 10) / 10;
    Canvas canvas(900, 470);
    QPainter& painter = canvas.painter;
    Plot plot(painter, QRectF(116, 20, 764, 380), to, 0.9, -0.9, from);
    plot.Line(s.tUs, s.signal, QPen(QColor(0, 90, 200), 1.2));
    plot.Line(s.tUs, s.envelope, QPen(QColor(120, 120, 120), 1.5));
    std::vector<double> t, a;
    for (const Echo::EchoPeak& e : s.echoes) {
        t.push_back(e.tUs);
        a.push_back(e.amplitude);
    }
    plot.Marks(t, a, QColor(210, 40, 30), true);
    painter.setPen(Qt::black);
    painter.drawText(plot.At(first + 0.05, 0.8), "surface echo");
    if (s.echoes.size() > 1)
        painter.drawText(plot.At(s.echoes[1].tUs + 0.05, 0.45),
                         QString::fromUtf8("echoes of the plate, 2d/v\u2097 = %1 \u00b5s apart")
                             .arg(s.echoes[1].tUs - first, 0, 'f', 4));
    plot.Axes(QString::fromUtf8("t from emission [\u00b5s]"), "Echo [1: the sent pulse]", 0.2, 0.3);
    return canvas.Done();
}

} // namespace

int main(int argc, char** argv)
{
    return Kiv::Figures::FigureMain(argc, argv, "velmaris-echo-figures",
                                    {{"VZ.png", DrawVz}, {"ASCAN.png", DrawAScan}});
}
