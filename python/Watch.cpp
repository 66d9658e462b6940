#include "Watch.h"

#include <condition_variable>
#include <exception>
#include <mutex>

#include "companion/SideBySide.h"

namespace Kiv::Application::Python {

namespace py = pybind11;

namespace {

// The end of a run on its thread, for the watcher to wait on.
class RunEnd
{
  public:
    void Set(std::exception_ptr failure)
    {
        {
            std::lock_guard lock(mutex_);
            failure_ = std::move(failure);
            ended_   = true;
        }
        wake_.notify_all();
    }
    bool WaitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, timeout, [this] { return ended_; });
    }
    std::exception_ptr Failure()
    {
        std::lock_guard lock(mutex_);
        return failure_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ended_ = false;
    std::exception_ptr failure_;
};

// With the GIL held: the signal handlers, then the progress if it changed. Throws what they
// raise.
void Look(PythonSink& sink, const py::object& progress)
{
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
    if (progress.is_none())
        return;
    if (const auto p = sink.ProgressSince())
        progress(p->done, p->total, p->text);
}

} // namespace

void RunWatched(PythonSink& sink, const std::function<void()>& run, const py::object& progress)
{
    RunEnd end;
    std::exception_ptr raised;
    {
        py::gil_scoped_release release;
        // A thread kept idle between runs: starting one for each costs a twentieth of an Exec Z
        // at N = 512.
        Kiv::Common::SideBySide worker;
        worker.Start([&] {
            try {
                run();
                end.Set(nullptr);
            } catch (...) {
                end.Set(std::current_exception());
            }
        });
        while (!raised && !end.WaitFor(watchInterval)) {
            py::gil_scoped_acquire gil;
            try {
                Look(sink, progress);
            } catch (...) {
                raised = std::current_exception();
                sink.RequestStop();
            }
        }
        worker.Wait();
    }
    if (raised)
        std::rethrow_exception(raised);
    if (const std::exception_ptr failure = end.Failure())
        std::rethrow_exception(failure);
    // The last state, so that a bar the callback draws ends full.
    Look(sink, progress);
}

} // namespace Kiv::Application::Python
