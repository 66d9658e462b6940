#include "cli/OutputFile.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kiv::Application::Cli {

namespace {

std::string Reason()
{
    return std::strerror(errno);
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

PendingFile::PendingFile(std::string path) : path_(std::move(path))
{
    struct stat info
    {
    };
    if (::stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw std::runtime_error(path_ + " is a directory");
    const auto slash       = path_.rfind('/');
    const std::string dir  = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    if (base.empty())
        throw std::runtime_error(path_ + " names no file");
    std::string pattern = (slash == std::string::npos ? "" : dir) + "." + base + ".XXXXXX";
    fd_                 = ::mkstemp(pattern.data());
    if (fd_ < 0)
        throw std::runtime_error("cannot write " + path_ + ": " + Reason());
    temporary_ = pattern;
}

PendingFile::~PendingFile()
{
    Discard();
}

void PendingFile::Discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

void PendingFile::Commit(const std::string& bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const std::string reason = Reason();
            Discard();
            throw std::runtime_error("cannot write " + path_ + ": " + reason);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // mkstemp makes the file private; a finished result gets the usual permissions.
    const bool ok =
        ::fchmod(fd_, 0666 & ~CurrentUmask()) == 0 && ::fsync(fd_) == 0 && ::close(fd_) == 0;
    fd_ = -1;
    if (!ok || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const std::string reason = Reason();
        Discard();
        throw std::runtime_error("cannot write " + path_ + ": " + reason);
    }
    temporary_.clear();
}

std::string NpyBytes(const Kiv::Image::SimpleImage& trace)
{
    std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" +
                         std::to_string(trace.Height()) + ", " + std::to_string(trace.Width()) +
                         "), }";
    // Magic, version and length take 10 bytes; the header ends in a newline and pads the
    // start of the data to a multiple of 64.
    const std::size_t total = (10 + header.size() + 1 + 63) / 64 * 64;
    header.append(total - 10 - header.size() - 1, ' ');
    header += '\n';

    std::string bytes = "\x93NUMPY";
    bytes += '\x01';
    bytes += '\x00';
    bytes += static_cast<char>(header.size() & 0xff);
    bytes += static_cast<char>(header.size() >> 8);
    bytes += header;
    const std::size_t offset = bytes.size();
    bytes.resize(offset + trace.Length() * sizeof(double));
    for (std::size_t k = 0; k < trace.Length(); ++k) {
        auto word = std::bit_cast<std::uint64_t>(trace.Data()[k]);
        for (int b = 0; b < 8; ++b, word >>= 8)
            bytes[offset + 8 * k + b] = static_cast<char>(word & 0xff);
    }
    return bytes;
}

} // namespace Kiv::Application::Cli
