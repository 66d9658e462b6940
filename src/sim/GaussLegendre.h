#pragma once

namespace Kiv::Application {

// 8-point Gauss–Legendre on [−1, 1], the positive half (the rule is symmetric): exact to
// degree 15; a panel over which an integrand's phase turns by at most 2π is integrated to a few
// 1e-9, by 3π to about 1e-7.
inline constexpr int gaussHalf                 = 4;
inline constexpr double gaussNode[gaussHalf]   = {0.1834346424956498, 0.5255324099163290,
                                                  0.7966664774136267, 0.9602898564975363};
inline constexpr double gaussWeight[gaussHalf] = {0.3626837833783620, 0.3137066458778873,
                                                  0.2223810344533745, 0.1012285362903763};

} // namespace Kiv::Application
