#pragma once

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Kiv::Common {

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

#if defined(__x86_64__)
// Two complex products at once: (a0·b0, a1·b1) for pairs of doubles (re, im) in one register.
__attribute__((target("avx2"))) inline __m256d TimesPair(__m256d a, __m256d b)
{
    const __m256d bRe     = _mm256_movedup_pd(b);
    const __m256d bIm     = _mm256_permute_pd(b, 0xF);
    const __m256d aSwap   = _mm256_permute_pd(a, 0x5);
    const __m256d reParts = _mm256_mul_pd(a, bRe);
    const __m256d imParts = _mm256_mul_pd(aSwap, bIm);
    return _mm256_addsub_pd(reParts, imParts);
}
#endif

} // namespace Kiv::Common
