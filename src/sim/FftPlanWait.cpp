#include "sim/FftPlanWait.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "companion/Fft.h"
#include "companion/SimpleImage.h"

namespace Kiv::Application {

namespace {

using Key = std::tuple<int, int, bool>; // n, threads, forward

struct Ready
{
    std::mutex mutex;
    std::set<Key> keys;
};

Ready& ReadyPlans()
{
    static auto* ready = new Ready; // never destroyed: a planning thread may outlive main()
    return *ready;
}

bool IsReady(const Key& key)
{
    auto& ready = ReadyPlans();
    std::lock_guard lock(ready.mutex);
    return ready.keys.count(key) != 0;
}

struct Planning
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr failure;
};

} // namespace

bool AwaitFftPlans(int n, int threads, bool forward, bool inverse,
                   const Kiv::Common::KivWorkerBase& stopPoll)
{
    const bool needForward = forward && !IsReady({n, threads, true});
    const bool needInverse = inverse && !IsReady({n, threads, false});
    if (!needForward && !needInverse)
        return true;

    auto planning = std::make_shared<Planning>();
    std::thread([=] {
        try {
            // A transform of each direction makes its plan; the plans are cached per process.
            Kiv::Image::SimpleImageC scratch(n, n);
            if (needForward)
                Kiv::SignalProcess::Fft2DInPlace(scratch, threads);
            if (needInverse)
                Kiv::SignalProcess::IFft2DUnscaledInPlace(scratch, threads);
            auto& ready = ReadyPlans();
            std::lock_guard lock(ready.mutex);
            if (needForward)
                ready.keys.insert({n, threads, true});
            if (needInverse)
                ready.keys.insert({n, threads, false});
        } catch (...) {
            std::lock_guard lock(planning->mutex);
            planning->failure = std::current_exception();
        }
        std::lock_guard lock(planning->mutex);
        planning->finished = true;
        planning->done.notify_all();
    }).detach();

    std::unique_lock lock(planning->mutex);
    while (!planning->finished) {
        if (stopPoll.IsStopRequested())
            return false;
        planning->done.wait_for(lock, std::chrono::milliseconds(10));
    }
    if (planning->failure)
        std::rethrow_exception(planning->failure);
    return true;
}

} // namespace Kiv::Application
