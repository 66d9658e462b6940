#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

#include "companion/KivException.h"

namespace Kiv::Common {

// How a worker reaches the thread its callbacks run on (the window thread, or a plain loop).
class KivDispatcher
{
  public:
    virtual ~KivDispatcher() = default;
    // Runs fn later on the target thread; calls run in the order they were posted.
    virtual void Post(std::function<void()> fn) = 0;
    // Shows a failed run's text to the user; called on the target thread.
    virtual void ShowFailure(const std::string& message) = 0;
};

// What a running body, and every operation it calls, sees of its run besides its messages.
class KivWorkerBase
{
  public:
    virtual ~KivWorkerBase() = default;
    // True: the run has been asked to stop and must be abandoned now.
    virtual bool WaitStop() = 0;
    // The same answer without any side effect, cheap enough for inner loops.
    virtual bool IsStopRequested() const = 0;
    // Held while a run writes shared results; empty (not owning) once the run was stopped, so
    // a stopped run that is still computing writes nothing after Stop() has returned. Stop()
    // waits for a held one, so hold it briefly, and release it before InvokeMain or Complete.
    virtual std::unique_lock<std::mutex> Admit() = 0;
};

// A worker that sends messages of type Message to its target thread.
template <class Message> class KivWorker : public KivWorkerBase
{
  public:
    virtual void InvokeMain(Message message)                = 0;
    virtual void InvokeMainAndWaitInfinite(Message message) = 0;
};

enum class KivThreadPriority { Normal };

// The run control of a KivThread, whatever its messages: starts, stops, termination, and the
// decision whether a posted message still belongs to the current run.
class KivRunControl
{
  public:
    // One posted message that its sender may wait for.
    struct Waiter
    {
        bool started = false; // delivery decided to run the callback
        bool done    = false;
    };

    void Activate(const std::string& name);
    void Start(const std::string& name, std::chrono::milliseconds startGrace);
    // Starts a run without waiting: at once when no run is under way, else when the stopped run
    // reaches Complete(). A Stop() before then cancels it.
    void StartOrQueue(const std::string& name);
    void Stop();
    // Marks the worker as ending; every wait gives way.
    void Terminate();
    bool WaitStart();
    void Complete();
    bool IsStopRequested() const { return stopRequested_.load(std::memory_order_relaxed); }
    std::unique_lock<std::mutex> Admit();

    // Worker thread: the run a message about to be posted belongs to; none once stopped.
    std::optional<std::uint64_t> RunToPost();
    // Target thread: whether a message of run runId reaches the callback; tells the waiter.
    bool BeginDelivery(std::uint64_t runId, Waiter* waiter);
    void EndDelivery(Waiter* waiter);
    // Worker thread: until the waiter's delivery is done, dropped or the worker terminated.
    void AwaitDelivery(const Waiter& waiter);
    // A body left by an exception has ended its run. True when the worker is terminating.
    bool EndFailedRun();

  private:
    // Under mutex_: a start queued by StartOrQueue() begins once the stopped run has ended.
    void TakeUpPendingStart();

