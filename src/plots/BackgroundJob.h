#pragma once

#include <functional>
#include <thread>

#include <QObject>

#include "plots/EchoData.h"

namespace Kiv::Application::Plots {

// One computation at a time on a thread of its own, for a tab that computes on request. The work
// is made from values on the window thread, polls the stop and tells its progress; when it ends,
// `done` runs on the window thread, after the thread has ended, so that it may read what the
// work wrote.
class BackgroundJob : public QObject
{
  public:
    BackgroundJob() = default;
    // Stops the work and waits for it; `done` does not run.
    ~BackgroundJob() override;

    // Starts the work unless one is running; false if one is.
    bool Start(std::function<void(JobControl& control)> work, std::function<void()> done);
    // Asks the running work to end early; its `done` still runs.
    void Stop() { control_.stop = true; }
    bool Running() const { return running_; }
    // How far the running work has come, in thousandths; 0 while it cannot say.
    int Permille() const { return control_.permille; }

  private:
    std::thread thread_;
    JobControl control_;
    bool running_ = false; // read and written on the window thread only
};

} // namespace Kiv::Application::Plots
