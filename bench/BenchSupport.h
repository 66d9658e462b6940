#pragma once

#include <mutex>

#include "beam/BeamState.h"
#include "companion/SimpleImage.h"
#include "run/DepthEngine.h"
#include "run/Worker.h"
#include "sim/RunDescription.h"

// A worker that is never stopped and drops its messages: kernels run as in a run, unobserved.
class QuietWorker final : public Kiv::Application::Worker
{
  public:
    bool WaitStop() override { return false; }
    bool IsStopRequested() const override { return false; }
    void InvokeMain(Kiv::Application::WorkerMessage) override {}
    void InvokeMainAndWaitInfinite(Kiv::Application::WorkerMessage) override {}
    std::unique_lock<std::mutex> Admit() override { return std::unique_lock(mutex_); }

  private:
    std::mutex mutex_;
};

// CPU time of the calling thread: on a machine shared with other work, the one-thread figures
// are compared in it, not in wall time.
double ThreadSeconds();

// An n × n grid of random samples, the same on every call.
Kiv::Image::SimpleImageC RandomGrid(int n);

// F, the unit of the speed targets, measured next to a kernel so that both see the same
// machine: the median of a run of one-thread inverse transforms of size n on a measured plan, in
// wall time and in the thread's CPU time (seconds).
struct FloorTimes
{
    double wall = 0, cpu = 0;
};
FloorTimes InverseFftSeconds(int n);

// The rows of a Trace Z on the depth engine as the worker body runs them: every row's field,
// metrics, profile and trace row, on the given lanes of fftThreads threads each.
void TraceRows(const Kiv::Application::RunDescription& spec, Kiv::Application::BeamState& results,
               Kiv::Application::Worker& worker,
               const Kiv::Application::DepthEngine::FirstLeg& first, int lanes, int fftThreads);
