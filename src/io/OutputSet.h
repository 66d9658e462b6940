#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace Kiv::Application::Io {

// A file that cannot be written; the message is one line naming the path and the system's
// reason ("cannot write /data/p.txt: No space left on device").
class OutputError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Asked while an output waits: true stops the writing.
using StopCheck = std::function<bool()>;

// A set of outputs written all or nothing.
//
// A regular file, a file still to be made, or a symbolic link to either is written to a
// temporary file beside the file itself and renamed over it, so the link stays a link and the
// old file stays whole until the new one is complete; the file keeps its permissions. Any other
// target (character device, pipe, /dev/stdout, /dev/fd/N) is written in place and never
// replaced.
//
// On Commit every temporary file is made, written and synced first; then each takes its
// file's place while the old file is kept under the temporary name; the in-place targets are
// written last, in the order added, and only then are the old files removed. Regular targets
// are replaced all or none: a failure anywhere, a rename refused or an in-place write
// included, puts every old file back and removes every new one. What a device or pipe took
// before a later in-place target failed cannot be taken back; none is written before every
// file is in place. (On a file system that cannot exchange two names, such as some network
// ones, a file is renamed over the old one, which then cannot be put back.)
class OutputSet
{
  public:
    // Whether opening a pipe waits for a program to read it. A window never waits on a file:
    // with Never, a pipe nothing reads is refused at once.
    enum class Waiting { ForReaders, Never };
    explicit OutputSet(Waiting waiting = Waiting::ForReaders) : waiting_(waiting) {}
    // Removes the temporary files of a set not committed.
    ~OutputSet();
    OutputSet(const OutputSet&)            = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Adds the file at path and prepares it at once, so that a bad target is found before any
    // work: a directory, a path naming no file, a place where no temporary file can be made, a
    // target that cannot be opened, or a second output naming the same file are refused with
    // OutputError. Returns the output's index for Commit.
    std::size_t Add(const std::string& path);

    // Adds an open descriptor (standard output) written in place under a name for messages;
    // it is not closed. Refused when it is the same regular file as another output (a named
    // device or pipe may be shared with it: both are written, in the order added).
    std::size_t AddDescriptor(int fd, const std::string& name);

    // Writes contents[i] to output i (one entry per output). Throws OutputError on the first
    // failure after removing every temporary file. Commit works once. A stop asked for before
    // the files are put in place, or while an in-place target does not take its bytes, fails
    // the commit with "Interrupted system call" within 0.1 s. The temporary files are listed
    // for RemoveTemporaryFilesNow while they exist.
    void Commit(const std::vector<std::string>& contents, const StopCheck& stopRequested = {});

  private:
    // Where a regular target's new file stands during Commit.
    enum class Placed { No, OldKept, New, OldLost };
    struct Output
    {
        std::string path;      // as given, for messages
        std::string target;    // the file renamed over (regular targets)
        std::string temporary; // regular targets, until renamed
        int fd        = -1;
        bool ownFd    = true;
        bool regular  = false;
        bool exists   = false; // for the identity check
        dev_t device  = 0;
        ino_t inode   = 0;
        mode_t mode   = 0; // the existing file's permissions, kept
        uid_t owner   = 0;
        gid_t group   = 0;
        bool hasOwner = false;
        Placed placed = Placed::No;
    };

    void CheckDistinct(const Output& added) const;
    void Fill(Output& out, const std::string& bytes);
    void Place(Output& out);
    void PutBack();
    void Discard();

    std::vector<Output> outputs_;
    Waiting waiting_;
    bool committed_ = false;
};

// Writes every byte to fd, a pipe whose reader does not read included, until stopRequested
// says to stop: then false with errno EINTR. False with errno set on a failed write.
bool WriteUnlessStopped(int fd, std::string_view bytes, const StopCheck& stopRequested);

// One file written all or nothing (an OutputSet of one).
void WriteFileAtomically(const std::string& path, const std::string& bytes);

} // namespace Kiv::Application::Io
