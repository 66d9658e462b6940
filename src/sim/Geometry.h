#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/Parameters.h"

namespace Kiv::Application {

// The geometric rules of the set-up, each a small function of values, for the core, the window
// and the front end alike. Lengths in µm unless named otherwise.

// Aperture radius d2 in pixels on an N-sample grid of width W: (N/2)·D/W, the product before the
// division, so d2 rounds the same everywhere.
double ApertureRadiusPixels(int n, double dUm, double fullWidthUm);

// The critical angle asin(λ1/λ2) in radians at a boundary from wavelength λ1 to λ2; none when
// λ1/λ2 lies outside [−1, 1]. λ1 = λ2 gives π/2, a cone that never closes.
std::optional<double> CriticalAngle(double sine);

// Width of the critical cone where it meets the boundary: D + 2·Z1·tan θc, the cone drawn from
// the aperture's rim at the critical angle θc through the first medium's thickness Z1.
double CriticalConeWidthUm(double dUm, double z1Um, double criticalAngle);

// The radius the critical-angle cut leaves at the boundary, in pixels, and whether that circle
// fits inside the grid (d2 < N/2). Without a critical angle d2 is N/2 and nothing fits.
struct ConeCut
{
    double d2 = 0;
    bool fits = false;
};
ConeCut CriticalConeRadius(int n, double dUm, double z1Um, double fullWidthUm, double lambda1Um,
                           double lambda2Um);
// The cut at the first boundary of the media the parameters describe.
ConeCut CriticalConeRadius(const Parameters& p);

// The largest whole Z1 (within its input's range) whose cone fits the grid, the other inputs as
// they are; none when no Z1 does (no critical angle, or a cone too wide from the rim on).
std::optional<double> LargestFittingZ1Um(const Parameters& p);

// Under the specified model, when the cone does not fit and every run is refused with
// "0:Critical angle is out of range.", one sentence saying which condition failed and what would
// run: the largest Z1 that fits, or the refined model, which has no cone. None when the cone fits
// or the model is the refined one.
std::optional<std::string> CriticalConeRefusal(const Parameters& p);

// Under the specified model, when the parameters carry a specimen (Parameters::specimen: a
// solid, or more layers than medium 2), one sentence saying that the model runs through the
// panel's two fluids only and that the refined model computes a specimen. None otherwise.
std::optional<std::string> SpecimenRefusal(const Parameters& p);

// Under the refined model with a specimen, the sentences that help read its runs: a lens whose
// half-angle lies beyond a critical angle of the first solid below the coupling fluid (its
// steeper rays send that wave no energy), specimen layers thinner than a trace's depth step
// (Z1 + the thicknesses over H − 1 rows), and a Rayleigh angle inside the lens's half-angle
// (the leaky Rayleigh wave it launches is what V(z) is made of).
std::vector<std::string> SpecimenWarnings(const Parameters& p);

// Z1 + Z2 on the exact decimal values of the two spin boxes: the bottom of medium 2.
double TotalDepthUm(double z1Um, double z2Um);

// Coupling rules of the inputs, on the exact decimal values: W > D, Z ≤ Z1 + Z2, TL < TU.
bool FullWidthExceedsDiameter(double fullWidthUm, double dUm);
bool DepthWithinMedia(double zUm, double totalDepthUm);
bool LowerBelowUpperThreshold(double lower, double upper);

// The value that restores a broken rule when the named input moved, one step away from the
// other input (W up to D + step, D down to W − step, TL down to TU − step, TU up to TL + step),
// or none when the rule holds.
std::optional<double> FullWidthKeepingRule(double fullWidthUm, double dUm, double step);
std::optional<double> DiameterKeepingRule(double fullWidthUm, double dUm, double step);
std::optional<double> LowerThresholdKeepingRule(double lower, double upper, double step);
std::optional<double> UpperThresholdKeepingRule(double lower, double upper, double step);

// The steepest angle (radians) the source sends into medium 1: a cap's half-angle; for a flat
// disc, whose plane wave carries no angle but whose rim diffracts into every angle, the angle of
// its first diffraction null, asin(1.22·λ1/D) (up to 90°), which bounds the main lobe of its far
// field.
double SteepestAngle(const Parameters& p);

// The largest pitch, in µm, that carries that angle: λ1/(2·sin θ), the sampling limit for the
// transverse wavenumber sin θ/λ1. It holds in medium 2 as well: at a plane boundary the
// transverse wavenumber of each plane wave is kept (Snell: sin θ2/λ2 = sin θ1/λ1), so the
// boundary steepens the angle but never the pattern on the grid; components beyond the critical
// angle turn evanescent (or are cut to the cone) at the same transverse wavenumber. Nothing the
// boundary passes needs a finer pitch than the source does, in either model.
double ResolvablePitchUm(const Parameters& p);

// When the pitch W/N exceeds ResolvablePitchUm, one sentence saying so, with the largest whole W
// above D that would do at this N and the smallest N of 256, 512 and 1024 that would do at this
// W (or that none would); none when the pitch is fine. Both models read it.
std::optional<std::string> ResolutionWarning(const Parameters& p);

// Every sentence the inputs call for before a run: the resolution warning, then the
// specimen's refusal or else the cone's, where the refined model cannot be exact at this grid
// (sim/RefinedWarnings.h), then the specimen's warnings.
std::vector<std::string> InputWarnings(const Parameters& p);

} // namespace Kiv::Application
