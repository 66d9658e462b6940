#include <algorithm>
#include <cmath>

#include <QAction>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include "plots/PlotWindow.h"
#include "sim/Media.h"
#include "ui/EchoJobs.h"
#include "ui/SonicFieldView.h"
#include "ui/Velmaris.h"

namespace Kiv::Application {

void Velmaris::CreateViewMenu()
{
    itmView = mnuMainMenu->addMenu("&View");
    itmView->setObjectName("itmView");
    QAction* itmPlots = itmView->addAction("&Plots...");
    itmPlots->setObjectName("itmPlots");
    itmPlots->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(itmPlots, &QAction::triggered, this, &Velmaris::itmPlots_Click);
    itmFitThresholds = itmView->addAction("Fit &Thresholds");
    itmFitThresholds->setObjectName("itmFitThresholds");
    itmFitThresholds->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(itmFitThresholds, &QAction::triggered, this, &Velmaris::itmFitThresholds_Click);
}

// TL to 0 and TU to the largest amplitude the results hold (the last run's), rounded up to TU's
// decimals, so that the views show a focus far above the source without saturating.
void Velmaris::itmFitThresholds_Click()
{
    const double largest = beamState.LargestValue();
    if (!(largest > 0))
        return;
    const InputSpec& upper = Spec(Input::UpperThreshold);
    const double scale     = std::pow(10.0, upper.decimals);
    numLowerThreshold->setValue(0);
    numUpperThreshold->setValue(
        std::clamp(std::ceil(largest * scale) / scale, upper.minimum, upper.maximum));
}

// A completed run: its largest amplitude, offered once for the thresholds when it lies above TU,
// and a trace's focus for the plot window.
void Velmaris::NoteRunEnd(bool trace)
{
    runMaximum = beamState.LargestValue();
    fitOffered = runMaximum > numUpperThreshold->value();
    if (trace)
        traceRows.SetFocus(runRecord.Result().focus,
                           !runRecord.Result().params.Get(Flag::HalfAngle));
}

// The geometry a run starts with: the inputs cannot change until it ends. The trace depth is
// summed as the Trace Z worker sums it, so the rows not yet reached lie where it will step.
void Velmaris::NotePlotRunStart(bool trace)
{
    const int decimals = std::max(Spec(Input::Z1).decimals, Spec(Input::Z2).decimals);
    const double z1    = liveParameters.Get(Input::Z1);
    const double z2    = liveParameters.Get(Input::Z2);
    RunGeometry geometry{liveParameters.Get(Input::FullWidth),
                         z1,
                         z2,
                         DecimalSum(z1, z2, decimals),
                         beamState.ProfileLength(),
                         beamState.BeamHeight()};
    geometry.layers = LayerMarksOf(liveParameters.Snapshot());
    if (!geometry.layers.Empty())
        geometry.totalDepthUm = geometry.layers.bottomUm;
    traceRows.BeginRun(trace, geometry);
}

// Opens the plot window beside this one, or brings it forward; it stays until closed and
// follows the results while it is shown.
void Velmaris::itmPlots_Click()
{
    if (!plotWindow) {
        PlotWindow::Source source;
        source.results = &beamState;
        source.rows    = &traceRows;
        source.inputs  = [this] {
            PlotWindow::Inputs inputs;
            inputs.fullWidthUm = liveParameters.Get(Input::FullWidth);
            inputs.z1Um        = liveParameters.Get(Input::Z1);
            inputs.z2Um        = liveParameters.Get(Input::Z2);
            inputs.zUm         = liveParameters.Get(Input::Z);
            inputs.halfWidth   = isHalfWidth;
            inputs.quoted      = liveParameters.GetModel() == Model::Refined;
            inputs.beamRangeDb = numBeamRange->value();
            inputs.params      = liveParameters.Snapshot();
            inputs.layers      = LayerMarksOf(inputs.params);
            inputs.running     = btnExecZ->text() == QLatin1String(Msg::rstrStop) ||
                             btnTraceZ->text() == QLatin1String(Msg::rstrStop);
            return inputs;
        };
        source.setDepth = [this](double z) {
            SetZAsViewUpdate(z);
            picSonicField->update();
        };
        source.showError = [this](const QString& text) { ShowError(text); };
        source.echo      = MakeEchoSource([this] { return liveParameters.Snapshot(); });
        plotWindow       = new PlotWindow(std::move(source), this);
        plotWindow->setAttribute(Qt::WA_QuitOnClose, false);
        QRect place(frameGeometry().topRight() + QPoint(8, 0), plotWindow->size());
        if (const QScreen* screen = this->screen()) {
            const QRect available = screen->availableGeometry();
            if (!available.contains(place))
                place.moveTopLeft(available.topRight() - QPoint(place.width(), 0));
            place.moveTopLeft(QPoint(std::max(place.left(), available.left()),
                                     std::max(place.top(), available.top())));
        }
        plotWindow->move(place.topLeft());
    }
    plotWindow->show();
    plotWindow->raise();
    plotWindow->activateWindow();
}

} // namespace Kiv::Application
