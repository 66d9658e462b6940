#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "companion/KivThread.h"

namespace Kiv::Common {

// A dispatcher whose target thread is whoever calls RunUntil: a plain loop for the batch front
// end and for tests.
class LoopDispatcher final : public KivDispatcher
{
  public:
    using FailurePresenter = std::function<void(const std::string&)>;

    explicit LoopDispatcher(FailurePresenter presentFailure = {})
        : presentFailure_(std::move(presentFailure))
    {}

    void Post(std::function<void()> fn) override;
    void ShowFailure(const std::string& message) override;

    // Runs posted calls until done() is true, or until timeout passes. done() is checked after
    // every call and every few milliseconds in between. Returns done().
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::hours(24 * 365));
    // Runs whatever is queued now, without waiting.
    void RunPending();

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    FailurePresenter presentFailure_;
};

} // namespace Kiv::Common
