#pragma once

namespace Kiv::Common {

// One visitor made of several lambdas, for std::visit over a variant.
template <class... F> struct Overloaded : F...
{
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace Kiv::Common
