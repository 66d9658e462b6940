/*
 * Builds the plot window's six tabs and keeps them current. Step reads the inputs from the source
 * and compares them with the previous ones. It then passes the results, rows and inputs to the
 * trace, axis, profile and reflectance views; the V(z) and A-scan views are never stepped here.
 * Two timers drive Step: a repeating one while the window is shown, and a single-shot one that is
 * restarted whenever a step leaves work or a view emits WorkLeft. Exports first run Refresh to
 * completion, so the file holds the finished drawing. Tab indices equal the Plot enum values,
 * which ViewOf, CurrentPlot and the export name tables all rely on.
 */
#include "plots/PlotWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "plots/AScanView.h"
#include "plots/AxisView.h"
#include "plots/ProfileView.h"
#include "plots/ReflectanceView.h"
#include "plots/TraceView.h"
#include "plots/VzView.h"

namespace Kiv::Application {

using namespace Kiv::Application::Plots;

PlotWindow::PlotWindow(Source source, QWidget* parent)
    : QWidget(parent, Qt::Window), source_(std::move(source))
{
    setObjectName("PlotWindow");
    setWindowTitle("Velmaris Plots");
    resize(780, 620);

    auto* layout = new QVBoxLayout(this);
    tabs_        = new QTabWidget(this);
    tabs_->setObjectName("tabPlots");
    // The order of addTab must match the Plot values, Trace 0 through AScan 5, because ShowPlot
    // and CurrentPlot cast directly between a tab index and a Plot.
    tabs_->addTab(trace_ = new TraceView, "Trace");
    tabs_->addTab(axis_ = new AxisView(source_.setDepth), "Along the axis");
    tabs_->addTab(profile_ = new ProfileView, "Across the beam");
    tabs_->addTab(reflectance_ = new ReflectanceView, "Reflectance");
    tabs_->addTab(vz_ = new VzView(source_.echo), "V(z)");
    tabs_->addTab(ascan_ = new AScanView(source_.echo), "A-scan");
    layout->addWidget(tabs_);

    auto* buttons     = new QHBoxLayout;
    auto* exportImage = new QPushButton("Export &Image...", this);
    exportImage->setObjectName("btnExportImage");
    auto* exportData = new QPushButton("Export &Data (CSV)...", this);
    exportData->setObjectName("btnExportData");
    buttons->addStretch();
    buttons->addWidget(exportImage);
    buttons->addWidget(exportData);
    layout->addLayout(buttons);
    connect(exportImage, &QPushButton::clicked, this, &PlotWindow::ExportImageClicked);
    connect(exportData, &QPushButton::clicked, this, &PlotWindow::ExportDataClicked);
    // Views draw only while in view, so a tab brought forward is drawn now. ViewOf returns null
    // for any index outside the enum, which the check guards.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        if (PlotView* view = ViewOf(CurrentPlot()))
            view->Replot();
    });

    // The repeating timer runs only between showEvent and hideEvent, so a hidden window copies and
    // draws nothing.
    timer_ = new QTimer(this);
    timer_->setInterval(refreshIntervalMs);
    connect(timer_, &QTimer::timeout, this, &PlotWindow::Continue);
    // No interval is set, so the default of zero fires at the next turn of the event loop. A start
    // while it is pending only reschedules it, so several WorkLeft signals in one turn cost a
    // single step.
    stepTimer_ = new QTimer(this);
    stepTimer_->setSingleShot(true);
    connect(stepTimer_, &QTimer::timeout, this, &PlotWindow::Continue);
    // Only these three views' WorkLeft signals schedule a step.
    for (PlotView* view : {static_cast<PlotView*>(trace_), static_cast<PlotView*>(axis_),
                           static_cast<PlotView*>(profile_)})
        connect(view, &PlotView::WorkLeft, stepTimer_, qOverload<>(&QTimer::start));
}

PlotWindow::~PlotWindow() = default;

void PlotWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A step is taken at once, so the window is current when it appears rather than one interval
    // later.
    Continue();
    timer_->start();
}

void PlotWindow::hideEvent(QHideEvent* event)
{
    // Both timers stop, so no step runs while hidden. The Continue in showEvent catches up on
    // whatever changed meanwhile.
    timer_->stop();
    stepTimer_->stop();
    QWidget::hideEvent(event);
}

void PlotWindow::Refresh()
{
    // Each Step is bounded, so this loop finishes the remaining work synchronously on the window
    // thread before returning.
    while (!Step()) {
    }
}

void PlotWindow::Continue()
{
    // Leftover work is scheduled rather than looped, so the event loop serves other events between
    // steps.
    if (!Step())
        stepTimer_->start();
}

bool PlotWindow::Step()
{
    // Without an inputs callback, default inputs are used: zeros, false flags and a beam range of
    // −6 dB.
    const Inputs inputs = source_.inputs ? source_.inputs() : Inputs{};
    // params is not compared here. A change only to params still reaches the reflectance view,
    // which compares the stack itself, but with inputsChanged false.
    const bool inputsChanged =
        inputs.zUm != lastInputs_.zUm || inputs.halfWidth != lastInputs_.halfWidth ||
        inputs.fullWidthUm != lastInputs_.fullWidthUm || inputs.z1Um != lastInputs_.z1Um ||
        inputs.z2Um != lastInputs_.z2Um || inputs.running != lastInputs_.running ||
        inputs.quoted != lastInputs_.quoted || inputs.beamRangeDb != lastInputs_.beamRangeDb ||
        inputs.layers != lastInputs_.layers;
    // This is stored before the views run, so only the first step after a change passes
    // inputsChanged true.
    lastInputs_          = inputs;
    // results and rows are dereferenced without a check, so both source pointers must be set
    // before the window is shown or refreshed. Every view is stepped even when an earlier one has
    // work left.
    const bool traceDone = trace_->Refresh(*source_.results, *source_.rows, inputs, inputsChanged);
    const bool axisDone  = axis_->Refresh(*source_.results, *source_.rows, inputs, inputsChanged);
    const bool profileDone =
        profile_->Refresh(*source_.results, *source_.rows, inputs, inputsChanged);
    const bool reflectanceDone =
        reflectance_->Refresh(*source_.results, *source_.rows, inputs, inputsChanged);
    return traceDone && axisDone && profileDone && reflectanceDone;
}

