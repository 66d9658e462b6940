#pragma once

#include "companion/SimpleImage.h"

namespace Kiv::Application::DepthKernels {

// The transfer function of free propagation over z µm depends on the frequency indices only
// through f(k) = f(N − k), so the samples (j, i) with j, i ≤ N/2 determine the whole N × N
// function: T(j, i) = T(N − j, i) = T(j, N − i). A quadrant holds those (N/2 + 1)² samples.

// Quadrant of e^{i·2π·z·sqrt(q)}, q = (1/λ² − fx²) − fy² in (cycles/µm)², and 0 where q ≤ 0;
// the frequency step is 1/widthUm.
Kiv::Image::SimpleImageC MakeTransferQuadrant(int n, double lambdaUm, double zUm, double widthUm);
// The same into a grid of any content, reused when it has the quadrant's size.
void MakeTransferQuadrant(Kiv::Image::SimpleImageC& quadrant, int n, double lambdaUm, double zUm,
                          double widthUm);

// quadrant ← quadrant·step, sample by sample: the transfer function carried on by the distance
// that step was made for.
void AdvanceQuadrant(Kiv::Image::SimpleImageC& quadrant, const Kiv::Image::SimpleImageC& step);

// out = spectrum·T, or T itself when spectrum is null, with T the N × N function of the
// quadrant; out may be the spectrum itself.
void ExpandQuadrant(const Kiv::Image::SimpleImageC& quadrant,
                    const Kiv::Image::SimpleImageC* spectrum, Kiv::Image::SimpleImageC& out);

// Space coordinate in pixels of index k for the attenuation: k + s with s = N/2 − c, folded
// about c from N/2 − 1 on, so the last index sits at −0.5.
double FoldedCoordinate(int k, int n);

// g ← g·(scale·e^{−a·dist}), dist = sqrt((x² + y²) + z²) in µm, with x and y the folded space
// coordinates of the sample's column and row times the pixel pitch; a in 1/µm.
void DampByDistance(Kiv::Image::SimpleImageC& g, double a, double zUm, double pitchUm,
                    double scale);

// g ← g·h, sample by sample.
void MultiplyBy(Kiv::Image::SimpleImageC& g, const Kiv::Image::SimpleImageC& h);

} // namespace Kiv::Application::DepthKernels
