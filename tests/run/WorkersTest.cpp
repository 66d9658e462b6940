#include "run/Workers.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "companion/Fft.h"
#include "oracle/LiteralPropagate.h"
#include "sim/SimTestSupport.h"

namespace Kiv::Application {
namespace {

using namespace std::chrono_literals;
using Kiv::Common::KivThreadPriority;

// A target thread that takes each message in lockstep: the worker's post returns only once the
// callback has run, so a Stop() made inside a callback lands before the worker's next step and
// every run plays out the same way.
class LockstepDispatcher final : public Kiv::Common::KivDispatcher
{
  public:
    void Post(std::function<void()> fn) override
    {
        std::unique_lock lock(mutex_);
        const std::uint64_t ticket = ++posted_;
        queue_.push_back(std::move(fn));
        changed_.notify_all();
        changed_.wait(lock, [&] { return executed_ >= ticket; });
    }
    void ShowFailure(const std::string& message) override { failures.push_back(message); }

    bool RunUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mutex_);
                if (!changed_.wait_until(lock, deadline, [&] { return !queue_.empty(); }))
                    return false;
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            fn();
            std::lock_guard lock(mutex_);
            ++executed_;
            changed_.notify_all();
        }
        return true;
    }
    bool Idle()
    {
        std::lock_guard lock(mutex_);
        return queue_.empty();
    }

    std::vector<std::string> failures; // target thread only

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    std::uint64_t posted_   = 0;
    std::uint64_t executed_ = 0;
};

enum class Body { ExecZ, TraceZ };

// One worker over small live parameters (N = 32, H = 20), a callback that records every
// message and stops the worker on completion or failure, as the window's button handler does,
// and an optional script run on each message.
struct Harness
{
    explicit Harness(Body body, int n = 32) : results(n, 20), workers(params, results)
    {
        params.SetN(n);
        thread = std::make_unique<WorkerThread>(
            "worker",
            [this, body] {
                body == Body::ExecZ ? workers.ExecZHandler(*thread)
                                    : workers.TraceZHandler(*thread);
            },
            KivThreadPriority::Normal, 5, [this] { Callback(); }, dispatcher);
        thread->Activate();
    }
    ~Harness() { thread->TerminateThread(); }

    void Callback()
    {
        const WorkerMessage* message = thread->GetMsg();
        if (!message) {
            if (thread->IsError()) {
                ended = true;
                thread->Stop();
            }
            return;
        }
        received.push_back(*message);
        if (std::holds_alternative<Finished>(*message)) {
            ended = true;
            thread->Stop();
        }
        if (script)
            script(*message);
    }

    // The next run is stopped as soon as row `row` is reported done.
    void StopAfterRow(int row)
    {
        script = [this, row](const WorkerMessage& m) {
            if (const auto* rows = std::get_if<RowDone>(&m); rows && rows->rows == row) {
                thread->Stop();
                ended = true;
            }
        };
    }

    // Starts a run and takes its messages until it completes or fails.
    void RunToEnd()
    {
        ended = false;
        thread->Start();
        ASSERT_TRUE(dispatcher.RunUntil([&] { return ended; }));
    }

    LiveParameters params;
    BeamState results;
    Workers workers;
    LockstepDispatcher dispatcher;
    std::vector<WorkerMessage> received;
    std::function<void(const WorkerMessage&)> script;
    bool ended = false;
    std::unique_ptr<WorkerThread> thread; // last: it ends before what its body uses
};

template <class T> int Count(const std::vector<WorkerMessage>& messages)
{
    int count = 0;
    for (const auto& m : messages)
        count += std::holds_alternative<T>(m);
    return count;
}

double RowMax(const Kiv::Image::SimpleImage& trace, int y)
{
    double peak = 0;
    for (int x = 0; x < trace.Width(); ++x)
        peak = std::max(peak, trace(y, x));
    return peak;
}

