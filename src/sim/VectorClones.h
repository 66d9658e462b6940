#pragma once

// A function compiled twice, for AVX2 and for any x86-64, the version chosen when the program
// loads. Under ThreadSanitizer that load-time chooser runs before the sanitizer's runtime is up
// and crashes, so the instrumented test build keeps the portable version only.
#if defined(__SANITIZE_THREAD__)
#define VELMARIS_VECTOR_CLONES
#else
#define VELMARIS_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace Kiv::Application {

// The run-time choice, for kernels written with AVX2 intrinsics: asked once per process.
inline bool HasAvx2()
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

} // namespace Kiv::Application
