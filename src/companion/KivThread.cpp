#include "companion/KivThread.h"

#include <chrono>
#include <exception>

#include "companion/KivException.h"

namespace Kiv::Common {

// Everything a posted delivery needs; it outlives the KivThread while deliveries are queued.
struct KivThread::Shared
{
    std::mutex mutex;
    std::condition_variable changed;
    KivDispatcher* target = nullptr;
    KivThreadEventHandler callback;
    bool activated      = false;
    bool terminating    = false;
    bool startQueued    = false;
    bool running        = false; // between a WaitStart() that returned true and Complete()
    std::uint64_t runId = 0;
    std::atomic<bool> stopRequested{false};
    // Target thread only.
    const std::any* currentMsg = nullptr;
    bool isError               = false;
};

struct KivThread::Waiter
{
    bool started = false; // delivery decided to run the callback
    bool done    = false;
};

KivThread::KivThread(std::string name, Body body, KivThreadPriority, int yieldTime,
                     KivThreadEventHandler callback, KivDispatcher& target)
    : name_(std::move(name)), body_(std::move(body)), yieldTime_(yieldTime),
      shared_(std::make_shared<Shared>())
{
    shared_->target   = &target;
    shared_->callback = std::move(callback);
}

KivThread::~KivThread()
{
    TerminateThread();
}

void KivThread::Activate()
{
    std::lock_guard lock(shared_->mutex);
    if (shared_->activated)
        throw KivException("1:The worker " + name_ + " is already active.");
    shared_->activated = true;
    thread_            = std::thread([this] { ThreadMain(); });
}

void KivThread::ThreadMain()
{
    for (;;) {
        try {
            body_();
            return;
        } catch (const KivException& e) {
            InvokeMainAndWaitInfinite(e);
        } catch (const std::exception& e) {
            // A body left by an unexpected exception has completed its run; report it as a
            // failed run and take the body up again, so the window is not left waiting.
            std::string text = e.what();
            InvokeMainAndWaitInfinite(KivException("1:" + text));
        } catch (...) {
            InvokeMainAndWaitInfinite(KivException("1:Unknown failure in " + name_ + "."));
        }
        std::lock_guard lock(shared_->mutex);
        shared_->running = false;
        shared_->changed.notify_all();
        if (shared_->terminating)
            return;
    }
}

void KivThread::Start()
{
    std::unique_lock lock(shared_->mutex);
    if (!shared_->activated || shared_->terminating)
        throw KivException("1:The worker " + name_ + " is not active.");
    if ((shared_->running || shared_->startQueued) && !shared_->stopRequested)
        throw KivException("1:A run of " + name_ + " is already under way.");
    // A stopped run may still be on its way to its next stop check: give it a moment. A start
    // that the body has not taken up yet is simply renewed.
    if (!shared_->changed.wait_for(lock, startGrace_,
                                   [&] { return !shared_->running || shared_->terminating; }))
        throw KivException("1:The previous run of " + name_ + " is still ending; try again.");
    if (shared_->terminating)
        throw KivException("1:The worker " + name_ + " is not active.");
    ++shared_->runId;
    shared_->stopRequested = false;
    shared_->startQueued   = true;
    shared_->changed.notify_all();
}

void KivThread::Stop()
{
    std::lock_guard lock(shared_->mutex);
    shared_->stopRequested = true;
    shared_->changed.notify_all();
}

void KivThread::TerminateThread()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->terminating   = true;
        shared_->stopRequested = true;
        shared_->changed.notify_all();
    }
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

const std::any* KivThread::GetMsg() const
{
    return shared_->currentMsg;
}

bool KivThread::IsError() const
{
    return shared_->isError;
}

bool KivThread::WaitStart()
{
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return shared_->startQueued || shared_->terminating; });
    if (shared_->terminating)
        return false;
    shared_->startQueued = false;
    shared_->running     = true;
    return true;
}

void KivThread::Complete()
{
    std::lock_guard lock(shared_->mutex);
    shared_->running = false;
    shared_->changed.notify_all();
}

bool KivThread::WaitStop()
{
    return IsStopRequested();
}

bool KivThread::IsStopRequested() const
{
    return shared_->stopRequested.load(std::memory_order_relaxed);
}

std::unique_lock<std::mutex> KivThread::Admit()
{
    std::unique_lock lock(shared_->mutex);
    if (shared_->stopRequested)
        lock.unlock();
    return lock;
}

void KivThread::InvokeMain(std::any message)
{
    Post(std::move(message), nullptr);
}

void KivThread::InvokeMainAndWaitInfinite(std::any message)
{
    auto waiter = std::make_shared<Waiter>();
    Post(std::move(message), waiter);
    std::unique_lock lock(shared_->mutex);
    // A stopped run's message is dropped on delivery, so there is nothing to wait for unless
    // the callback has already begun; termination breaks every wait.
    shared_->changed.wait(lock, [&] {
        return waiter->done || shared_->terminating || (shared_->stopRequested && !waiter->started);
    });
}

void KivThread::Post(std::any message, std::shared_ptr<Waiter> waiter)
{
    std::uint64_t runId;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopRequested || shared_->terminating)
            return;
        runId = shared_->runId;
    }
    std::weak_ptr<Shared> weak = shared_;
    shared_->target->Post([weak, runId, message = std::move(message), waiter] {
        Deliver(weak, runId, message, waiter);
    });
}

void KivThread::Deliver(const std::weak_ptr<Shared>& weak, std::uint64_t runId,
                        const std::any& message, const std::shared_ptr<Waiter>& waiter)
{
    auto shared = weak.lock();
    if (!shared)
        return;
    bool deliver;
    {
        std::lock_guard lock(shared->mutex);
        // Checked here, on the target thread, where Stop() is called: once Stop() has
        // returned, no message of the stopped run reaches the callback.
        deliver = runId == shared->runId && !shared->stopRequested && !shared->terminating;
        if (waiter)
            waiter->started = deliver;
    }
    // A callback that spins a nested loop (a modal dialog) may deliver further messages; each
    // delivery gives the message of the one around it back when it ends.
    struct Finish
    {
        Shared& shared;
        const std::shared_ptr<Waiter>& waiter;
        const std::any* outerMsg;
        bool outerIsError;
        ~Finish()
        {
            shared.currentMsg = outerMsg;
            shared.isError    = outerIsError;
            if (!waiter)
                return;
            std::lock_guard lock(shared.mutex);
            waiter->done = true;
            shared.changed.notify_all();
        }
    } finish{*shared, waiter, shared->currentMsg, shared->isError};
    if (!deliver)
        return;
    if (const auto* failure = std::any_cast<KivException>(&message)) {
        shared->target->ShowFailure(failure->Message());
        shared->currentMsg = nullptr;
        shared->isError    = true;
    } else {
        shared->currentMsg = &message;
        shared->isError    = false;
    }
    if (shared->callback)
        shared->callback();
}

} // namespace Kiv::Common
