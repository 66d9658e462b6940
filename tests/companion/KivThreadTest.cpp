#include "companion/KivThread.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "companion/KivException.h"
#include "companion/LoopDispatcher.h"

using namespace Kiv::Common;
using namespace std::chrono_literals;

namespace {

// The messages of these tests: a number, or the final Boolean.
using TestMessage = std::variant<int, bool>;
using TestThread  = KivThread<TestMessage>;

// Deadlock guard only: every wait below normally ends within milliseconds.
constexpr auto hangLimit = 10s;

// A worker whose body loops as the product's bodies do: wait for a start, run, hand a
// KivException to the facility, complete. The test thread is the target thread and runs the
// LoopDispatcher; runOnce is the work of one run and onMessage the callback.
class KivThreadTest : public testing::Test
{
  protected:
    KivThreadTest()
        : loop([this](const std::string& message) { shown.push_back(message); }),
          worker(
              "worker", [this] { Body(); }, KivThreadPriority::Normal, 5, [this] { onMessage(); },
              loop)
    {}

    void Body()
    {
        while (worker.WaitStart()) {
            ++runsBegun;
            try {
                runOnce(worker);
            } catch (const KivException& e) {
                worker.InvokeMainAndWaitInfinite(e);
            }
            ++runsCompleted;
            worker.Complete();
        }
        bodyReturned = true;
    }

    // Runs the loop until done() holds; fails the test on a hang.
    void RunUntil(const std::function<bool()>& done)
    {
        ASSERT_TRUE(loop.RunUntil(done, hangLimit)) << "the loop did not get there in time";
    }

    // Terminates on another thread so that a deadlock fails the test instead of hanging it.
    void TerminateWithinLimit()
    {
        auto terminated = std::async(std::launch::async, [this] { worker.TerminateThread(); });
        ASSERT_EQ(terminated.wait_for(hangLimit), std::future_status::ready)
            << "TerminateThread() did not return";
    }

    // The message of the current callback as an int, or −1.
    int IntMessage() const
    {
        const TestMessage* msg = worker.GetMsg();
        const int* value       = msg ? std::get_if<int>(msg) : nullptr;
        return value ? *value : -1;
    }
    bool IsFinalMessage() const
    {
        const TestMessage* msg = worker.GetMsg();
        return msg && std::holds_alternative<bool>(*msg);
    }

    std::vector<std::string> shown;
    LoopDispatcher loop;
    std::function<void(TestThread&)> runOnce = [](TestThread&) {};
    std::function<void()> onMessage          = [] {};
    std::atomic<int> runsBegun{0}, runsCompleted{0};
    std::atomic<bool> bodyReturned{false};
    TestThread worker; // last: its destructor joins the body before the members above go
};

using KivThreadMessages  = KivThreadTest;
using KivThreadStart     = KivThreadTest;
using KivThreadStop      = KivThreadTest;
using KivThreadFailure   = KivThreadTest;
using KivThreadTerminate = KivThreadTest;

} // namespace

TEST_F(KivThreadMessages, OneCallbackPerMessageInTheOrderSent)
{
    constexpr int count = 2000;
    runOnce             = [](TestThread& t) {
        for (int i = 0; i < count; ++i)
            t.InvokeMain(i);
        t.InvokeMainAndWaitInfinite(true);
    };
    std::vector<int> received;
    int finals = 0;
    onMessage  = [&] {
        if (IsFinalMessage()) {
            ++finals;
            worker.Stop(); // as the window does inside the final message's callback
        } else {
            received.push_back(IntMessage());
        }
    };
    worker.Activate();
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        received.clear();
        worker.Start();
        RunUntil([&] { return finals == run + 1 && runsCompleted == run + 1; });
        ASSERT_EQ(received.size(), std::size_t(count));
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(received[i], i);
    }
    loop.RunPending();
    EXPECT_EQ(finals, 3);
}

