#pragma once

#include <functional>
#include <utility>

#include <QString>
#include <QWidget>

#include "beam/BeamState.h"
#include "beam/TraceRows.h"
#include "plots/EchoData.h"
#include "plots/PlotData.h"
#include "plots/PlotView.h"

class QTabWidget;
class QTimer;

namespace Kiv::Application {

namespace Plots {
class AScanView;
class AxisView;
class ProfileView;
class ReflectanceView;
struct ReflectancePlotData;
class TraceView;
class VzView;
} // namespace Plots

// The window's plots of the current results: the trace image on true-scale axes, the metrics of
// the last Trace Z against depth, the current profile, and the plane-wave reflectance of the
// stack the inputs describe, one tab each; and two tabs that compute the lens's echo on request,
// V(z) and the A-scan. It reads the result
// state on the window thread, a buffer at a time under that buffer's lock and only long enough
// to copy, and draws from its copies; a timer brings it up to date while it is shown. Work on a
// large trace image is done in steps, one per turn of the event loop, so that the window thread
// serves its other events in between.
class PlotWindow : public QWidget
{
    Q_OBJECT

  public:
    using Inputs = Plots::PlotInputs;
    struct Source
    {
        const BeamState* results = nullptr;
        const TraceRows* rows    = nullptr;
        std::function<Inputs()> inputs;
        std::function<void(double zUm)> setDepth; // a click on the axial plot
        std::function<void(const QString&)> showError;
        Plots::EchoSource echo;
    };
    enum class Plot { Trace = 0, Axis = 1, Profile = 2, Reflectance = 3, Vz = 4, AScan = 5 };
    static constexpr int refreshIntervalMs = 150;

    PlotWindow(Source source, QWidget* parent);
    ~PlotWindow() override;

    // Copies what is new from the result state and redraws, all of it before it returns.
    void Refresh();

    const Plots::TracePlotData& TraceData() const;
    const Plots::AxisPlotData& AxisData() const;
    const Plots::ProfilePlotData& ProfileData() const;
    const Plots::ReflectancePlotData& ReflectanceData() const;
    Plots::VzView& Vz() const { return *vz_; }
    Plots::AScanView& AScan() const { return *ascan_; }

    void SetDb(Plot plot, bool db);
    void SetKeepAspect(bool keep);
    void ShowPlot(Plot plot);
    Plot CurrentPlot() const;
    // Shows the whole of the plot's data again.
    void Fit(Plot plot);
    QWidget* PlotWidget(Plot plot) const;
    // Visible range of the horizontal or vertical axis, in the plot's units.
    std::pair<double, double> AxisRange(Plot plot, Qt::Orientation orientation) const;
    // The widget pixel of a point in plot coordinates.
    QPoint PlotPixel(Plot plot, double key, double value) const;
    // The readout for a point given in plot coordinates (x and z in µm; for the profile, x).
    QString ReadoutAt(Plot plot, double key, double value) const;

    // Write the plot as a picture (.png, or .pdf by its suffix) of the given size in pixels
    // (the widget's when empty), or its data as CSV; the empty string, or the error text.
    QString ExportImage(Plot plot, const QString& path, QSize size = {});
    QString ExportCsv(Plot plot, const QString& path);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // One step of Refresh; false when work is left for another.
    bool Step();
    // Takes a step now and the steps left at the next turns of the event loop.
    void Continue();
    Plots::PlotView* ViewOf(Plot plot) const;
    void ExportImageClicked();
    void ExportDataClicked();

    Source source_;
    Inputs lastInputs_;
    QTabWidget* tabs_            = nullptr;
    QTimer* timer_               = nullptr;
    QTimer* stepTimer_           = nullptr; // the next step, at the next turn of the event loop
    Plots::TraceView* trace_     = nullptr;
    Plots::AxisView* axis_       = nullptr;
    Plots::ProfileView* profile_ = nullptr;
    Plots::ReflectanceView* reflectance_ = nullptr;
    Plots::VzView* vz_                   = nullptr;
    Plots::AScanView* ascan_             = nullptr;
};

} // namespace Kiv::Application
