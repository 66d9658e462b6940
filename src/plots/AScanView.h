#pragma once

#include <memory>

#include "plots/EchoView.h"

class QSpinBox;

namespace Kiv::Application::Plots {

// The A-scan: the echo of a Gaussian pulse against time from emission, the lens at the coupling
// fluid's thickness, with its envelope and the main echoes marked and listed above the plot.
class AScanView : public EchoView
{
    Q_OBJECT

  public:
    AScanView(const EchoSource& source);

    void Fit() override;
    // t in µs; the value is not read.
    QString ReadoutAt(double key, double value) const override;
    QString Csv() const override;

    const AScanPlotData& Data() const { return shown_; }
    void SetPulse(double centreMHz, double bandwidthMHz, int frequencies);

  protected:
    std::function<void(JobControl&)> MakeWork() override;
    void ShowResult() override;

  private:
    void SetUpPlot();
    void Draw();

    std::function<EchoJob<AScanPlotData>(const AScanRequest&)> source_;
    QDoubleSpinBox* centre_    = nullptr;
    QDoubleSpinBox* bandwidth_ = nullptr;
    QSpinBox* frequencies_     = nullptr;

    // Written by the job, read once it has ended; shared, so that a job outliving the view
    // writes into memory of its own.
    std::shared_ptr<AScanPlotData> computed_;
    AScanPlotData shown_;
};

} // namespace Kiv::Application::Plots
