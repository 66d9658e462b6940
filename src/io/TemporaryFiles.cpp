#include "io/TemporaryFiles.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace Kiv::Application::Io {

namespace {

// A run writes a few files at once; one past the slots is still made, just not listed.
struct Slot
{
    std::atomic<bool> taken{false};
    char name[PATH_MAX] = {};
};
Slot slots[16];

Slot* Take()
{
    for (Slot& slot : slots) {
        bool expected = false;
        if (slot.taken.compare_exchange_strong(expected, true))
            return &slot;
    }
    return nullptr;
}

void Release(Slot& slot)
{
    slot.name[0] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.taken = false;
}

} // namespace

int MakeTemporaryFile(std::string& pattern)
{
    Slot* slot = pattern.size() < PATH_MAX ? Take() : nullptr;
    if (!slot)
        return ::mkostemp(pattern.data(), O_CLOEXEC);
    // mkostemp writes the name into the slot before it makes the file, so a handler that runs
    // at any moment finds the name of every file made.
    std::memcpy(slot->name, pattern.c_str(), pattern.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const int fd = ::mkostemp(slot->name, O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        Release(*slot);
        errno = error;
        return -1;
    }
    pattern = slot->name;
    return fd;
}

void ForgetTemporaryFile(const std::string& name)
{
    for (Slot& slot : slots)
        if (slot.taken && name == slot.name) {
            Release(slot);
            return;
        }
}

void RemoveTemporaryFilesNow() noexcept
{
    for (Slot& slot : slots)
        if (slot.taken && slot.name[0] != '\0')
            ::unlink(slot.name);
}

} // namespace Kiv::Application::Io
