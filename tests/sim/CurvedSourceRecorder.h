#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "SimTestSupport.h"
#include "run/Simulation.h"
#include "run/Worker.h"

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

// What a source build left: its field, its messages and the profile at every step done.
struct BuildRecord
{
    FieldPtr field;
    std::vector<std::string> messages;
    std::vector<std::vector<double>> profiles; // at every Int32 message
};

// Runs build(worker, stopped, d2) on a recording worker that never stops.
template <class Build> BuildRecord Record(SimFixture& fx, Build build)
{
    BuildRecord record;
    RecordingWorker worker;
    worker.onMessage = [&](const std::string& message) {
        if (message.rfind("Int32 ", 0) == 0)
            record.profiles.push_back(fx.results.ProfileCopy());
    };
    bool stopped = false;
    double d2    = 0;
    record.field = build(worker, stopped, d2);
    EXPECT_FALSE(stopped);
    record.messages = worker.messages;
    return record;
}

// Largest difference of two profiles over the largest value of the expected one, or over the
// source amplitude while the partial sum is still small on the centre line (levels off it).
inline double ProfileError(const std::vector<double>& got, const std::vector<double>& expected)
{
    double diff = 0, peak = Simulation::initialAmplitude;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        diff = std::max(diff, std::abs(got[i] - expected[i]));
        peak = std::max(peak, std::abs(expected[i]));
    }
    return diff / peak;
}

} // namespace Kiv::Application::Testing
