#include "io/OutputSet.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "companion/General.h"
#include "io/TemporaryFiles.h"

namespace Kiv::Application::Io {

using Kiv::Common::General::QuoteName;

namespace {

std::string Reason(int error)
{
    return std::strerror(error);
}

[[noreturn]] void Refuse(const std::string& path, int error)
{
    throw OutputError("cannot write " + QuoteName(path) + ": " + Reason(error));
}

// No temporary file could be made beside the target. When the file is there, it could perhaps
// be written in place, but only a new file beside it replaces it safely: say so.
[[noreturn]] void RefuseTemporary(const std::string& path, bool exists, int error)
{
    if (error != EACCES || !exists)
        Refuse(path, error);
    throw OutputError("cannot write " + QuoteName(path) + ": " + Reason(error) +
                      ": the folder must be writable to replace the file safely");
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string DirectoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside the file, for mkstemp.
std::string TemporaryPattern(const std::string& target)
{
    return DirectoryOf(target) + "/." + BaseOf(target) + ".XXXXXX";
}

// The file a chain of ordinary symbolic links ends at, for a path whose end does not exist
// (a new file, or a link to one still to be made).
std::string FollowToMissing(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info
        {
        };
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT)
                return current;
            Refuse(path, errno);
        }
        if (!S_ISLNK(info.st_mode))
            return current;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0)
            Refuse(path, errno);
        link.resize(static_cast<std::size_t>(length));
        current = link.front() == '/' ? link : DirectoryOf(current) + "/" + link;
    }
    Refuse(path, ELOOP);
}

} // namespace

OutputSet::~OutputSet()
{
    Discard();
}

void OutputSet::Discard()
{
    for (Output& out : outputs_) {
        if (out.fd >= 0 && out.ownFd)
            ::close(out.fd);
        out.fd = -1;
        if (!out.temporary.empty()) {
            ::unlink(out.temporary.c_str());
            ForgetTemporaryFile(out.temporary);
        }
        out.temporary.clear();
    }
}

void OutputSet::CheckDistinct(const Output& added) const
{
    for (const Output& other : outputs_) {
        const bool same = added.exists && other.exists
                              ? added.device == other.device && added.inode == other.inode
                              : !added.exists && !other.exists && added.regular && other.regular &&
                                    added.target == other.target;
        // A device or pipe named on the command line may be standard output too.
        const bool shared = !added.ownFd || !other.ownFd;
        if (same && (added.regular || !shared))
            throw OutputError(QuoteName(added.path) + " and " + QuoteName(other.path) +
                              " name the same file");
    }
}

std::size_t OutputSet::Add(const std::string& path)
{
    if (committed_)
        throw std::logic_error("OutputSet::Add after Commit");
    Output out;
    out.path = path;
    if (path.empty())
        throw OutputError("cannot write '': it names no file");
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            throw OutputError(QuoteName(path) + " is a directory");
        out.exists  = true;
        out.device  = info.st_dev;
        out.inode   = info.st_ino;
        out.regular = S_ISREG(info.st_mode);
        if (out.regular) {
            // The real file, so that the link to it stays a link.
            char* real = ::realpath(path.c_str(), nullptr);
            if (!real)
                Refuse(path, errno);
            out.target = real;
            std::free(real);
            out.mode     = info.st_mode & 07777;
            out.owner    = info.st_uid;
            out.group    = info.st_gid;
            out.hasOwner = true;
        }
    } else if (errno == ENOENT) {
        if (BaseOf(path).empty())
            Refuse(path, ENOENT);
        out.regular = true;
        out.target  = FollowToMissing(path);
        out.mode    = 0666 & ~CurrentUmask();
        // Two new files are the same when their directories are.
        if (char* dir = ::realpath(DirectoryOf(out.target).c_str(), nullptr)) {
            out.target = std::string(dir) + "/" + BaseOf(out.target);
            std::free(dir);
        }
    } else {
        Refuse(path, errno);
    }
    CheckDistinct(out);

    if (out.regular) {
        // Whether a temporary file can be made there, found out now; the one used is made when
        // writing, so that a process killed before that leaves none behind.
        std::string probe = TemporaryPattern(out.target);
        const int fd      = ::mkostemp(probe.data(), O_CLOEXEC);
        if (fd < 0)
            RefuseTemporary(path, out.exists, errno);
        ::unlink(probe.c_str());
        ::close(fd);
    } else {
        // Not waiting, the descriptor stays non-blocking: it is this open's own.
        const int wait = waiting_ == Waiting::Never ? O_NONBLOCK : 0;
        out.fd         = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | wait);
        if (out.fd < 0 && errno == ENXIO && S_ISFIFO(info.st_mode))
            throw OutputError("cannot write " + QuoteName(path) + ": nothing reads from the pipe");
        if (out.fd < 0)
            Refuse(path, errno);
    }
    outputs_.push_back(std::move(out));
    return outputs_.size() - 1;
}

