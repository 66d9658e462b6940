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

// The length of the well-formed UTF-8 sequence that starts at text[at], or 0: no overlong
// forms, no surrogates, nothing beyond U+10FFFF.
std::size_t Utf8Length(std::string_view text, std::size_t at);

// A file name as one line of a message: as it is when it prints as such, else in double quotes
// with C's escapes (\n, \t, \", \\, and \xHH for other control bytes and bytes that are not
// UTF-8), so that a name cannot break a message's line or cut it short.
std::string QuoteName(std::string_view name);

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
