#pragma once

#include <functional>

#include "plots/BackgroundJob.h"
#include "plots/EchoData.h"
#include "plots/PlotView.h"

class QPushButton;
class QTimer;

namespace Kiv::Application::Plots {

// A tab that computes an echo on request from the inputs as they stand: a specimen below the
// coupling fluid, its own settings, and Compute (Stop while it runs). It does not follow the
// runs' results; the inputs are read when Compute is pressed.
class EchoView : public PlotView
{
    Q_OBJECT

  public:
    bool Refresh(const BeamState&, const TraceRows&, const PlotInputs&, bool) override
    {
        return true;
    }
    // Starts the computation, or stops the one running.
    void ComputeOrStop();
    bool Running() const { return job_.Running(); }

  protected:
    explicit EchoView(const QStringList& specimens);
    // Lays the tab out: a row with the specimen's choice and thickness and Compute, the bar of
    // the tab's own settings, a line of notes, the plot and its readout.
    void AddRows(QHBoxLayout* settings, const char* prefix);
    SpecimenChoice Specimen() const;
    // The work for the settings as they stand, run beside the window (empty when no source is
    // connected); then, on the window thread once it has ended, what shows its result.
    virtual std::function<void(JobControl&)> MakeWork() = 0;
    virtual void ShowResult()                           = 0;
    QString Failure(const EchoOutcome& outcome) const;

    QLabel* note_ = nullptr;

  private:
    QStringList specimens_;
    QComboBox* specimen_   = nullptr;
    QDoubleSpinBox* plate_ = nullptr;
    QPushButton* compute_  = nullptr;
    QTimer* progress_      = nullptr; // shows how far the work has come while it runs
    BackgroundJob job_;
};

} // namespace Kiv::Application::Plots
