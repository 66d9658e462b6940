#pragma once

#include "companion/Avx2.h"

// A function compiled twice, for AVX2 and for any x86-64, the version chosen when the program
// loads. Under ThreadSanitizer that load-time chooser runs before the sanitizer's runtime is up
// and crashes, so the instrumented test build keeps the portable version only.
#if defined(__SANITIZE_THREAD__)
#define VELMARIS_VECTOR_CLONES
#else
#define VELMARIS_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace Kiv::Application {

using Kiv::Common::HasAvx2;
#if defined(__x86_64__)
using Kiv::Common::TimesPair;
#endif

} // namespace Kiv::Application
