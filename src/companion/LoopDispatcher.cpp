#include "companion/LoopDispatcher.h"

#include <algorithm>
#include <iostream>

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
    // Without a presenter of its own a failure still reaches the user, on standard error.
    if (presentFailure_)
        presentFailure_(message);
    else
        std::cerr << message << '\n';
}

bool LoopDispatcher::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    // done() may watch state that other threads change without posting, so it is looked at
    // again at least every few milliseconds while the queue is empty.
    constexpr auto recheck = std::chrono::milliseconds(2);
    const auto deadline    = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        std::function<void()> fn;
        {
            std::unique_lock lock(mutex_);
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline && queue_.empty())
                return done();
            if (!posted_.wait_until(lock, std::min(deadline, now + recheck),
                                    [&] { return !queue_.empty(); }))
                continue;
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
