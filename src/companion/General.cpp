#include "companion/General.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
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

std::size_t Utf8Length(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xbf; // the bounds of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low    = lead == 0xe0 ? 0xa0 : low;
        high   = lead == 0xed ? 0x9f : high;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low    = lead == 0xf0 ? 0x90 : low;
        high   = lead == 0xf4 ? 0x8f : high;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i)
        if (byte(i) < (i == 1 ? low : 0x80u) || byte(i) > (i == 1 ? high : 0xbfu))
            return 0;
    return length;
}

std::string QuoteName(std::string_view name)
{
    std::string quoted = "\"";
    bool plain         = true;
    for (std::size_t i = 0; i < name.size();) {
        const auto ch = static_cast<unsigned char>(name[i]);
        if (const std::size_t length = ch >= 0x20 && ch != 0x7f ? Utf8Length(name, i) : 0) {
            if (ch == '"' || ch == '\\')
                quoted += '\\';
            quoted.append(name, i, length);
            i += length;
            continue;
        }
        plain = false;
        if (ch == '\n' || ch == '\t' || ch == '\r') {
            quoted += '\\';
            quoted += ch == '\n' ? 'n' : ch == '\t' ? 't' : 'r';
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", ch);
            quoted += escaped;
        }
        ++i;
    }
    return plain ? std::string(name) : quoted + '"';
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

namespace {

std::string SizeText(std::size_t bytes)
{
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                   : std::to_string(bytes) + " bytes";
}

// Why a file of this kind is no small file to read, or nothing.
std::string KindError(const struct stat& info, std::size_t maxBytes)
{
    if (S_ISDIR(info.st_mode))
        return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        return "larger than " + SizeText(maxBytes);
    return {};
}

} // namespace

SmallFile ReadSmallFile(const std::string& path, std::size_t maxBytes)
{
    SmallFile file;
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0) {
        file.error = std::strerror(errno);
        return file;
    }
    if (file.error = KindError(info, maxBytes); !file.error.empty())
        return file;
    // Not waiting: what is there now may no longer be the file just looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        file.error = std::strerror(errno);
        return file;
    }
    if (::fstat(fd, &info) != 0)
        file.error = std::strerror(errno);
    else
        file.error = KindError(info, maxBytes);
    char buffer[65536];
    while (file.error.empty()) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            file.error = std::strerror(errno);
        if (got <= 0)
            break;
        if (file.bytes.size() + static_cast<std::size_t>(got) > maxBytes)
            file.error = "larger than " + SizeText(maxBytes); // it grew
        else
            file.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (!file.error.empty())
        file.bytes.clear();
    return file;
}

} // namespace Kiv::Common::General
