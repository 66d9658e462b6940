#pragma once

#include <stdexcept>
#include <string>

namespace Kiv::Common {

// The program's own failure: a text of the form "code:text".
class KivException : public std::runtime_error
{
  public:
    explicit KivException(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

} // namespace Kiv::Common
