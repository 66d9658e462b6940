#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "plots/PlotData.h"
#include "plots/PlotView.h"

class QCheckBox;
class QComboBox;
class QCPColorScale;
class QDoubleSpinBox;

namespace Kiv::Application::Plots {

class TraceCells;

// The trace image on true-scale axes, coloured in % of the source or in dB re its maximum, with
// the boundary and the current depth Z marked. It copies the result state's trace image a few
// rows per hold of the lock, and redraws only the rows that changed. A step copies and draws a
// bounded part of a large image; the plot is drawn again once the whole change is in its cells.
class TraceView : public PlotView
{
    Q_OBJECT

  public:
    TraceView();
    ~TraceView() override;

    bool Refresh(const BeamState& results, const TraceRows& rows, const PlotInputs& inputs,
                 bool inputsChanged) override;
    void Fit() override;
    // x and z in µm.
    QString ReadoutAt(double key, double value) const override;
    QString Csv() const override;

    const TracePlotData& Data() const { return trace_; }
    void SetDb(bool db);
    void SetKeepAspect(bool keep);

  private:
    void SetUpPlot();
    bool Copy(const BeamState& results, const TraceRows& rows, const PlotInputs& inputs);
    void Reset(const RunGeometry& geometry, std::uint64_t serial, bool fromRun);
    bool CopyRows(const BeamState& results, const TraceRows& rows, int valid, int reported);
    void Outdate();
    bool Draw();
    void DrawColorScale(bool db);
    void DrawMarks();
    void ApplyView();

    QComboBox* scale_                  = nullptr;
    QDoubleSpinBox* floor_             = nullptr;
    QCheckBox* keepAspect_             = nullptr;
    QCPColorScale* colorScale_         = nullptr;
    QCPItemStraightLine* boundaryLine_ = nullptr;
    QCPItemText* boundaryText_         = nullptr;
    QCPItemStraightLine* depthLine_    = nullptr;
    QCPItemText* depthText_            = nullptr;
    std::unique_ptr<TraceCells> cells_;
    std::unique_ptr<LayerMarkItems> layerMarks_;

    TracePlotData trace_;
    double depthUm_ = 0; // the current depth Z
    // What the copy was made from.
    std::uint64_t serial_ = ~std::uint64_t{0};
    bool fromRun_         = false;
    double maximum_       = 0;
    bool outdated_        = false; // the plot does not show trace_ yet
    bool fitted_          = true;  // the view shows the whole image
};

} // namespace Kiv::Application::Plots
