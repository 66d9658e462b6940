#include "companion/SideBySide.h"

#include <utility>

namespace Kiv::Common {

SideBySide::SideBySide() : thread_([this] { Loop(); }) {}

SideBySide::~SideBySide()
{
    try {
        Wait();
    } catch (...) {
        // A job's failure nobody waited for ends with the kernel that started it.
    }
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SideBySide::Start(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        job_  = std::move(job);
        busy_ = true;
    }
    wake_.notify_all();
}

void SideBySide::Wait()
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !busy_; });
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void SideBySide::Loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return busy_ || quit_; });
        if (quit_)
            return;
        auto job = std::move(job_);
        lock.unlock();
        try {
            job();
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            lock.unlock();
        }
        lock.lock();
        busy_ = false;
        wake_.notify_all();
    }
}

} // namespace Kiv::Common
