#pragma once

#include <chrono>
#include <string>

namespace Kiv::Application::Cli {

// A one-line progress bar on standard error, driven by the worker messages the window's
// progress bar follows. Silent unless enabled, and drawn only once a run has taken longer than
// a moment; Finish() wipes it.
class ProgressBar
{
  public:
    explicit ProgressBar(bool enabled);

    void SetText(const std::string& text);
    void SetMaximum(long long maximum);
    void SetValue(long long value);
    // Redraws if due; called on every message and periodically while waiting.
    void Tick();
    void Finish();

    // The line as drawn, width characters wide at most.
    static std::string Line(const std::string& text, long long value, long long maximum, int width);

  private:
    bool enabled_;
    bool drawn_ = false;
    std::string text_;
    long long value_   = 0;
    long long maximum_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

} // namespace Kiv::Application::Cli