TEST(Workers, ExecZSendsTextMetricsAndCompletion)
{
    Harness h(Body::ExecZ);
    h.results.CopyToBeamProfile(Kiv::Image::SimpleImageC(32, 32));
    h.results.ProfileToBeam(5); // a stale row, which the run must clear
    h.RunToEnd();
    ASSERT_EQ(h.received.size(), 3u);
    EXPECT_EQ(std::get<Status>(h.received[0]).text, "Propagating through the medium...");
    EXPECT_TRUE(std::holds_alternative<Metrics>(h.received[1]));
    EXPECT_TRUE(std::holds_alternative<Finished>(h.received[2]));
    EXPECT_TRUE(h.results.BeamCopy() == Kiv::Image::SimpleImage(32, 20));
    EXPECT_NE(h.results.PropagatedSonic(), nullptr);
    const auto profile = h.results.ProfileCopy();
    EXPECT_GT(*std::max_element(profile.begin(), profile.end()), 0);
    EXPECT_TRUE(h.dispatcher.failures.empty());
}

// H rows from 0 to Z1 + Z2: the row count first, then per row its depth, its metrics and the
// rows done; every row of the trace is written, row 0 with the source's own 100.
TEST(Workers, TraceZFillsEveryRowInOrder)
{
    Harness h(Body::TraceZ);
    h.RunToEnd();
    ASSERT_EQ(h.received.size(), 2u + 3 * 20 + 1);
    EXPECT_EQ(std::get<Status>(h.received[0]).text, "Propagating through the medium...");
    EXPECT_EQ(std::get<RowCount>(h.received[1]).rows, 20);
    for (int r = 0; r < 20; ++r) {
        SCOPED_TRACE(r);
        const double z = std::get<RowDepth>(h.received[2 + 3 * r]).zUm;
        EXPECT_NEAR(z, r * 3300.0 / 19, 1e-9);
        EXPECT_TRUE(std::holds_alternative<Metrics>(h.received[3 + 3 * r]));
        EXPECT_EQ(std::get<RowDone>(h.received[4 + 3 * r]).rows, r + 1);
    }
    EXPECT_EQ(std::get<RowDepth>(h.received[2]).zUm, 0.0);
    EXPECT_TRUE(std::holds_alternative<Finished>(h.received.back()));
    const auto trace = h.results.BeamCopy();
    EXPECT_EQ(RowMax(trace, 0), 100.0);
    for (int y = 1; y < 20; ++y)
        EXPECT_GT(RowMax(trace, y), 1.0) << y;
}

// Stopped after row 3 is reported: rows 0 to 2 stay, the rest stays clear, nothing more is
// sent, and the worker is ready for a fresh run, which completes.
TEST(Workers, TraceZStoppedMidwayKeepsTheRowsDone)
{
    Harness h(Body::TraceZ);
    h.StopAfterRow(3);
    h.RunToEnd();
    std::this_thread::sleep_for(50ms); // room for any stray delivery
    EXPECT_TRUE(h.dispatcher.Idle());
    EXPECT_EQ(std::get<RowDone>(h.received.back()).rows, 3);
    EXPECT_EQ(Count<Finished>(h.received), 0);
    const auto trace = h.results.BeamCopy();
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(RowMax(trace, y) > 0, y < 3) << y;

    h.script = nullptr;
    h.received.clear();
    h.RunToEnd();
    EXPECT_TRUE(std::holds_alternative<Finished>(h.received.back()));
    EXPECT_GT(RowMax(h.results.BeamCopy(), 19), 0);
}

// Exec Z stopped on its first message propagates nothing into the shared results.
TEST(Workers, ExecZStoppedBeforePropagationLeavesNoField)
{
    Harness h(Body::ExecZ);
    h.script = [&](const WorkerMessage&) {
        h.thread->Stop();
        h.ended = true;
    };
    h.RunToEnd();
    h.thread->TerminateThread(); // waits for the body to finish its run
    EXPECT_EQ(h.received.size(), 1u);
    EXPECT_EQ(h.results.PropagatedSonic(), nullptr);
    EXPECT_EQ(h.results.ProfileCopy(), std::vector<double>(32, 0.0));
}

