#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "beam/BeamInfo.h"
#include "beam/BeamState.h"
#include "sim/RunSink.h"

namespace Kiv::Application::Python {

// How far a run has come, as its messages tell: a count of steps (source levels or columns,
// trace rows) with the text of the stage. total is 0 while a stage has no count.
struct Progress
{
    std::int64_t done  = 0;
    std::int64_t total = 0;
    std::string text;
};

// A run's sink for a caller in Python: the run computes on a thread of its own and keeps here
// what the caller reads when it ends (the last field published, the profile and metrics of the
// last depth reported). The stop comes from the caller's thread, which watches for Ctrl+C; the
// progress is read there too. Only one run reports to a sink.
class PythonSink final : public RunSink
{
  public:
    explicit PythonSink(int n);

    // Any thread: asks the run to stop at its next check.
    void RequestStop() { stop_.store(true); }
    bool Requested() const override { return stop_.load(); }

    void Send(WorkerMessage message) override;
    void Publish(const FieldPtr& field) override { lastField_ = field; }
    void Report(const FieldPtr& field, const BeamMeasure& measure) override;
    void StoreProfile(const Kiv::Image::SimpleImageC& field) override;
    void StoreProfile(const std::vector<double>& magnitudes) override;

    // The run's thread, or any thread once the run has ended.
    const FieldPtr& LastField() const { return lastField_; }
    const std::vector<double>& Profile() const { return results_.beamProfile(); }
    const BeamInfo& LastInfo() const { return info_; }

    // The progress when it changed since the last call that returned one; any thread.
    std::optional<Progress> ProgressSince();

  protected:
    bool CheckRequested() override { return stop_.load(); }

  private:
    std::atomic<bool> stop_{false};
    BeamState results_; // the profile only; a trace keeps its rows itself
    FieldPtr lastField_;
    BeamInfo info_;

    std::mutex progressMutex_;
    Progress progress_;
    std::uint64_t generation_ = 0;
    std::uint64_t seen_       = 0;
};

} // namespace Kiv::Application::Python
