#pragma once

#include "beam/BeamState.h"
#include "run/Worker.h"
#include "sim/RunSink.h"

namespace Kiv::Application {

// A run's sink on the worker it runs on: stop checks are the worker's, messages go to the
// window, and the shared results are written only while the worker admits the run as current.
class WorkerSink final : public RunSink
{
  public:
    WorkerSink(Worker& thread, BeamState& results) : thread_(thread), results_(results) {}

    bool Requested() const override { return thread_.IsStopRequested(); }
    void Send(WorkerMessage message) override { thread_.InvokeMain(std::move(message)); }
    void Publish(const FieldPtr& field) override;
    void Report(const FieldPtr& field, const BeamMeasure& measure) override;
    void StoreProfile(const Kiv::Image::SimpleImageC& field) override;
    void StoreProfile(const std::vector<double>& magnitudes) override;

  protected:
    bool CheckRequested() override { return thread_.WaitStop(); }

  private:
    Worker& thread_;
    BeamState& results_;
};

} // namespace Kiv::Application