// λ1 above λ2 has no critical angle: both runs fail after their text, before any row.
TEST(Workers, CriticalAngleOutOfRangeFailsTheRun)
{
    for (const Body body : {Body::ExecZ, Body::TraceZ}) {
        SCOPED_TRACE(body == Body::ExecZ ? "Exec Z" : "Trace Z");
        Harness h(body);
        h.params.Set(Input::Lambda1, 50);
        h.RunToEnd();
        ASSERT_EQ(h.dispatcher.failures.size(), 1u);
        EXPECT_EQ(h.dispatcher.failures[0], "0:Critical angle is out of range.");
        ASSERT_EQ(h.received.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<Status>(h.received[0]));
        EXPECT_TRUE(h.results.BeamCopy() == Kiv::Image::SimpleImage(32, 20));
    }
}

// The cone follows from the inputs: a cap with attenuation at N = 1024, whose height levels
// alone take minutes, is refused before its first level, with the text and the failure of a
// refusal after the source.
TEST(Workers, UnfitConeIsRefusedBeforeTheSourceIsMade)
{
    for (const Body body : {Body::ExecZ, Body::TraceZ}) {
        SCOPED_TRACE(body == Body::ExecZ ? "Exec Z" : "Trace Z");
        Harness h(body, 1024);
        h.params.Set(Flag::HalfAngle, true);
        h.params.Set(Flag::Attenuation, true);
        h.params.Set(Input::Lambda1, 50);
        h.params.Set(Input::Lambda2, 50);
        h.RunToEnd();
        ASSERT_EQ(h.dispatcher.failures.size(), 1u);
        EXPECT_EQ(h.dispatcher.failures[0], "0:Critical angle is out of range.");
        ASSERT_EQ(h.received.size(), 1u);
        EXPECT_EQ(std::get<Status>(h.received[0]).text, "Propagating through the medium...");
    }
}

// Two lanes, with attenuation and rows on both sides of Z1: the trace holds, row by row, the
// profiles of the literal depth operation (1e-10: rounding of phases and carried-on transfer
// functions), and a fresh run after a stop in the middle does so again.
TEST(Workers, TraceZOnTwoLanesGivesTheLiteralRows)
{
    Kiv::SignalProcess::SetFftThreads(2);
    Harness h(Body::TraceZ);
    h.params.Set(Flag::Attenuation, true);
    h.params.Set(Input::Z2, 800);
    h.StopAfterRow(7);
    h.RunToEnd();
    h.script = nullptr;
    h.RunToEnd();
    ASSERT_TRUE(std::holds_alternative<Finished>(h.received.back()));
    const auto trace = h.results.BeamCopy();

    LiveParameters params(h.params.Snapshot());
    BeamState results(32, 20);
    Simulation sim(params, results);
    Testing::ScriptedWorker worker;
    double d2         = 0;
    const auto source = sim.MakeTransducerSonic(d2);
    ASSERT_TRUE(sim.LimitByCriticalAngle(*source, d2));
    for (int r = 0; r < 20; ++r) {
        SCOPED_TRACE(r);
        ASSERT_FALSE(Oracle::LiteralExecZ(sim, worker, r * (3800.0 / 19), source, d2));
        const auto profile = results.ProfileCopy();
        for (int x = 0; x < 32; ++x)
            ASSERT_NEAR(trace(r, x), profile[x], 1e-10 * profile[16]) << x;
    }
    Kiv::SignalProcess::SetFftThreads(0);
}