std::size_t OutputSet::AddDescriptor(int fd, const std::string& name)
{
    if (committed_)
        throw std::logic_error("OutputSet::AddDescriptor after Commit");
    Output out;
    out.path  = name;
    out.fd    = fd;
    out.ownFd = false;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        Refuse(name, errno);
    out.exists = true;
    out.device = info.st_dev;
    out.inode  = info.st_ino;
    // Written in place whatever it is; only a regular file must not be shared.
    out.regular = S_ISREG(info.st_mode);
    CheckDistinct(out);
    out.regular = false;
    outputs_.push_back(std::move(out));
    return outputs_.size() - 1;
}

// Makes the temporary file, writes it whole and gives it the old file's permissions.
void OutputSet::Fill(Output& out, const std::string& bytes)
{
    std::string name = TemporaryPattern(out.target);
    out.fd           = MakeTemporaryFile(name);
    if (out.fd < 0)
        RefuseTemporary(out.path, out.exists, errno);
    out.temporary = name;
    if (!Kiv::Common::General::WriteAll(out.fd, bytes))
        Refuse(out.path, errno);
    // mkstemp makes the file private; the new file gets the old one's permissions (and owner,
    // where we may), a new one the usual permissions.
    if (out.hasOwner)
        (void)!::fchown(out.fd, out.owner, out.group);
    if (::fchmod(out.fd, out.mode) != 0 || ::fsync(out.fd) != 0)
        Refuse(out.path, errno);
    const int fd = out.fd;
    out.fd       = -1;
    if (::close(fd) != 0)
        Refuse(out.path, errno);
}

// Puts the new file in the target's place. Exchanging the two names keeps the old file, under
// the temporary name, until the whole set is written; readers see the old file or the new one,
// never neither.
void OutputSet::Place(Output& out)
{
    const char* from = out.temporary.c_str();
    const char* to   = out.target.c_str();
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
        // An exchange, unlike a rename, would also put a file in a directory's place.
        struct stat old
        {
        };
        if (::lstat(from, &old) == 0 && S_ISDIR(old.st_mode)) {
            (void)::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
            Refuse(out.path, EISDIR);
        }
        out.placed = Placed::OldKept;
        return;
    }
    const int error = errno;
    // No old file (ENOENT), or a file system that cannot exchange (EINVAL): a plain rename.
    if ((error != ENOENT && error != EINVAL) || ::rename(from, to) != 0)
        Refuse(out.path, error == ENOENT || error == EINVAL ? errno : error);
    out.placed = error == ENOENT ? Placed::New : Placed::OldLost;
    ForgetTemporaryFile(out.temporary);
    out.temporary.clear();
}

// Undoes every Place, the last first: old files back, new ones gone.
void OutputSet::PutBack()
{
    for (auto out = outputs_.rbegin(); out != outputs_.rend(); ++out) {
        if (out->placed == Placed::OldKept)
            (void)::renameat2(AT_FDCWD, out->temporary.c_str(), AT_FDCWD, out->target.c_str(),
                              RENAME_EXCHANGE);
        else if (out->placed == Placed::New)
            (void)::unlink(out->target.c_str());
        out->placed = Placed::No;
    }
}

void OutputSet::Commit(const std::vector<std::string>& contents, const StopCheck& stopRequested)
{
    if (committed_ || contents.size() != outputs_.size())
        throw std::logic_error("OutputSet::Commit needs one content per output, once");
    committed_ = true;
    try {
        for (std::size_t i = 0; i < outputs_.size(); ++i)
            if (outputs_[i].regular)
                Fill(outputs_[i], contents[i]);
        if (stopRequested && stopRequested())
            Refuse(outputs_.front().path, EINTR);
        for (Output& out : outputs_)
            if (out.regular)
                Place(out);
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            Output& out = outputs_[i];
            if (out.regular)
                continue;
            if (!WriteUnlessStopped(out.fd, contents[i], stopRequested))
                Refuse(out.path, errno);
            if (out.ownFd) {
                const int fd = out.fd;
                out.fd       = -1;
                if (::close(fd) != 0)
                    Refuse(out.path, errno);
            }
        }
    } catch (const OutputError&) {
        PutBack();
        Discard();
        throw;
    }
    Discard(); // the old files, kept under the temporary names
}

bool WriteUnlessStopped(int fd, std::string_view bytes, const StopCheck& stopRequested)
{
    while (!bytes.empty()) {
        if (stopRequested && stopRequested()) {
            errno = EINTR;
            return false;
        }
        // A pipe that shows room takes PIPE_BUF bytes without waiting, so no write outlasts
        // the next look at the stop.
        pollfd ready{fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, 100);
        if (polled < 0 && errno != EINTR)
            return false;
        if (polled <= 0)
            continue;
        const ssize_t written =
            ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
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

void WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    OutputSet set;
    set.Add(path);
    set.Commit({bytes});
}

} // namespace Kiv::Application::Io
