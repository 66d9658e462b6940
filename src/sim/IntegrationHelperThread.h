#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace Kiv::Application {

// A second thread for a kernel's lifetime: RunBoth(f) runs f(1) there and f(0) on the caller,
// and returns when both are done (rethrowing the helper's exception, if any). Each call is a
// full barrier, so what f(1) wrote is visible to the caller afterwards.
class IntegrationHelperThread
{
  public:
    IntegrationHelperThread();
    ~IntegrationHelperThread();
    IntegrationHelperThread(const IntegrationHelperThread&)            = delete;
    IntegrationHelperThread& operator=(const IntegrationHelperThread&) = delete;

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

  private:
    void Start(std::function<void()> job);
    void Wait();
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    std::exception_ptr failure_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace Kiv::Application
