#include "companion/LoopDispatcher.h"

namespace Kiv::Common {

void LoopDispatcher::Post(std::function<void()> fn)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    posted_.notify_all();
}

void LoopDispatcher::ShowFailure(const std::string& message)
{
    if (presentFailure_)
        presentFailure_(message);
}

bool LoopDispatcher::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        std::function<void()> fn;
        {
            std::unique_lock lock(mutex_);
            if (!posted_.wait_until(lock, deadline, [&] { return !queue_.empty(); }))
                return done();
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
    }
    return true;
}

void LoopDispatcher::RunPending()
{
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                return;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
    }
}

} // namespace Kiv::Common
