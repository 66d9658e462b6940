#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// What a running body, and every operation it calls, sees of its worker.
class KivWorker
{
  public:
    virtual ~KivWorker() = default;
    // True: the run has been asked to stop and must be abandoned now.
    virtual bool WaitStop() = 0;
    // The same answer without any side effect, cheap enough for inner loops.
    virtual bool IsStopRequested() const                     = 0;
    virtual void InvokeMain(std::any message)                = 0;
    virtual void InvokeMainAndWaitInfinite(std::any message) = 0;
    // Held while a run writes shared results; empty (not owning) once the run was stopped, so
    // a stopped run that is still computing writes nothing after Stop() has returned. Stop()
    // waits for a held one, so hold it briefly, and release it before InvokeMain or Complete.
    virtual std::unique_lock<std::mutex> Admit() = 0;
};

enum class KivThreadPriority { Normal };

// Runs one long computation at a time on a thread of its own, started and stopped from the
// target thread, and carries messages back to it: one callback per message, in order.
class KivThread final : public KivWorker
{
  public:
    using Body                  = std::function<void()>;
    using KivThreadEventHandler = std::function<void()>;

    KivThread(std::string name, Body body, KivThreadPriority priority, int yieldTime,
              KivThreadEventHandler callback, KivDispatcher& target);
    ~KivThread() override;
    KivThread(const KivThread&)            = delete;
    KivThread& operator=(const KivThread&) = delete;

    // Target thread. Start() throws KivException while a run is under way and not stopped,
    // or when a stopped run does not reach Complete() within the start grace. Stop() may be
    // called from inside a callback; once it returns, the run delivers no further message.
    // TerminateThread() ends the worker, idle, busy or waiting for a delivery, and joins it.
    void Activate();
    void Start();
    void Stop();
    void TerminateThread();
    // Inside a callback: its message, or null; IsError() is true for a failed run's message,
    // which the dispatcher has already shown.
    const std::any* GetMsg() const;
    bool IsError() const;

    // Worker thread. WaitStart() returns false when the worker is terminated.
    bool WaitStart();
    void Complete();
    bool WaitStop() override;
    bool IsStopRequested() const override;
    void InvokeMain(std::any message) override;
    void InvokeMainAndWaitInfinite(std::any message) override;
    std::unique_lock<std::mutex> Admit() override;

    const std::string& Name() const { return name_; }
    int YieldTime() const { return yieldTime_; }
    // How long Start() waits for a stopped run to reach Complete() before it gives up.
    void SetStartGrace(std::chrono::milliseconds grace) { startGrace_ = grace; }

  private:
    struct Shared;
    struct Waiter;
    void Post(std::any message, std::shared_ptr<Waiter> waiter);
    static void Deliver(const std::weak_ptr<Shared>& weak, std::uint64_t runId,
                        const std::any& message, const std::shared_ptr<Waiter>& waiter);
    void ThreadMain();

    std::string name_;
    Body body_;
    int yieldTime_;
    std::chrono::milliseconds startGrace_{2000};
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace Kiv::Common
