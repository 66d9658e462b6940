#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace Kiv::Testing {

// Watches a FIFO for readers while a test runs. A reader that opens it would wait for a writer
// forever, so the probe plays one, again and again: each reader sees an empty stream at
// once, and the probe remembers that the FIFO was opened. A writer that opens without waiting
// succeeds only while some process has the FIFO open to read, or waits in that open.
class FifoProbe
{
  public:
    explicit FifoProbe(std::string path) : path_(std::move(path)), thread_([this] { Watch(); }) {}
    ~FifoProbe() { Stop(); }
    FifoProbe(const FifoProbe&)            = delete;
    FifoProbe& operator=(const FifoProbe&) = delete;

    // Ends the watch; true when something opened the FIFO to read.
    bool Stop()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        return opened_;
    }

  private:
    void Watch()
    {
        while (!done_) {
            if (const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                opened_ = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string path_;
    std::atomic<bool> done_{false}, opened_{false};
    std::thread thread_;
};

} // namespace Kiv::Testing
