#include "companion/General.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>

#include <unistd.h>

namespace Kiv::Common::General {

std::int32_t Round(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::round(x); // half away from zero
    if (r >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (r <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<std::int32_t>(r);
}

RangeD GetMinAndMaxValues(std::span<const double> values)
{
    if (values.empty())
        return RangeD(0, 0);
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return RangeD(*lo, *hi);
}

double StdDeviation(std::span<const double> values, double& mean, double& variance)
{
    mean     = 0;
    variance = 0;
    if (values.empty())
        return 0;
    double sum = 0;
    for (double v : values)
        sum += v;
    mean           = sum / static_cast<double>(values.size());
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    variance = squares / static_cast<double>(values.size());
    return std::sqrt(variance);
}

std::string GetExecutingPath()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path().string();
    return exe.parent_path().string();
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace Kiv::Common::General
