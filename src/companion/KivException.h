#pragma once

#include <stdexcept>
#include <string>

namespace Kiv::Common {

// The failure of a run that memory could not hold (an allocation, or a thread's stack); the
// window and the front end say for what size.
inline constexpr const char* outOfMemoryFailure = "1:Memory ran out.";

// The program's own failure: a text of the form "code:text".
class KivException : public std::runtime_error
{
  public:
    explicit KivException(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

} // namespace Kiv::Common
