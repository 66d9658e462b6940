#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

#include "beam/BeamState.h"
#include "beam/TraceRows.h"
#include "plots/PlotData.h"

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QCPColorMap;
class QCPColorScale;
class QCPItemStraightLine;
class QCPItemText;
class QDoubleSpinBox;
class QLabel;
class QMouseEvent;
class QTabWidget;
class QTimer;

namespace Kiv::Application {

// The window's plots of the current results: the trace image on true-scale axes, the metrics of
// the last Trace Z against depth, and the current profile. It reads the result state on the
// window thread, a buffer at a time under that buffer's lock and only long enough to copy, and
// draws from its copies; a timer brings it up to date while it is shown.
class PlotWindow : public QWidget
{
    Q_OBJECT

  public:
    // What the main window tells at each refresh.
    struct Inputs
    {
        double fullWidthUm = 0; // the inputs as they stand, for results no run has made
        double z1Um        = 0;
        double z2Um        = 0;
        double zUm         = 0; // the current depth Z
        bool halfWidth     = false;
        bool running       = false;
    };
    struct Source
    {
        const BeamState* results = nullptr;
        const TraceRows* rows    = nullptr;
        std::function<Inputs()> inputs;
        std::function<void(double zUm)> setDepth; // a click on the axial plot
        std::function<void(const QString&)> showError;
    };
    enum class Plot { Trace = 0, Axis = 1, Profile = 2 };
    static constexpr int refreshIntervalMs = 150;

    PlotWindow(Source source, QWidget* parent);
    ~PlotWindow() override;

    // Copies what is new from the result state and redraws; the timer calls it.
    void Refresh();

    const Plots::TracePlotData& TraceData() const { return trace_; }
    const Plots::AxisPlotData& AxisData() const { return axis_; }
    const Plots::ProfilePlotData& ProfileData() const { return profile_; }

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
    QWidget* CreateTraceTab();
    QWidget* CreateAxisTab();
    QWidget* CreateProfileTab();
    QCustomPlot* NewPlot(QWidget* parent, const char* name);

    bool CopyTrace(const Inputs& inputs);
    bool CopyProfile(const Inputs& inputs);
    void MakeBands(int n, int h);
    void DrawTrace();
    void DrawAxis();
    void DrawProfile();
    void Replot(Plot plot);
    void ApplyTraceView();
    void OnTraceMouseMove(QMouseEvent* event);
    void OnAxisMouseMove(QMouseEvent* event);
    void OnAxisClick(QMouseEvent* event);
    void OnProfileMouseMove(QMouseEvent* event);
    void ExportImageClicked();
    void ExportDataClicked();
    QString WriteBytes(const QString& path, const QByteArray& bytes) const;
    Inputs lastInputs_;
    QCustomPlot* PlotOf(Plot plot) const;
    double TraceFloorDb() const;
    double ProfileFloorDb() const;

    Source source_;
    QTabWidget* tabs_         = nullptr;
    QTimer* timer_            = nullptr;
    QCustomPlot* tracePlot_   = nullptr;
    QCustomPlot* axisPlot_    = nullptr;
    QCustomPlot* profilePlot_ = nullptr;
    std::vector<QCPColorMap*> bands_;
    std::vector<int> bandFirst_; // first row of each band
    QCPColorScale* colorScale_         = nullptr;
    QCPItemStraightLine* boundaryLine_ = nullptr;
    QCPItemText* boundaryText_         = nullptr;
    QCPItemStraightLine* depthLine_    = nullptr;
    QCPItemText* depthText_            = nullptr;
    QCPItemStraightLine* axisBoundary_ = nullptr;
    QCPItemText* axisBoundaryText_     = nullptr;
    QCPItemStraightLine* axisDepth_    = nullptr;
    QCPItemStraightLine* levelLine_    = nullptr;
    QCPItemText* levelText_            = nullptr;
    QCPItemStraightLine* radiusLeft_   = nullptr;
    QCPItemStraightLine* radiusRight_  = nullptr;
    QCPItemText* radiusText_           = nullptr;
    QComboBox* traceScale_             = nullptr;
    QDoubleSpinBox* traceFloor_        = nullptr;
    QCheckBox* keepAspect_             = nullptr;
    QComboBox* profileScale_           = nullptr;
    QDoubleSpinBox* profileFloor_      = nullptr;
    QLabel* traceReadout_              = nullptr;
    QLabel* axisReadout_               = nullptr;
    QLabel* profileReadout_            = nullptr;

    Plots::TracePlotData trace_;
    Plots::AxisPlotData axis_;
    Plots::ProfilePlotData profile_;
    // What the copies were made from.
    std::uint64_t traceSerial_ = ~std::uint64_t{0};
    bool traceFromRun_         = false;
    double traceMaximum_       = 0;
    bool cellsValid_           = false; // the colour map's cells show trace_
    bool cellsDb_              = false;
    std::vector<int> dirtyRows_;          // rows of trace_ whose cells are out of date
    bool traceFitted_             = true; // the view shows the whole image
    std::uint64_t axisGeneration_ = ~std::uint64_t{0};
    bool axisAutoFit_             = true;
    bool profileAutoFit_          = true;
    QPoint axisPressAt_;
};

} // namespace Kiv::Application
