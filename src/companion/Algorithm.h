#pragma once

#include <span>

namespace Kiv::Common::Algorithm {

// Sorts elements first to last, both inclusive, ascending in place; last = first − 1 sorts
// nothing.
void QuickSort(std::span<double> values, int first, int last);

} // namespace Kiv::Common::Algorithm
