/*
 * Runs one piece of work at a time on its own thread. The work's end comes back through a queued
 * call on the window thread, which joins the thread, clears running_ and then calls done.
 */
#include "plots/BackgroundJob.h"

#include <QMetaObject>

namespace Kiv::Application::Plots {

BackgroundJob::~BackgroundJob()
{
    control_.stop = true;
    if (thread_.joinable())
        thread_.join();
}

bool BackgroundJob::Start(std::function<void(JobControl& control)> work, std::function<void()> done)
{
    if (running_)
        return false;
    // Assigning to a std::thread that is still joinable would terminate the program, so any
    // finished thread is joined first.
    if (thread_.joinable())
        thread_.join();
    control_.stop     = false;
    control_.permille = 0;
    running_          = true;
    thread_ = std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
        work(control_);
        // Queued to this object: discarded if it is destroyed first, which joins this thread.
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done)] {
                thread_.join();
                running_ = false;
                done();
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace Kiv::Application::Plots
