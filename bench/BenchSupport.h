#pragma once

#include <mutex>

#include "sim/WorkerMessage.h"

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
