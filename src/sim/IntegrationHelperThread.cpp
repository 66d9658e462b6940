#include "sim/IntegrationHelperThread.h"

#include <utility>

namespace Kiv::Application {

IntegrationHelperThread::IntegrationHelperThread() : thread_([this] { Loop(); }) {}

IntegrationHelperThread::~IntegrationHelperThread()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void IntegrationHelperThread::Start(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        job_  = std::move(job);
        busy_ = true;
    }
    wake_.notify_all();
}

void IntegrationHelperThread::Wait()
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !busy_; });
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void IntegrationHelperThread::Loop()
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

} // namespace Kiv::Application
