#include "companion/KivThread.h"

namespace Kiv::Common {

void KivRunControl::Activate(const std::string& name)
{
    std::lock_guard lock(mutex_);
    if (activated_)
        throw KivException("1:The worker " + name + " is already active.");
    activated_ = true;
}

void KivRunControl::Start(const std::string& name, std::chrono::milliseconds startGrace)
{
    std::unique_lock lock(mutex_);
    if (!activated_ || terminating_)
        throw KivException("1:The worker " + name + " is not active.");
    if ((running_ || startQueued_) && !stopRequested_)
        throw KivException("1:A run of " + name + " is already under way.");
    // A stopped run may still be on its way to its next stop check: give it a moment. A start
    // that the body has not taken up yet is simply renewed.
    if (!changed_.wait_for(lock, startGrace, [&] { return !running_ || terminating_; }))
        throw KivException("1:The previous run of " + name + " is still ending; try again.");
    if (terminating_)
        throw KivException("1:The worker " + name + " is not active.");
    ++runId_;
    stopRequested_ = false;
    startQueued_   = true;
    changed_.notify_all();
}

void KivRunControl::StartOrQueue(const std::string& name)
{
    std::lock_guard lock(mutex_);
    if (!activated_ || terminating_)
        throw KivException("1:The worker " + name + " is not active.");
    if ((running_ || startQueued_ || pendingStart_) && !stopRequested_)
        throw KivException("1:A run of " + name + " is already under way.");
    if (running_) {
        // The stopped run keeps seeing its stop until Complete() takes up this start.
        pendingStart_ = true;
        return;
    }
    ++runId_;
    stopRequested_ = false;
    startQueued_   = true;
    changed_.notify_all();
}

void KivRunControl::TakeUpPendingStart()
{
    if (!pendingStart_ || terminating_)
        return;
    pendingStart_ = false;
    ++runId_;
    stopRequested_ = false;
    startQueued_   = true;
}

void KivRunControl::Stop()
{
    std::lock_guard lock(mutex_);
    pendingStart_  = false;
    stopRequested_ = true;
    changed_.notify_all();
}

void KivRunControl::Terminate()
{
    std::lock_guard lock(mutex_);
    terminating_   = true;
    stopRequested_ = true;
    changed_.notify_all();
}

bool KivRunControl::WaitStart()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return startQueued_ || terminating_; });
    if (terminating_)
        return false;
    startQueued_ = false;
    running_     = true;
    return true;
}

void KivRunControl::Complete()
{
    std::lock_guard lock(mutex_);
    running_ = false;
    TakeUpPendingStart();
    changed_.notify_all();
}

std::unique_lock<std::mutex> KivRunControl::Admit()
{
    std::unique_lock lock(mutex_);
    if (stopRequested_)
        lock.unlock();
    return lock;
}

std::optional<std::uint64_t> KivRunControl::RunToPost()
{
    std::lock_guard lock(mutex_);
    if (stopRequested_ || terminating_)
        return std::nullopt;
    return runId_;
}

bool KivRunControl::BeginDelivery(std::uint64_t runId, Waiter* waiter)
{
    std::lock_guard lock(mutex_);
    // Checked here, on the target thread, where Stop() is called: once Stop() has returned, no
    // message of the stopped run reaches the callback.
    const bool deliver = runId == runId_ && !stopRequested_ && !terminating_;
    if (waiter)
        waiter->started = deliver;
    return deliver;
}

void KivRunControl::EndDelivery(Waiter* waiter)
{
    if (!waiter)
        return;
    std::lock_guard lock(mutex_);
    waiter->done = true;
    changed_.notify_all();
}

void KivRunControl::AwaitDelivery(const Waiter& waiter)
{
    std::unique_lock lock(mutex_);
    // A stopped run's message is dropped on delivery, so there is nothing to wait for unless
    // the callback has already begun; termination breaks every wait.
    changed_.wait(
        lock, [&] { return waiter.done || terminating_ || (stopRequested_ && !waiter.started); });
}

bool KivRunControl::EndFailedRun()
{
    std::lock_guard lock(mutex_);
    running_ = false;
    TakeUpPendingStart();
    changed_.notify_all();
    return terminating_;
}

} // namespace Kiv::Common
