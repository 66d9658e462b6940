#pragma once

namespace Kiv::Common {

// How the C library deals with memory the program frees: chosen once, first thing in main(),
// by each program for its own kind of work.
enum class FreedMemory {
    // Blocks below 32 MB kept for reuse: the window, and the benchmarks that time its kernels.
    KeepForReuse,
    // Blocks of 1 MB and more handed back to the system at once: the batch front end.
    ReturnLargeBlocks,
};

void SetFreedMemory(FreedMemory use);

// Gives the pages of every freed block back to the system, holes between blocks in use
// included; for a long-lived program after each piece of work, so that what one run freed does
// not stay resident until the next.
void ReturnFreedMemory();

} // namespace Kiv::Common
