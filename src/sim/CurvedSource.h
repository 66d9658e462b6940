#pragma once

#include <cstdint>
#include <vector>

#include "companion/SimpleImage.h"
#include "sim/Parameters.h"
#include "sim/RunSink.h"

namespace Kiv::Application {

using LevelMap = Kiv::Image::Grid<std::int32_t>;

// The spherical cap of aperture D and half-angle θ sampled on the N×N grid.
struct CapHeights
{
    // Height of the cap surface above the rim plane in µm; −1 beyond the sphere.
    Kiv::Image::SimpleImage table;
    // Room for (N/2)² heights; the first count hold the quadrant's heights h ≥ 0, row-major.
    std::vector<double> collected;
    int count = 0;
};

// Each of these polls stop, when given, once a row (or once a pass) and returns at once when a
// stop was requested, with an unfinished result the caller must discard: an empty table, no
// levels, an empty map. A caller checks its stop request after each of them anyway.

// Height table and quadrant heights of the cap; mirror samples get bit-identical heights.
CapHeights MakeCapHeights(const Parameters& p, const RunStop* stop = nullptr);

// The distinct heights among the first count collected ones, ascending (sorts that part).
std::vector<double> FormHeightLevels(std::vector<double>& collected, int count,
                                     const RunStop* stop = nullptr);

// Level index of every sample, or −1 for a sample off the source (height below 0, or farther
// than d2 pixels from the axis). Every height h ≥ 0 of the table must be among the levels.
LevelMap MakeLevelMap(const Kiv::Image::SimpleImage& heights, const std::vector<double>& levels,
                      double d2, const RunStop* stop = nullptr);

// The quadrant samples of each level (rows and columns below N/2), each standing for its four
// mirror images about the half-integer centre: the samples of level l are start[l] …
// start[l + 1] − 1, at offsets a = N/2 − 1 − x (columns) and b = N/2 − 1 − y (rows).
struct LevelSamples
{
    std::vector<int> start, a, b;
};
LevelSamples QuadrantSamplesByLevel(const LevelMap& map, int levelCount);

// Adds level l's own source (the amplitude at its samples) to field: how the summed routes add
// a level at height 0, which propagates to itself exactly.
void AddLevelSamples(Kiv::Image::SimpleImageC& field, const LevelMap& map, int level);

} // namespace Kiv::Application
