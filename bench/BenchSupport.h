#pragma once

#include <any>
#include <mutex>

#include "companion/KivThread.h"

// A worker that is never stopped and drops its messages: kernels run as in a run, unobserved.
class QuietWorker final : public Kiv::Common::KivWorker
{
  public:
    bool WaitStop() override { return false; }
    bool IsStopRequested() const override { return false; }
    void InvokeMain(std::any) override {}
    void InvokeMainAndWaitInfinite(std::any) override {}
    std::unique_lock<std::mutex> Admit() override { return std::unique_lock(mutex_); }

  private:
    std::mutex mutex_;
};
