#include "companion/Algorithm.h"

#include <stdexcept>
#include <utility>

namespace Kiv::Common::Algorithm {

namespace {
// Hoare partition around the middle element; recursion on the smaller side keeps the stack
// logarithmic.
void Sort(double* a, int first, int last)
{
    while (first < last) {
        const double pivot = a[first + (last - first) / 2];
        int i = first, j = last;
        while (i <= j) {
            while (a[i] < pivot)
                ++i;
            while (pivot < a[j])
                --j;
            if (i <= j)
                std::swap(a[i++], a[j--]);
        }
        if (j - first < last - i) {
            Sort(a, first, j);
            first = i;
        } else {
            Sort(a, i, last);
            last = j;
        }
    }
}
} // namespace

void QuickSort(std::span<double> values, int first, int last)
{
    if (last < first)
        return;
    if (first < 0 || static_cast<std::size_t>(last) >= values.size())
        throw std::out_of_range("QuickSort bounds lie outside the array");
    Sort(values.data(), first, last);
}

} // namespace Kiv::Common::Algorithm
