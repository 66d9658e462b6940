#include "companion/SideBySide.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Kiv::Common {

class SideBySide::Helper
{
  public:
    Helper() : thread_([this] { Loop(); }) {}
    ~Helper()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Helper(const Helper&)            = delete;
    Helper& operator=(const Helper&) = delete;

    void Start(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex_);
            job_  = std::move(job);
            busy_ = true;
        }
        wake_.notify_all();
    }

    void Wait()
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !busy_; });
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

  private:
    void Loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return busy_ || quit_; });
            if (quit_)
                return;
            auto job = std::move(job_);
            lock.unlock();
            try {
                job();
            } catch (...) {
                lock.lock();
                failure_ = std::current_exception();
                lock.unlock();
            }
            lock.lock();
            busy_ = false;
            wake_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    std::exception_ptr failure_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

namespace {

// The idle helpers. A few suffice: at most two runs overlap (one stopping, one starting), each
// with a lane and a kernel's helper; more than that are ended rather than kept.
class IdleHelpers
{
  public:
    std::unique_ptr<SideBySide::Helper> Lease()
    {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                auto helper = std::move(idle_.back());
                idle_.pop_back();
                return helper;
            }
        }
        return std::make_unique<SideBySide::Helper>();
    }

    // Keeps the helper idle, or ends it (joining its thread outside the lock) when enough are.
    void Return(std::unique_ptr<SideBySide::Helper> helper)
    {
        {
            std::lock_guard lock(mutex_);
            if (idle_.size() < kept) {
                idle_.push_back(std::move(helper));
                return;
            }
        }
        helper.reset();
    }

  private:
    static constexpr std::size_t kept = 4;
    std::mutex mutex_;
    std::vector<std::unique_ptr<SideBySide::Helper>> idle_;
};

// Never destroyed: a helper still finishing a job at exit must find its pool.
IdleHelpers& Idle()
{
    static auto* idle = new IdleHelpers;
    return *idle;
}

} // namespace

SideBySide::SideBySide() : helper_(Idle().Lease()) {}

SideBySide::~SideBySide()
{
    try {
        helper_->Wait();
    } catch (...) {
        // A job's failure nobody waited for ends with the kernel that started it.
    }
    Idle().Return(std::move(helper_));
}

void SideBySide::Start(std::function<void()> job)
{
    helper_->Start(std::move(job));
}

void SideBySide::Wait()
{
    helper_->Wait();
}

} // namespace Kiv::Common