// Under the refined model there is no critical cone: λ1 above λ2 runs. A bowl reports its
// source's steps first; then both bodies send what they send under the specified model, in the
// same order, and fill every row.
TEST(Workers, RefinedRunsSendTheSameMessagesWithoutACriticalAngle)
{
    for (const Body body : {Body::ExecZ, Body::TraceZ}) {
        SCOPED_TRACE(body == Body::ExecZ ? "Exec Z" : "Trace Z");
        Harness h(body);
        h.params.SetModel(Model::Refined);
        h.params.Set(Input::Lambda1, 50);
        h.params.Set(Flag::HalfAngle, true);
        h.RunToEnd();
        EXPECT_TRUE(h.dispatcher.failures.empty());
        ASSERT_GT(h.received.size(), 66u);
        EXPECT_EQ(std::get<StepCount>(h.received[0]).steps, 64u);
        for (int i = 1; i <= 64; ++i)
            EXPECT_EQ(std::get<StepDone>(h.received[i]).steps, i);
        EXPECT_EQ(std::get<Status>(h.received[65]).text, "Propagating through the medium...");
        if (body == Body::ExecZ) {
            ASSERT_EQ(h.received.size(), 68u);
            EXPECT_TRUE(std::holds_alternative<Metrics>(h.received[66]));
        } else {
            ASSERT_EQ(h.received.size(), 67u + 3 * 20 + 1);
            EXPECT_EQ(std::get<RowCount>(h.received[66]).rows, 20);
            for (int r = 0; r < 20; ++r) {
                SCOPED_TRACE(r);
                EXPECT_NEAR(std::get<RowDepth>(h.received[67 + 3 * r]).zUm, r * 3300.0 / 19, 1e-9);
                EXPECT_TRUE(std::holds_alternative<Metrics>(h.received[68 + 3 * r]));
                EXPECT_EQ(std::get<RowDone>(h.received[69 + 3 * r]).rows, r + 1);
                EXPECT_GT(RowMax(h.results.BeamCopy(), r), 1.0);
            }
        }
        EXPECT_TRUE(std::holds_alternative<Finished>(h.received.back()));
    }
}

// A refined run stops in its source's steps as in its rows: stopped at step 2 nothing more is
// sent; stopped after row 3 the rows done stay and the rest stays clear.
TEST(Workers, RefinedRunsStopInTheSourceAndInTheRows)
{
    Harness h(Body::TraceZ);
    h.params.SetModel(Model::Refined);
    h.params.Set(Flag::HalfAngle, true);
    h.script = [&](const WorkerMessage& m) {
        if (const auto* steps = std::get_if<StepDone>(&m); steps && steps->steps == 2) {
            h.thread->Stop();
            h.ended = true;
        }
    };
    h.RunToEnd();
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(h.dispatcher.Idle());
    EXPECT_EQ(std::get<StepDone>(h.received.back()).steps, 2);

    h.params.Set(Flag::HalfAngle, false);
    h.received.clear();
    h.StopAfterRow(3);
    h.RunToEnd();
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(h.dispatcher.Idle());
    EXPECT_EQ(std::get<RowDone>(h.received.back()).rows, 3);
    const auto trace = h.results.BeamCopy();
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(RowMax(trace, y) > 0, y < 3) << y;
}

// A refined trace on two lanes, with attenuation and rows on both sides of Z1, holds the rows
// of the same trace on one lane (1e-10: each lane carries its transfer function over two rows
// instead of one), also in a fresh run after a stop in the middle.
TEST(Workers, RefinedTraceZOnTwoLanesGivesTheRowsOfOne)
{
    const auto trace = [](int threads, bool stopFirst) {
        Kiv::SignalProcess::SetFftThreads(threads);
        Harness h(Body::TraceZ);
        h.params.SetModel(Model::Refined);
        h.params.Set(Flag::Attenuation, true);
        h.params.Set(Input::Z2, 800);
        if (stopFirst) {
            h.StopAfterRow(7);
            h.RunToEnd();
            h.script = nullptr;
        }
        h.RunToEnd();
        EXPECT_TRUE(std::holds_alternative<Finished>(h.received.back()));
        Kiv::SignalProcess::SetFftThreads(0);
        return h.results.BeamCopy();
    };
    const auto one = trace(1, false);
    const auto two = trace(2, true);
    for (int r = 0; r < 20; ++r) {
        SCOPED_TRACE(r);
        ASSERT_GT(RowMax(one, r), 1.0);
        for (int x = 0; x < 32; ++x)
            ASSERT_NEAR(two(r, x), one(r, x), 1e-10 * RowMax(one, r)) << x;
    }
}

} // namespace
} // namespace Kiv::Application
