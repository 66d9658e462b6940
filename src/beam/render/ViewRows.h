#pragma once

namespace Kiv::Application {

// Rows 0 to 4 of the geometry and beam views stand for the transducer; row 5 is the surface of
// medium 1, depth 0.
inline constexpr int transducerHeight = 5;

// Row of depth z on a view h high: depth 0 on the row below the transducer bar, totalDepthUm on
// row h − 1; rounded to the nearest row, not clamped.
int ViewRowOfDepth(double zUm, int h, double totalDepthUm);

} // namespace Kiv::Application