    std::mutex mutex_;
    std::condition_variable changed_;
    bool activated_      = false;
    bool terminating_    = false;
    bool startQueued_    = false;
    bool running_        = false; // between a WaitStart() that returned true and Complete()
    bool pendingStart_   = false; // a start queued behind a stopped run that is still ending
    std::uint64_t runId_ = 0;
    std::atomic<bool> stopRequested_{false};
};

// Runs one long computation at a time on a thread of its own, started and stopped from the
// target thread, and carries messages of type Message back to it: one callback per message, in
// order. A failure travels as a KivException beside the messages.
template <class Message> class KivThread final : public KivWorker<Message>
{
  public:
    using Body                  = std::function<void()>;
    using KivThreadEventHandler = std::function<void()>;

    // The priority is the given interface's and has no effect here: the worker runs at the
    // process's own priority. The yield time is kept for the caller to read.
    KivThread(std::string name, Body body, KivThreadPriority, int yieldTime,
              KivThreadEventHandler callback, KivDispatcher& target)
        : name_(std::move(name)), body_(std::move(body)), yieldTime_(yieldTime),
          shared_(std::make_shared<Shared>())
    {
        shared_->target   = &target;
        shared_->callback = std::move(callback);
    }
    ~KivThread() override { TerminateThread(); }
    KivThread(const KivThread&)            = delete;
    KivThread& operator=(const KivThread&) = delete;

    // Target thread. Start() throws KivException while a run is under way and not stopped,
    // or when a stopped run does not reach Complete() within the start grace. Stop() may be
    // called from inside a callback; once it returns, the run delivers no further message.
    // TerminateThread() ends the worker, idle, busy or waiting for a delivery, and joins it.
    void Activate()
    {
        shared_->control.Activate(name_);
        thread_ = std::thread([this] { ThreadMain(); });
    }
    void Start() { shared_->control.Start(name_, startGrace_); }
    // The same without ever waiting: a start requested while a stopped run is still on its way
    // to its next stop check is queued and taken up when that run completes; the messages of
    // the new run arrive from then on. For a window thread that must never block.
    void StartOrQueue() { shared_->control.StartOrQueue(name_); }
    void Stop() { shared_->control.Stop(); }
    void TerminateThread()
    {
        shared_->control.Terminate();
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            thread_.join();
    }
    // Inside a callback: its message, or null; IsError() is true for a failed run's message,
    // which the dispatcher has already shown.
    const Message* GetMsg() const { return shared_->currentMsg; }
    bool IsError() const { return shared_->isError; }

    // Worker thread. WaitStart() returns false when the worker is terminated.
    bool WaitStart() { return shared_->control.WaitStart(); }
    void Complete() { shared_->control.Complete(); }
    bool WaitStop() override { return IsStopRequested(); }
    bool IsStopRequested() const override { return shared_->control.IsStopRequested(); }
    void InvokeMain(Message message) override { Post(std::move(message), nullptr); }
    void InvokeMainAndWaitInfinite(Message message) override { PostAndWait(std::move(message)); }
    // A failed run: the dispatcher shows its text, and the callback sees IsError().
    void InvokeMainAndWaitInfinite(const KivException& failure) { PostAndWait(failure); }
    std::unique_lock<std::mutex> Admit() override { return shared_->control.Admit(); }

    const std::string& Name() const { return name_; }
    int YieldTime() const { return yieldTime_; }
    // How long Start() waits for a stopped run to reach Complete() before it gives up.
    void SetStartGrace(std::chrono::milliseconds grace) { startGrace_ = grace; }

  private:
    using Waiter = KivRunControl::Waiter;
    // Everything a posted delivery needs; it outlives the KivThread while deliveries are queued.
    struct Shared
    {
        KivRunControl control;
        KivDispatcher* target = nullptr;
        KivThreadEventHandler callback;
        // Target thread only.
        const Message* currentMsg = nullptr;
        bool isError              = false;
    };
    // A message, or the failure of a run.
    using Item = std::variant<Message, KivException>;

    void PostAndWait(Item item)
    {
        auto waiter = std::make_shared<Waiter>();
        if (Post(std::move(item), waiter))
            shared_->control.AwaitDelivery(*waiter);
    }

    bool Post(Item item, std::shared_ptr<Waiter> waiter)
    {
        const auto runId = shared_->control.RunToPost();
        if (!runId)
            return false;
        std::weak_ptr<Shared> weak = shared_;
        shared_->target->Post([weak, runId = *runId, item = std::move(item), waiter] {
            Deliver(weak, runId, item, waiter.get());
        });
        return true;
    }

    static void Deliver(const std::weak_ptr<Shared>& weak, std::uint64_t runId, const Item& item,
                        Waiter* waiter)
    {
        auto shared = weak.lock();
        if (!shared)
            return;
        const bool deliver = shared->control.BeginDelivery(runId, waiter);
        // A callback that spins a nested loop (a modal dialog) may deliver further messages;
        // each delivery gives the message of the one around it back when it ends.
        struct Finish
        {
            Shared& shared;
            Waiter* waiter;
            const Message* outerMsg;
            bool outerIsError;
            ~Finish()
            {
                shared.currentMsg = outerMsg;
                shared.isError    = outerIsError;
                shared.control.EndDelivery(waiter);
            }
        } finish{*shared, waiter, shared->currentMsg, shared->isError};
        if (!deliver)
            return;
        if (const auto* failure = std::get_if<KivException>(&item)) {
            shared->target->ShowFailure(failure->Message());
            shared->currentMsg = nullptr;
            shared->isError    = true;
        } else {
            shared->currentMsg = &std::get<Message>(item);
            shared->isError    = false;
        }
        if (shared->callback)
            shared->callback();
    }

    void ThreadMain()
    {
        for (;;) {
            try {
                body_();
                return;
            } catch (const KivException& e) {
                InvokeMainAndWaitInfinite(e);
            } catch (const std::bad_alloc&) {
                InvokeMainAndWaitInfinite(KivException(outOfMemoryFailure));
            } catch (const std::system_error& e) {
                // A thread that cannot start for want of memory says "try again".
                InvokeMainAndWaitInfinite(
                    KivException(e.code() == std::errc::resource_unavailable_try_again
                                     ? std::string(outOfMemoryFailure)
                                     : "1:" + std::string(e.what())));
            } catch (const std::exception& e) {
                // A body left by an unexpected exception has completed its run; report it as a
                // failed run and take the body up again, so the window is not left waiting.
                InvokeMainAndWaitInfinite(KivException("1:" + std::string(e.what())));
            } catch (...) {
                InvokeMainAndWaitInfinite(KivException("1:Unknown failure in " + name_ + "."));
            }
            if (shared_->control.EndFailedRun())
                return;
        }
    }

    std::string name_;
    Body body_;
    int yieldTime_;
    std::chrono::milliseconds startGrace_{2000};
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace Kiv::Common