TEST_F(KivThreadMessages, WaitInfiniteReturnsOnlyAfterTheCallbackRan)
{
    std::atomic<bool> callbackDone{false}, sawCallbackDone{false}, passedWait{false};
    bool passedDuringCallback = false;
    runOnce                   = [&](TestThread& t) {
        t.InvokeMainAndWaitInfinite(1);
        passedWait      = true;
        sawCallbackDone = callbackDone.load();
        t.InvokeMainAndWaitInfinite(true);
    };
    onMessage = [&] {
        if (IsFinalMessage()) {
            worker.Stop();
            return;
        }
        // Give a body that returned too early time to be seen doing so.
        std::this_thread::sleep_for(20ms);
        passedDuringCallback = passedWait;
        callbackDone         = true;
    };
    worker.Activate();
    worker.Start();
    RunUntil([&] { return runsCompleted == 1; });
    EXPECT_TRUE(sawCallbackDone);
    EXPECT_FALSE(passedDuringCallback);
}

TEST_F(KivThreadMessages, NestedDeliveryKeepsTheOuterMessage)
{
    // A callback that opens a modal dialog runs a nested loop, which delivers later messages.
    runOnce = [](TestThread& t) {
        t.InvokeMain(1);
        t.InvokeMain(2);
        t.InvokeMainAndWaitInfinite(true);
    };
    std::vector<int> seen;
    int afterNested = 0;
    onMessage       = [&] {
        if (IsFinalMessage()) {
            worker.Stop();
            return;
        }
        seen.push_back(IntMessage());
        if (IntMessage() == 1) {
            loop.RunUntil([&] { return seen.size() == 2; }, hangLimit);
            afterNested = IntMessage();
        }
    };
    worker.Activate();
    worker.Start();
    RunUntil([&] { return runsCompleted == 1; });
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(afterNested, 1);
}

TEST_F(KivThreadStop, NoMessageOrSharedWriteAfterStopReturned)
{
    // The body keeps sending and writing after the stop request until the test lets it go.
    std::atomic<bool> release{false}, admittedBeforeStop{false};
    std::atomic<int> sharedWrites{0};
    runOnce = [&](TestThread& t) {
        for (int i = 0; !release; ++i) {
            {
                auto admit = t.Admit();
                if (admit.owns_lock()) {
                    admittedBeforeStop = true;
                    sharedWrites.fetch_add(1, std::memory_order_relaxed);
                }
            }
            t.InvokeMain(i);
            std::this_thread::yield();
        }
    };
    int delivered = 0;
    onMessage     = [&] { ++delivered; };
    worker.Activate();
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE(cycle);
        release   = false;
        delivered = 0;
        worker.Start();
        RunUntil([&] { return delivered >= 20; });
        worker.Stop();
        const int deliveredAtStop = delivered;
        const int writesAtStop    = sharedWrites.load();
        EXPECT_TRUE(worker.IsStopRequested());
        // The body is still sending: let its messages arrive, then look again.
        loop.RunUntil([] { return false; }, 30ms);
        EXPECT_EQ(delivered, deliveredAtStop);
        EXPECT_EQ(sharedWrites.load(), writesAtStop);
        release = true;
        RunUntil([&] { return runsCompleted == cycle + 1; });
        loop.RunPending();
        EXPECT_EQ(delivered, deliveredAtStop);
    }
    EXPECT_TRUE(admittedBeforeStop);
}

TEST_F(KivThreadStop, HundredsOfStartStopCycles)
{
    // Every third run is stopped at once, every third stopped in its final callback, and the
    // rest stopped while still sending. A run's messages carry its number.
    std::atomic<int> runNumber{0};
    runOnce = [&](TestThread& t) {
        const int run = runNumber;
        for (int i = 0; i < 5 && !t.WaitStop(); ++i)
            t.InvokeMain(run);
        if (!t.WaitStop())
            t.InvokeMainAndWaitInfinite(true);
    };
    int current = 0, strays = 0;
    bool finished = false;
    onMessage     = [&] {
        if (IsFinalMessage()) {
            finished = true;
            worker.Stop();
        } else if (IntMessage() != current) {
            ++strays;
        }
    };
    worker.Activate();
    constexpr int cycles = 300;
    // A start that the body has not taken up yet when it is stopped and started again is
    // renewed rather than run twice, so fewer runs than starts may begin.
    for (current = 0; current < cycles; ++current) {
        runNumber = current;
        finished  = false;
        ASSERT_NO_THROW(worker.Start()) << "cycle " << current;
        switch (current % 3) {
        case 0:
            worker.Stop();
            break;
        case 1:
            RunUntil([&] { return finished; });
            break;
        default:
            loop.RunPending();
            worker.Stop();
            break;
        }
    }
    // One last complete run: its final message arrives only after every earlier run ended.
    runNumber = current;
    finished  = false;
    worker.Start();
    RunUntil([&] { return finished && runsCompleted == runsBegun; });
    EXPECT_GE(runsBegun, cycles / 3);
    EXPECT_EQ(strays, 0);
}

