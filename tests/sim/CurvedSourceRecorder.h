#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/WorkerMessage.h"

namespace Kiv::Application::Testing {

// "UInt32 3", "Int32 1", …: the message a source builder must send (a step count or the steps
// done), spelled by the type it carries its value in, with its value.
inline std::string Describe(const WorkerMessage& message)
{
    if (const auto* v = std::get_if<StepCount>(&message))
        return "UInt32 " + std::to_string(v->steps);
    if (const auto* v = std::get_if<StepDone>(&message))
        return "Int32 " + std::to_string(v->steps);
    return "other " + std::to_string(message.index());
}

// UInt32 count followed by Int32 1 … lastProgress.
inline std::vector<std::string> CountThenProgress(std::uint32_t count, int lastProgress)
{
    std::vector<std::string> expected{"UInt32 " + std::to_string(count)};
    for (int i = 1; i <= lastProgress; ++i)
        expected.push_back("Int32 " + std::to_string(i));
    return expected;
}

// A worker for calling a source builder directly. It records every message, including any a
// stopped run should not have sent, asks for a stop at a chosen WaitStop() call (0 = the first)
// or right after a chosen message, and lets a test look at the shared results per message.
class RecordingWorker final : public Worker
{
  public:
    int stopAtWaitStop = -1;
    std::string stopAfterMessage;
    std::function<void(const std::string&)> onMessage;

    std::vector<std::string> messages;
    int waitStopCalls  = 0;
    bool stopRequested = false;

    bool WaitStop() override
    {
        if (waitStopCalls++ == stopAtWaitStop)
            stopRequested = true;
        return stopRequested;
    }
    bool IsStopRequested() const override { return stopRequested; }
    void InvokeMain(WorkerMessage message) override { Record(message); }
    void InvokeMainAndWaitInfinite(WorkerMessage message) override { Record(message); }
    std::unique_lock<std::mutex> Admit() override
    {
        std::unique_lock lock(mutex_);
        if (stopRequested)
            lock.unlock();
        return lock;
    }

  private:
    void Record(const WorkerMessage& message)
    {
        messages.push_back(Describe(message));
        if (onMessage)
            onMessage(messages.back());
        if (!stopAfterMessage.empty() && messages.back() == stopAfterMessage)
            stopRequested = true;
    }

    std::mutex mutex_;
};

} // namespace Kiv::Application::Testing
