#include "companion/IntToIntMap.h"

#include <cmath>

namespace Kiv::Common {

int IntToIntMap::ThickFToX(int v) const
{
    const long long span = static_cast<long long>(second_.Upper) - second_.Lower;
    if (span == 0)
        return first_.Lower;
    // Integer arithmetic in 64 bits: floor((v − lower2)·(span1) / span2) + lower1.
    const long long offset = (static_cast<long long>(v) - second_.Lower) *
                             (static_cast<long long>(first_.Upper) - first_.Lower);
    long long q = offset / span;
    if ((offset % span != 0) && ((offset < 0) != (span < 0)))
        --q;
    long long x = first_.Lower + q;
    if (x < first_.Lower)
        x = first_.Lower;
    if (x > first_.Upper)
        x = first_.Upper;
    return static_cast<int>(x);
}

} // namespace Kiv::Common
