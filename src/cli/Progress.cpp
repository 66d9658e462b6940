#include "cli/Progress.h"

#include <algorithm>
#include <cstdio>

namespace Kiv::Application::Cli {

using namespace std::chrono_literals;

namespace {
constexpr auto aMoment   = 500ms; // quicker runs draw nothing
constexpr auto drawEvery = 100ms;
constexpr int lineWidth  = 79;
} // namespace

ProgressBar::ProgressBar(bool enabled)
    : enabled_(enabled), start_(std::chrono::steady_clock::now()), lastDraw_(start_)
{}

void ProgressBar::SetText(const std::string& text)
{
    text_ = text;
    Tick();
}

void ProgressBar::SetMaximum(long long maximum)
{
    maximum_ = maximum;
    Tick();
}

void ProgressBar::SetValue(long long value)
{
    value_ = value;
    Tick();
}

void ProgressBar::Tick()
{
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < aMoment || (drawn_ && now - lastDraw_ < drawEvery))
        return;
    lastDraw_ = now;
    drawn_    = true;
    std::fprintf(stderr, "\r%s\x1b[K", Line(text_, value_, maximum_, lineWidth).c_str());
    std::fflush(stderr);
}

void ProgressBar::Finish()
{
    if (drawn_) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
    }
    drawn_ = false;
}

std::string ProgressBar::Line(const std::string& text, long long value, long long maximum,
                              int width)
{
    const int barWidth = 24;
    std::string bar(barWidth, '-');
    std::string percent = "    ";
    if (maximum > 0) {
        const double fraction = std::clamp(double(value) / double(maximum), 0.0, 1.0);
        std::fill_n(bar.begin(), static_cast<int>(fraction * barWidth), '#');
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%3d%%", static_cast<int>(fraction * 100));
        percent = buffer;
    }
    std::string line = "[" + bar + "] " + percent + " " + text;
    if (static_cast<int>(line.size()) > width)
        line.resize(width);
    return line;
}

} // namespace Kiv::Application::Cli
