#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QPoint>

#include "plots/PlotData.h"
#include "plots/PlotView.h"

namespace Kiv::Application::Plots {

// The metrics of every row of the last Trace Z against depth, of the kind the result boxes show,
// with the boundary, the current depth Z and the focus marked and the focus summed up above the
// plot; a click on a depth sets Z to the nearest row's.
class AxisView : public PlotView
{
    Q_OBJECT

  public:
    explicit AxisView(std::function<void(double zUm)> setDepth);

    bool Refresh(const BeamState& results, const TraceRows& rows, const PlotInputs& inputs,
                 bool inputsChanged) override;
    void Fit() override;
    // z in µm; the value is not read.
    QString ReadoutAt(double key, double value) const override;
    QString Csv() const override;

    const AxisPlotData& Data() const { return axis_; }

  private:
    void SetUpPlot();
    void Draw();
    void OnClick(QMouseEvent* event);

    std::function<void(double zUm)> setDepth_;
    QCPItemStraightLine* boundary_ = nullptr;
    QCPItemText* boundaryText_     = nullptr;
    QCPItemStraightLine* depth_    = nullptr;
    QCPItemStraightLine* focus_    = nullptr;
    std::unique_ptr<LayerMarkItems> layerMarks_;
    QLabel* focusText_ = nullptr;

    AxisPlotData axis_;
    bool quoted_              = false;
    double depthUm_           = 0; // the current depth Z
    std::uint64_t generation_ = ~std::uint64_t{0};
    bool autoFit_             = true;
    QPoint pressAt_;
};

} // namespace Kiv::Application::Plots
