#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace Kiv::Common {

// A second thread for a kernel's lifetime, to run work side by side with the caller. The one
// place where work on the second thread hands its exception back to the caller.
class SideBySide
{
  public:
    SideBySide();
    // Waits for a job still running, then ends the thread.
    ~SideBySide();
    SideBySide(const SideBySide&)            = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    // Runs f(1) on the second thread and f(0) on the caller, and returns when both are done,
    // rethrowing an exception of either (the caller's first). Each call is a full barrier, so
    // what f(1) wrote is visible to the caller afterwards.
    template <class F> void RunBoth(F&& f)
    {
        Start([&f] { f(1); });
        std::exception_ptr mine;
        try {
            f(0);
        } catch (...) {
            mine = std::current_exception();
        }
        Wait();
        if (mine)
            std::rethrow_exception(mine);
    }

    // Runs job on the second thread and returns at once; one job at a time.
    void Start(std::function<void()> job);
    // Returns when the started job is done, rethrowing its exception; at once when none runs.
    void Wait();

  private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    std::exception_ptr failure_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace Kiv::Common