TEST_F(KivThreadStart, StartWaitsForAStoppedRunToComplete)
{
    std::atomic<bool> inRun{false}, twoAtOnce{false}, release{false};
    runOnce = [&](TestThread& t) {
        twoAtOnce = twoAtOnce || inRun.exchange(true);
        while (!t.WaitStop())
            std::this_thread::yield();
        while (!release) // a body that takes a moment to reach its next stop check
            std::this_thread::yield();
        inRun = false;
    };
    worker.SetStartGrace(5s);
    worker.Activate();
    worker.Start();
    RunUntil([&] { return runsBegun == 1; });
    worker.Stop();
    std::thread releaser([&] {
        std::this_thread::sleep_for(30ms);
        release = true;
    });
    worker.Start(); // waits for the first run's Complete()
    EXPECT_EQ(runsCompleted, 1);
    releaser.join();
    RunUntil([&] { return runsBegun == 2; });
    worker.Stop();
    RunUntil([&] { return runsCompleted == 2; });
    EXPECT_FALSE(twoAtOnce);
}

// StartOrQueue() never waits: behind a stopped run still on its way to a stop check, the start
// is queued and taken up when that run completes; the stopped run keeps seeing its stop and
// sends nothing, the new one delivers its messages. A Stop() before then cancels the start.
TEST_F(KivThreadStart, StartOrQueueNeverWaitsForAStoppedRun)
{
    std::atomic<int> release{0};
    std::atomic<bool> inRun{false}, twoAtOnce{false};
    std::vector<int> delivered;
    runOnce = [&](TestThread& t) {
        twoAtOnce    = twoAtOnce || inRun.exchange(true);
        const int id = runsBegun;
        while (!t.WaitStop())
            std::this_thread::yield();
        while (release < id) // a body that takes a moment to reach its next stop check
            std::this_thread::yield();
        t.InvokeMain(id); // dropped: this run was stopped
        inRun = false;
    };
    onMessage = [&] { delivered.push_back(IntMessage()); };
    worker.SetStartGrace(5s);
    worker.Activate();
    worker.StartOrQueue();
    RunUntil([&] { return runsBegun == 1; });

    // A run that is not stopped refuses a second start at once.
    EXPECT_THROW(worker.StartOrQueue(), KivException);
    worker.Stop();
    const auto before = std::chrono::steady_clock::now();
    worker.StartOrQueue();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s); // the body is held until released
    EXPECT_EQ(runsCompleted, 0);
    release = 1;
    RunUntil([&] { return runsBegun == 2; });
    EXPECT_EQ(runsCompleted, 1);

    // Stopped again and queued again, then stopped before it was taken up: no third run.
    worker.Stop();
    worker.StartOrQueue();
    worker.Stop();
    release = 2;
    RunUntil([&] { return runsCompleted == 2; });
    std::this_thread::sleep_for(50ms);
    loop.RunPending();
    EXPECT_EQ(runsBegun, 2);
    EXPECT_TRUE(delivered.empty());
    EXPECT_FALSE(twoAtOnce);
}

