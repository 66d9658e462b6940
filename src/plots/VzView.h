#pragma once

#include <memory>

#include "plots/EchoView.h"

class QSpinBox;

namespace Kiv::Application::Plots {

// V(z): the echo's magnitude (linear or in dB re its largest) against the lens's distance from
// the specimen, with the leaky Rayleigh wave's speed read off the curve above it; the readout
// and the CSV add the phase.
class VzView : public EchoView
{
    Q_OBJECT

  public:
    VzView(const EchoSource& source);

    void Fit() override;
    // z in µm; the value is not read.
    QString ReadoutAt(double key, double value) const override;
    QString Csv() const override;

    const VzPlotData& Data() const { return shown_; }
    void SetDb(bool db);
    void SetRange(double zFromUm, double zToUm, int steps);

  protected:
    std::function<void(JobControl&)> MakeWork() override;
    void ShowResult() override;

  private:
    void SetUpPlot();
    void Draw();

    std::function<EchoJob<VzPlotData>(const VzRequest&)> source_;
    QDoubleSpinBox* from_  = nullptr;
    QDoubleSpinBox* to_    = nullptr;
    QSpinBox* steps_       = nullptr;
    QComboBox* scale_      = nullptr;
    QDoubleSpinBox* floor_ = nullptr;

    // Written by the job, read once it has ended; shared, so that a job outliving the view
    // writes into memory of its own.
    std::shared_ptr<VzPlotData> computed_;
    VzPlotData shown_;
};

} // namespace Kiv::Application::Plots