const TracePlotData& PlotWindow::TraceData() const
{
    return trace_->Data();
}

const AxisPlotData& PlotWindow::AxisData() const
{
    return axis_->Data();
}

const ProfilePlotData& PlotWindow::ProfileData() const
{
    return profile_->Data();
}

const ReflectancePlotData& PlotWindow::ReflectanceData() const
{
    return reflectance_->Data();
}

void PlotWindow::SetDb(Plot plot, bool db)
{
    // Only the trace, profile and V(z) views have a scale choice; any other plot is ignored.
    if (plot == Plot::Trace)
        trace_->SetDb(db);
    else if (plot == Plot::Profile)
        profile_->SetDb(db);
    else if (plot == Plot::Vz)
        vz_->SetDb(db);
}

void PlotWindow::SetKeepAspect(bool keep)
{
    trace_->SetKeepAspect(keep);
}

void PlotWindow::ShowPlot(Plot plot)
{
    tabs_->setCurrentIndex(static_cast<int>(plot));
}

PlotWindow::Plot PlotWindow::CurrentPlot() const
{
    return static_cast<Plot>(tabs_->currentIndex());
}

void PlotWindow::Fit(Plot plot)
{
    // ViewOf gives null for a value outside the enum, so plot must be one of its six.
    ViewOf(plot)->Fit();
}

PlotView* PlotWindow::ViewOf(Plot plot) const
{
    switch (plot) {
    case Plot::Trace:
        return trace_;
    case Plot::Axis:
        return axis_;
    case Plot::Profile:
        return profile_;
    case Plot::Reflectance:
        return reflectance_;
    case Plot::Vz:
        return vz_;
    case Plot::AScan:
        return ascan_;
    }
    return nullptr;
}

QWidget* PlotWindow::PlotWidget(Plot plot) const
{
    return ViewOf(plot)->PlotWidget();
}

std::pair<double, double> PlotWindow::AxisRange(Plot plot, Qt::Orientation orientation) const
{
    return ViewOf(plot)->AxisRange(orientation);
}

QPoint PlotWindow::PlotPixel(Plot plot, double key, double value) const
{
    return ViewOf(plot)->PlotPixel(key, value);
}

QString PlotWindow::ReadoutAt(Plot plot, double key, double value) const
{
    return ViewOf(plot)->ReadoutAt(key, value);
}

// An export takes what the plot shows once the steps still to be taken are done.
QString PlotWindow::ExportImage(Plot plot, const QString& path, QSize size)
{
    // The window title becomes the title that a PDF carries.
    Refresh();
    return ViewOf(plot)->ExportImage(path, size, windowTitle());
}

QString PlotWindow::ExportCsv(Plot plot, const QString& path)
{
    Refresh();
    return ViewOf(plot)->ExportCsv(path);
}

void PlotWindow::ExportImageClicked()
{
    // Indexed by Plot, in tab order.
    static const char* names[] = {"velmaris_trace",       "velmaris_axis", "velmaris_profile",
                                  "velmaris_reflectance", "velmaris_vz",   "velmaris_ascan"};
    const Plot plot            = CurrentPlot();
    QString filter;
    // The chosen filter is read back, so a name typed without a suffix can be given the selected
    // format's extension.
    QString path = QFileDialog::getSaveFileName(
        this, "Export Plot Image", QDir::home().filePath(QString(names[static_cast<int>(plot)])),
        "PNG image (*.png);;PDF document (*.pdf)", &filter);
    // A cancelled dialog gives an empty path.
    if (path.isEmpty())
        return;
    // For example, velmaris_trace saved with the PDF filter becomes velmaris_trace.pdf. A name
    // that already has any suffix is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += filter.startsWith("PDF") ? ".pdf" : ".png";
    const QString failure = ExportImage(plot, path);
    // A failure is dropped silently when no showError callback is set.
    if (!failure.isEmpty() && source_.showError)
        source_.showError(failure);
}

void PlotWindow::ExportDataClicked()
{
    static const char* names[] = {"velmaris_trace.csv",   "velmaris_axis.csv",
                                  "velmaris_profile.csv", "velmaris_reflectance.csv",
                                  "velmaris_vz.csv",      "velmaris_ascan.csv"};
    const Plot plot            = CurrentPlot();
    QString path               = QFileDialog::getSaveFileName(
                      this, "Export Plot Data", QDir::home().filePath(QString(names[static_cast<int>(plot)])),
                      "CSV (*.csv)");
    if (path.isEmpty())
        return;
    const QString failure = ExportCsv(plot, path);
    if (!failure.isEmpty() && source_.showError)
        source_.showError(failure);
}

} // namespace Kiv::Application