TEST_F(KivThreadStart, StartThrowsWhileARunCannotEnd)
{
    std::atomic<bool> release{false};
    runOnce = [&](TestThread& t) {
        while (!release || !t.WaitStop())
            std::this_thread::yield();
    };
    worker.SetStartGrace(50ms);
    worker.Activate();
    worker.Start();
    RunUntil([&] { return runsBegun == 1; });

    // Not stopped: a second start is refused at once.
    EXPECT_THROW(worker.Start(), KivException);
    // Stopped, but the body does not reach Complete() within the grace.
    worker.Stop();
    try {
        worker.Start();
        ADD_FAILURE() << "Start() began a second run while the first was still going";
    } catch (const KivException& e) {
        EXPECT_NE(e.Message().find("still ending"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(runsBegun, 1);

    release = true;
    RunUntil([&] { return runsCompleted == 1; });
    worker.Start();
    RunUntil([&] { return runsBegun == 2; });
    worker.Stop();
    RunUntil([&] { return runsCompleted == 2; });
}

TEST_F(KivThreadStart, StartBeforeActivateThrows)
{
    EXPECT_THROW(worker.Start(), KivException);
    worker.Activate();
    EXPECT_THROW(worker.Activate(), KivException);
}

TEST_F(KivThreadFailure, FailureIsShownOnceAndTheCallbackSeesAnError)
{
    struct Case
    {
        const char* name;
        std::function<void(TestThread&)> run;
        const char* shownText;
    } cases[] = {
        {"KivException handed over by the body",
         [](TestThread&) { throw KivException("0:Critical angle is out of range."); },
         "0:Critical angle is out of range."},
        {"other exception leaving the body",
         [](TestThread& t) {
             t.Complete(); // a body completes its run however it is left
             throw std::runtime_error("disk on fire");
         },
         "1:disk on fire"},
        {"memory running out",
         [](TestThread& t) {
             t.Complete();
             throw std::bad_alloc();
         },
         outOfMemoryFailure},
        {"a thread that cannot start",
         [](TestThread& t) {
             t.Complete();
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
         },
         outOfMemoryFailure},
    };
    int callbacks = 0, errors = 0, nonNull = 0;
    onMessage = [&] {
        ++callbacks;
        errors += worker.IsError();
        nonNull += worker.GetMsg() != nullptr;
        worker.Stop();
    };
    worker.Activate();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runOnce   = c.run;
        callbacks = errors = nonNull = 0;
        shown.clear();
        worker.Start();
        RunUntil([&] { return callbacks == 1; });
        loop.RunUntil([] { return false; }, 20ms);
        EXPECT_EQ(shown, std::vector<std::string>{c.shownText});
        EXPECT_EQ(callbacks, 1);
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(nonNull, 0);
    }
    // The worker is still usable after both kinds of failure.
    runOnce   = [](TestThread& t) { t.InvokeMainAndWaitInfinite(true); };
    bool ok   = false;
    onMessage = [&] {
        ok = IsFinalMessage() && !worker.IsError();
        worker.Stop();
    };
    worker.Start();
    RunUntil([&] { return ok; });
}

TEST_F(KivThreadTerminate, WhileIdle)
{
    worker.Activate();
    TerminateWithinLimit();
    EXPECT_TRUE(bodyReturned);
    EXPECT_EQ(runsBegun, 0);
    EXPECT_THROW(worker.Start(), KivException);
}

TEST_F(KivThreadTerminate, WhileBusyPollingTheStopRequest)
{
    runOnce = [](TestThread& t) {
        while (!t.IsStopRequested())
            std::this_thread::yield();
    };
    worker.Activate();
    worker.Start();
    RunUntil([&] { return runsBegun == 1; });
    TerminateWithinLimit();
    EXPECT_TRUE(bodyReturned);
    EXPECT_EQ(runsCompleted, 1);
}

TEST_F(KivThreadTerminate, WhileWaitingForADeliveryNobodyRuns)
{
    std::atomic<bool> sending{false}, returned{false};
    runOnce = [&](TestThread& t) {
        sending = true;
        t.InvokeMainAndWaitInfinite(true);
        returned = true;
    };
    int callbacks = 0;
    onMessage     = [&] { ++callbacks; };
    worker.Activate();
    worker.Start();
    while (!sending)
        std::this_thread::yield();
    std::this_thread::sleep_for(10ms); // let the body reach its wait; the loop is not run
    TerminateWithinLimit();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(bodyReturned);
    // The message is still queued; a terminated worker's callback does not run for it.
    loop.RunPending();
    EXPECT_EQ(callbacks, 0);
}
