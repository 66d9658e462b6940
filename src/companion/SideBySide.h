#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace Kiv::Common {

// A second thread for a kernel's lifetime, to run work side by side with the caller: the one
// helper every kernel and every lane of rows uses, and the one place where work on the second
// thread hands its exception back to the caller. The thread is leased from the process's idle
// helpers and handed back when the kernel ends, so kernels start no threads of their own.
class SideBySide
{
  public:
    SideBySide();
    // Waits for a job still running, then hands the thread back.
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

    // A thread that runs one job at a time; kept idle between leases.
    class Helper;

  private:
    std::unique_ptr<Helper> helper_;
};

} // namespace Kiv::Common
