#pragma once

#include <cstdint>

#include "beam/LayerMarks.h"

class QPainter;

namespace Kiv::Application {

// What the geometry view draws from: its client size and the values of the controls (µm).
struct SonicFieldInputs
{
    static constexpr int apertureHeight = 3;

    int width          = 0; // w
    int height         = 0; // h
    double dUm         = 2400;
    double fullWidthUm = 6000;
    double z1Um        = 3000;
    double z2Um        = 300;
    double zUm         = 2000;
    double lambda1Um   = 15; // taken at the spin boxes' two decimals for the ratio
    double lambda2Um   = 40;
    // The specified model cuts the field to the critical cone at the boundary; the refined
    // one transmits every plane wave by its own angle and has no cone to draw.
    bool criticalCone = true;
    // A specimen's boundaries and names; the view then reaches down to its bottom, not Z1 + Z2.
    LayerMarks layers{};
};

// The view's numbers in pixels. The aperture bar's ax and aw are as computed, before they are
// clipped to the view, so they may lie far outside it when λ1/λ2 is just below 1.
struct SonicFieldLayout
{
    int tw                 = 0; // transducer bar: columns tx … tx + tw − 1, rows 0 … 4
    int tx                 = 0;
    int yb                 = 0;     // boundary row
    int yz                 = 0;     // depth row of Z
    bool fullWidthAperture = false; // no critical angle: the bar spans the view, no cone
    std::int64_t aw        = 0;
    std::int64_t ax        = 0;
};

// Integer layout of the geometry view: the width stands for W centred, row 5 for depth 0 and
// row h − 1 for depth Z1 + Z2.
SonicFieldLayout LayoutSonicField(const SonicFieldInputs& in);

// Draws the whole view onto a w × h device: background, transducer, surface, boundary (a
// specimen's every boundary, each layer labelled), depth line, aperture bar and critical-angle
// cone, in this order; the last two only with criticalCone.
void DrawSonicField(QPainter& painter, const SonicFieldInputs& in);

// Writes each layer's name at the top of its band on a view w × h whose rows stand for depths
// as the geometry view's (ViewRowOfDepth down to the marks' bottom); nothing without marks.
void DrawLayerLabels(QPainter& painter, const LayerMarks& marks, int w, int h);

// Depth in whole µm, within [0, Z1 + Z2], that a click on row y sets: its depth line is drawn
// on that row.
double DepthOfClick(int y, int h, double z1Um, double z2Um);
// The same within [0, totalUm], for a view reaching down to a specimen's bottom.
double DepthOfClickWithin(int y, int h, double totalUm);

} // namespace Kiv::Application
