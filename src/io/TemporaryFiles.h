#pragma once

#include <string>

namespace Kiv::Application::Io {

// Temporary files that a signal handler may have to remove before the process ends: their
// names are kept where a function safe to call in a handler can read them.

// Makes a new file from pattern, which ends in XXXXXX as mkstemp's does and receives the name,
// and lists it. Returns the open descriptor (close-on-exec), or -1 with errno set.
int MakeTemporaryFile(std::string& pattern);

// Takes a name off the list once it has been renamed or removed.
void ForgetTemporaryFile(const std::string& name);

// Removes every listed file. Safe in a signal handler: it only reads the list and unlinks.
void RemoveTemporaryFilesNow() noexcept;

} // namespace Kiv::Application::Io
