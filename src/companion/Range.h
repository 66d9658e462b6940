#pragma once

namespace Kiv::Common {

// Closed ranges: Contains(v) is true exactly when Lower ≤ v ≤ Upper.
template <class T> struct BasicRange
{
    T Lower{};
    T Upper{};
    BasicRange() = default;
    BasicRange(T lower, T upper) : Lower(lower), Upper(upper) {}
    bool Contains(T v) const { return Lower <= v && v <= Upper; }
    T Difference() const { return Upper - Lower; }
};

using Range  = BasicRange<int>;
using RangeD = BasicRange<double>;

} // namespace Kiv::Common
