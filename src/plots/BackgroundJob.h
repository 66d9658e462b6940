#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include <QObject>

namespace Kiv::Application::Plots {

// One computation at a time on a thread of its own, for a tab that computes on request. The work
// is made from values on the window thread and polls the stop flag; when it ends, `done` runs on
// the window thread, after the thread has ended, so that it may read what the work wrote.
class BackgroundJob : public QObject
{
  public:
    BackgroundJob() = default;
    // Stops the work and waits for it; `done` does not run.
    ~BackgroundJob() override;

    // Starts the work unless one is running; false if one is.
    bool Start(std::function<void(const std::atomic<bool>& stop)> work, std::function<void()> done);
    // Asks the running work to end early; its `done` still runs.
    void Stop() { stop_ = true; }
    bool Running() const { return running_; }

  private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool running_ = false; // read and written on the window thread only
};

} // namespace Kiv::Application::Plots
