#pragma once

#include <cmath>
#include <mutex>
#include <vector>

#include "beam/BeamState.h"
#include "companion/SimpleImage.h"
#include "sim/Parameters.h"
#include "sim/Simulation.h"
#include "sim/WorkerMessage.h"

namespace Kiv::Application::Testing {

// A worker for calling the operations directly: records every message, and asks for a stop at
// a chosen WaitStop() call (0 = the first) or from the beginning.
class ScriptedWorker final : public Worker
{
  public:
    int stopAtWaitStop = -1;
    bool stopRequested = false;
    int waitStopCalls  = 0;
    std::vector<WorkerMessage> messages;

    bool WaitStop() override
    {
        if (waitStopCalls++ == stopAtWaitStop)
            stopRequested = true;
        return stopRequested;
    }
    bool IsStopRequested() const override { return stopRequested; }
    void InvokeMain(WorkerMessage message) override { messages.push_back(std::move(message)); }
    void InvokeMainAndWaitInfinite(WorkerMessage message) override
    {
        messages.push_back(std::move(message));
    }
    std::unique_lock<std::mutex> Admit() override
    {
        std::unique_lock lock(mutex_);
        if (stopRequested)
            lock.unlock();
        return lock;
    }

  private:
    std::mutex mutex_;
};

// Live parameters at their defaults with grid size n, result buffers to match, and the
// operations over both.
struct SimFixture
{
    explicit SimFixture(int n, int h = 20) : results(n, h), sim(params, results) { params.SetN(n); }
    LiveParameters params;
    BeamState results;
    Simulation sim;
};

// ‖a − b‖₂ / ‖b‖₂ over all samples.
inline double RelativeL2(const Kiv::Image::SimpleImageC& a, const Kiv::Image::SimpleImageC& b)
{
    double diff = 0, norm = 0;
    for (std::size_t k = 0; k < a.Length(); ++k) {
        diff += std::norm(a.Data()[k] - b.Data()[k]);
        norm += std::norm(b.Data()[k]);
    }
    return std::sqrt(diff / norm);
}

} // namespace Kiv::Application::Testing
