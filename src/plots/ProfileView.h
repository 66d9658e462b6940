#pragma once

#include "plots/PlotData.h"
#include "plots/PlotView.h"

class QCheckBox;

namespace Kiv::Application::Plots {

// The current profile across the beam, in % of the source or in dB re its maximum, or, ticked
// Two-way, the pulse-echo response; with the half-width shown, the level of the beam range and the
// full width the result boxes show (the beam radius, or the beam width of the quoted metrics) are
// marked.
class ProfileView : public PlotView
{
    Q_OBJECT

  public:
    ProfileView();

    bool Refresh(const BeamState& results, const TraceRows& rows, const PlotInputs& inputs,
                 bool inputsChanged) override;
    void Fit() override;
    // x in µm; the value is not read.
    QString ReadoutAt(double key, double value) const override;
    QString Csv() const override;

    const ProfilePlotData& Data() const { return profile_; }
    void SetDb(bool db);

  private:
    void SetUpPlot();
    bool Copy(const BeamState& results, const TraceRows& rows, const PlotInputs& inputs);
    void Draw();

    QComboBox* scale_                 = nullptr;
    QDoubleSpinBox* floor_            = nullptr;
    QCheckBox* twoWay_                = nullptr;
    QCPItemStraightLine* levelLine_   = nullptr;
    QCPItemText* levelText_           = nullptr;
    QCPItemStraightLine* radiusLeft_  = nullptr;
    QCPItemStraightLine* radiusRight_ = nullptr;
    QCPItemText* radiusText_          = nullptr;

    ProfilePlotData profile_;
    bool autoFit_ = true;
};

} // namespace Kiv::Application::Plots
