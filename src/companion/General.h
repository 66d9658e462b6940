#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "companion/Range.h"

namespace Kiv::Common::General {

// Nearest int32; ties (x.5) go away from zero: Round(2.5) = 3, Round(-2.5) = -3.
// Values beyond the int32 range saturate at its ends; NaN gives 0.
std::int32_t Round(double x);

// Smallest value as Lower and largest as Upper; an empty input gives [0, 0].
RangeD GetMinAndMaxValues(std::span<const double> values);

// Population standard deviation (divisor n); mean receives the mean. The second out-value is
// the variance. An empty input gives 0 with mean 0.
double StdDeviation(std::span<const double> values, double& mean, double& variance);

// Directory holding the running executable, without a trailing separator.
std::string GetExecutingPath();

// Writes every byte to the descriptor, resuming after interruptions and short writes. False on
// failure, with errno set (EIO when the descriptor took nothing).
bool WriteAll(int fd, std::string_view bytes);

// The bytes of a regular file of at most maxBytes, or why it cannot be read. Anything but a
// regular file is refused without being opened, and the open never waits, so a pipe or device
// put in a file's place can neither hang the caller nor fill its memory.
struct SmallFile
{
    std::string bytes;
    std::string error; // empty when read: the system's reason, "not a regular file", ...
};
SmallFile ReadSmallFile(const std::string& path, std::size_t maxBytes);

} // namespace Kiv::Common::General
