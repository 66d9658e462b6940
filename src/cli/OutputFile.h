#pragma once

#include <string>
#include <vector>

#include "companion/SimpleImage.h"

namespace Kiv::Application::Cli {

// An output file that appears whole or not at all: a temporary file in the target's directory
// is made at once (so an unwritable place is found before any work), filled on Commit and
// renamed over the target. Without a successful Commit the temporary file is removed.
class PendingFile
{
  public:
    // Throws std::runtime_error with a one-line reason when the file cannot be written.
    explicit PendingFile(std::string path);
    ~PendingFile();
    PendingFile(const PendingFile&)            = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    void Commit(const std::string& bytes);
    const std::string& Path() const { return path_; }
    const std::string& TemporaryPath() const { return temporary_; }

  private:
    void Discard();

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

// The trace image as a NumPy .npy (format 1.0) array of little-endian float64, height rows ×
// width columns.
std::string NpyBytes(const Kiv::Image::SimpleImage& trace);

} // namespace Kiv::Application::Cli
