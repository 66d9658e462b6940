#pragma once

#include <cstdint>
#include <vector>

#include "plots/PlotData.h"
#include "plots/PlotView.h"

class QCheckBox;
class QComboBox;
class QCPColorMap;
class QCPColorScale;
class QDoubleSpinBox;

namespace Kiv::Application::Plots {

// The trace image on true-scale axes, coloured in % of the source or in dB re its maximum, with
// the boundary and the current depth Z marked. It copies the result state's trace image a few
// rows per hold of the lock, and redraws only the rows that changed.
class TraceView : public PlotView
{
    Q_OBJECT

  public:
    TraceView();

    void Refresh(const BeamState& results, const TraceRows& rows, const PlotInputs& inputs,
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
    void MakeBands(int n, int h);
    void Draw();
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
    std::vector<QCPColorMap*> bands_;
    std::vector<int> bandFirst_; // first row of each band

    TracePlotData trace_;
    double depthUm_ = 0; // the current depth Z
    // What the copy was made from.
    std::uint64_t serial_ = ~std::uint64_t{0};
    bool fromRun_         = false;
    double maximum_       = 0;
    bool cellsValid_      = false; // the colour map's cells show trace_
    bool cellsDb_         = false;
    std::vector<int> dirtyRows_; // rows of trace_ whose cells are out of date
    bool fitted_ = true;         // the view shows the whole image
};

} // namespace Kiv::Application::Plots
