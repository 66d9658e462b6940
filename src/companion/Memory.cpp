#include "companion/Memory.h"

#include <cstddef> // defines __GLIBC__ when the C library is glibc: without it nothing below is built

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Kiv::Common {

void SetFreedMemory(FreedMemory use)
{
#if defined(__GLIBC__)
    // FFTW's buffered plans take scratch from malloc and give it back on every execution. glibc
    // would map and unmap buffers of that size (or trim them off a thread's heap) each time, and
    // every execution would fault its scratch in afresh: the system time of a run of many small
    // transforms then rivals its user time. So free memory at the top of a heap goes back to
    // the system only beyond 128 MB.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // Kept for reuse: freed blocks below 32 MB, the scratch of every transform included. Handed
    // back: blocks of 1 MB and more (grids, spectra, FFT plans' measuring arrays) go straight
    // to and from the system. Left to itself glibc raises that limit as such blocks are freed,
    // and memory freed by one phase of a run then stays resident: a trace at N = 1024 and
    // H = 4000 peaked at 230 to 270 MB instead of 190 MB, at no gain in speed.
    mallopt(M_MMAP_THRESHOLD, use == FreedMemory::KeepForReuse ? 32 << 20 : 1 << 20);
#else
    (void)use;
#endif
}

void ReturnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace Kiv::Common
