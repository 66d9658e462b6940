#pragma once

#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "companion/SideBySide.h"

namespace Kiv::Common {

// Lanes of work side by side on a machine whose transforms may use `threads` cores (1 or 2), and
// the threads each lane's own transforms may then use.
inline int LanesFor(int threads)
{
    return threads >= 2 ? 2 : 1;
}
inline int ThreadsPerLane(int threads, int lanes)
{
    return std::max(1, threads / lanes);
}

// Items 0 … count − 1 of a series, made by one or two lanes: lane l makes items l, l + lanes, …
// in order, so that a lane may carry its own state from one item to its next. The caller asks
// for the items in increasing order and makes whatever is due itself while it waits; a second
// lane runs on a thread of its own. Items are made at most `window` ahead of the one asked for.
template <class T> class LanesAhead
{
  public:
    using Make = std::function<T(int lane, int item)>;

    LanesAhead(int count, int lanes, int window, Make make)
        : count_(count), lanes_(lanes), window_(window), make_(std::move(make)), lane_(lanes)
    {
        for (int l = 0; l < lanes_; ++l)
            lane_[l].next = l;
    }
    ~LanesAhead()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        second_.reset(); // waits for the second lane to see quit_
    }
    LanesAhead(const LanesAhead&)            = delete;
    LanesAhead& operator=(const LanesAhead&) = delete;

    // Starts the second lane, when there is one.
    void Start()
    {
        if (lanes_ < 2 || second_)
            return;
        second_.emplace();
        second_->Start([this] { SecondLane(); });
    }

    // Item i, taken when ready or made meanwhile; none once stopRequested() holds. A failure to
    // make an item, on either lane, is rethrown here.
    std::optional<T> Acquire(int item, const std::function<bool()>& stopRequested)
    {
        using namespace std::chrono_literals;
        std::unique_lock lock(mutex_);
        assert(item >= wanted_);
        wanted_ = item;
        changed_.notify_all();
        for (;;) {
            if (failure_)
                std::rethrow_exception(failure_);
            if (auto found = ready_.find(item); found != ready_.end()) {
                T value = std::move(found->second);
                ready_.erase(found);
                changed_.notify_all();
                return value;
            }
            if (stopRequested())
                return std::nullopt;
            if (Lane* lane = TakeWork())
                Work(lock, *lane);
            else
                changed_.wait_for(lock, 10ms);
        }
    }

  private:
    struct Lane
    {
        int index = 0;
        int next  = 0;
        bool busy = false;
    };

    // The caller holds mutex_.
    Lane* TakeWork()
    {
        Lane* next = nullptr;
        for (Lane& lane : lane_)
            if (!lane.busy && lane.next < count_ && lane.next < wanted_ + window_ &&
                (!next || lane.next < next->next))
                next = &lane;
        if (next)
            next->busy = true;
        return next;
    }

    void Work(std::unique_lock<std::mutex>& lock, Lane& lane)
    {
        const int item = lane.next;
        lock.unlock();
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(make_(static_cast<int>(&lane - lane_.data()), item));
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        lane.busy = false;
        lane.next += lanes_;
        if (error)
            failure_ = error;
        else
            ready_.emplace(item, std::move(*value));
        changed_.notify_all();
    }

    // The second lane never looks at a stop request: it makes only items within the window
    // ahead of the caller's, and ends when the series does.
    void SecondLane()
    {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (failure_) {
                changed_.wait(lock, [&] { return quit_; });
                break;
            }
            if (Lane* lane = TakeWork())
                Work(lock, *lane);
            else
                changed_.wait(lock);
        }
    }

    const int count_;
    const int lanes_;
    const int window_;
    const Make make_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Lane> lane_;
    std::map<int, T> ready_;
    int wanted_ = 0;
    bool quit_  = false;
    std::exception_ptr failure_;
    std::optional<SideBySide> second_; // last: it ends before what the second lane uses
};

} // namespace Kiv::Common
