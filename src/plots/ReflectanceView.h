#pragma once

#include "plots/PlotView.h"
#include "sim/Parameters.h"
#include "sim/Reflectance.h"

namespace Kiv::Application::Plots {

// The plane-wave reflection coefficient of the stack the inputs describe, seen from the coupling
// fluid, against the angle of incidence there (0 to 89.9° in 0.1° steps).
struct ReflectancePlotData
{
    PlaneWaves::Reflectance curve;
    PlaneWaves::StackAngles angles;
};

// The stack's |R| and phase against the angle of incidence, the first solid's critical and
// Rayleigh angles marked: what a lens of that half-angle gathers from the specimen.
class ReflectanceView : public PlotView
{
    Q_OBJECT

  public:
    ReflectanceView();

    bool Refresh(const BeamState& results, const TraceRows& rows, const PlotInputs& inputs,
                 bool inputsChanged) override;
    void Fit() override;
    // The angle in degrees; the value is not read.
    QString ReadoutAt(double key, double value) const override;
    QString Csv() const override;

    const ReflectancePlotData& Data() const { return data_; }

  private:
    void SetUpPlot();
    void Draw();

    QCPItemStraightLine* marks_[3] = {};
    QCPItemText* markTexts_[3]     = {};
    ReflectancePlotData data_;
    std::optional<Parameters> shown_; // the inputs data_ was made from
    bool autoFit_ = true;
};

} // namespace Kiv::Application::Plots
