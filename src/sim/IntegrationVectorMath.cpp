#include "sim/IntegrationVectorMath.h"

#include <cmath>

#include "sim/VectorClones.h"

#if defined(__x86_64__)
#include <immintrin.h>

// libmvec's entry points; glibc declares them only under -ffast-math, which we do not use.
extern "C" {
__m128d _ZGVbN2v_sin(__m128d);
__m128d _ZGVbN2v_cos(__m128d);
__m128d _ZGVbN2v_exp(__m128d);
__m256d _ZGVdN4v_sin(__m256d);
__m256d _ZGVdN4v_cos(__m256d);
__m256d _ZGVdN4v_exp(__m256d);
}
#endif

namespace Kiv::Application {

namespace {

#if defined(__x86_64__)
__attribute__((target("avx2"))) int SinCosAvx2(const double* x, double* s, double* c, int count)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d v = _mm256_loadu_pd(x + i);
        _mm256_storeu_pd(s + i, _ZGVdN4v_sin(v));
        _mm256_storeu_pd(c + i, _ZGVdN4v_cos(v));
    }
    return i;
}

__attribute__((target("avx2"))) int ExpAvx2(const double* x, double* y, int count)
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm256_storeu_pd(y + i, _ZGVdN4v_exp(_mm256_loadu_pd(x + i)));
    return i;
}

int SinCosSse2(const double* x, double* s, double* c, int count)
{
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128d v = _mm_loadu_pd(x + i);
        _mm_storeu_pd(s + i, _ZGVbN2v_sin(v));
        _mm_storeu_pd(c + i, _ZGVbN2v_cos(v));
    }
    return i;
}

int ExpSse2(const double* x, double* y, int count)
{
    int i = 0;
    for (; i + 2 <= count; i += 2)
        _mm_storeu_pd(y + i, _ZGVbN2v_exp(_mm_loadu_pd(x + i)));
    return i;
}
#endif

} // namespace

void SinCosArray(const double* x, double* s, double* c, int count)
{
    int i = 0;
#if defined(__x86_64__)
    i = HasAvx2() ? SinCosAvx2(x, s, c, count) : SinCosSse2(x, s, c, count);
#endif
    for (; i < count; ++i) {
        s[i] = std::sin(x[i]);
        c[i] = std::cos(x[i]);
    }
}

void ExpArray(const double* x, double* y, int count)
{
    int i = 0;
#if defined(__x86_64__)
    i = HasAvx2() ? ExpAvx2(x, y, count) : ExpSse2(x, y, count);
#endif
    for (; i < count; ++i)
        y[i] = std::exp(x[i]);
}

} // namespace Kiv::Application
