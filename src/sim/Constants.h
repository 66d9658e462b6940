#pragma once

namespace Kiv::Application {

// π and 2π as the float64 literals every field computation uses, so all paths round alike.
inline constexpr double pi    = 3.141592653589793;
inline constexpr double twoPi = 6.283185307179586;

// The amplitude the transducer radiates with.
inline constexpr double initialAmplitude = 100.0;

} // namespace Kiv::Application
