#include "companion/Memory.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <malloc.h>
#include <unistd.h>

using namespace Kiv::Common;

namespace {

constexpr std::size_t mb = std::size_t{1} << 20;

std::size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Bytes the C library holds as blocks mapped one by one from the system.
std::size_t MappedBytes()
{
    return mallinfo2().hblkhd;
}

// How a block of that size is served under the given setting: true when mapped on its own.
bool MappedOnItsOwn(FreedMemory use, std::size_t bytes)
{
    SetFreedMemory(use);
    const std::size_t before = MappedBytes();
    // Through a volatile pointer: the compiler may drop an allocation nothing reads.
    void* volatile block = std::malloc(bytes);
    const bool mapped    = MappedBytes() >= before + bytes;
    std::free(block);
    return mapped;
}

} // namespace

// Each program's choice has to reach the C library: left to itself, glibc maps a block of a few
// megabytes on its own, so a build that loses the settings shows here. In a process of its own,
// whose heap holds no large free block from earlier tests.
TEST(FreedMemory, EachSettingReachesTheCLibrary)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool kept     = !MappedOnItsOwn(FreedMemory::KeepForReuse, 4 * mb);
            const bool returned = MappedOnItsOwn(FreedMemory::ReturnLargeBlocks, 8 * mb);
            const bool small    = !MappedOnItsOwn(FreedMemory::ReturnLargeBlocks, mb / 2);
            std::exit((kept ? 0 : 1) | (returned ? 0 : 2) | (small ? 0 : 4));
        },
        testing::ExitedWithCode(0), "");
}

// Freed blocks kept for reuse stay resident, in a hole below a block still in use, until the
// program gives them back.
TEST(FreedMemory, FreedPagesGoBackWhenAsked)
{
    SetFreedMemory(FreedMemory::KeepForReuse);
    std::vector<char*> blocks;
    for (int i = 0; i < 64; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(mb)));
        std::memset(blocks.back(), 1, mb);
    }
    void* pin = std::malloc(64);
    for (char* block : blocks)
        std::free(block);
    const std::size_t kept = ResidentBytes();
    ReturnFreedMemory();
    const std::size_t returned = ResidentBytes();
    std::free(pin);
    EXPECT_GT(kept, returned + 32 * mb);
}

#endif
