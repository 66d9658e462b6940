#pragma once

namespace Kiv::Application {

// s[i] = sin x[i], c[i] = cos x[i] for i < count, four or two at a time through glibc's vector
// math library (within 4 ulp of the scalar functions).
void SinCosArray(const double* x, double* s, double* c, int count);
// y[i] = exp x[i], likewise.
void ExpArray(const double* x, double* y, int count);

} // namespace Kiv::Application
