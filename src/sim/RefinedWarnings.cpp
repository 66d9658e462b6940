#include "sim/RefinedWarnings.h"

#include <cmath>
#include <numbers>

#include "companion/NumberFormat.h"
#include "sim/Geometry.h"

namespace Kiv::Application {

using Kiv::Common::FormatG15;

namespace {

constexpr double degree = std::numbers::pi / 180;

std::string Whole(double value)
{
    return FormatG15(std::ceil(value));
}

std::string Degrees(double radians)
{
    return FormatG15(std::round(radians / degree * 10) / 10);
}

// Whether medium 2 is the first's own: no boundary at all to a sound wave.
bool SameMedia(const Parameters& p)
{
    const bool sameLoss = !p.Get(Flag::Attenuation) || p.Get(Input::Alpha1) == p.Get(Input::Alpha2);
    return p.specimen.empty() && p.Get(Input::Lambda1) == p.Get(Input::Lambda2) &&
           p.Get(Input::R1) == p.Get(Input::R2) && sameLoss;
}

// Where the sampled Rayleigh kernel carries the field down (the source's own medium, on a pitch
// within half its wavelength), the field at a point of the window is the whole integral over
// the source: waves that leave the window take nothing from it.
bool KernelCarries(const Parameters& p, double z)
{
    if (!(p.P() <= p.Get(Input::Lambda1) / 2))
        return false;
    return z <= p.Get(Input::Z1) || SameMedia(p);
}

// Below a boundary into another fluid the field is carried on from what passed the boundary
// within the window where that field is exact (the kernel carried medium 1, on a pitch within
// λ1/2) or the kernel carries medium 2 (a pitch within λ2/2): waves that leave the window below
// it take nothing from its points, and only the beam at the boundary must lie inside.
bool CarriedFromTheBoundary(const Parameters& p, double z)
{
    const double pitch = p.P();
    return z > p.Get(Input::Z1) && !SameMedia(p) && p.specimen.empty() &&
           (pitch <= p.Get(Input::Lambda1) / 2 || pitch <= p.Get(Input::Lambda2) / 2);
}

} // namespace

std::optional<std::string> BeamWidthWarning(const Parameters& p)
{
    if (p.model != Model::Refined)
        return std::nullopt;
    const double z1       = p.Get(Input::Z1);
    const bool atBoundary = CarriedFromTheBoundary(p, p.Get(Input::Z));
    const double z        = atBoundary ? z1 : p.Get(Input::Z);
    // What the window leaves out at the boundary is lost below it, however exact the field
    // within the window is there.
    if (!atBoundary && KernelCarries(p, z))
        return std::nullopt;
    const bool cap     = p.Get(Flag::HalfAngle);
    const double a     = p.Get(Input::D) / 2;
    const double theta = SteepestAngle(p);
    // The cone's edge as a signed distance from the axis: a cap's rays cross the axis at the
    // centre of curvature, a disc's spread outwards.
    const double spread = cap ? -1.0 : 1.0;
    double edge         = a + spread * std::min(z, z1) * std::tan(theta);
    std::string angles  = Degrees(theta) + "° in medium 1";
    if (z > z1) {
        const double sine2 = std::sin(theta) * p.Get(Input::Lambda2) / p.Get(Input::Lambda1);
        // Beyond the critical angle the steepest waves do not enter medium 2 at all.
        if (sine2 < 1) {
            edge += spread * (z - z1) * std::tan(std::asin(sine2));
            angles += ", " + Degrees(std::asin(sine2)) + "° in medium 2";
        }
    }
    const double half = p.Get(Input::FullWidth) / 2;
    if (!(std::abs(edge) > half))
        return std::nullopt;
    const std::string where = atBoundary
                                  ? "At the boundary to medium 2 (z = " + FormatG15(z) + " µm)"
                                  : "At z = " + FormatG15(z) + " µm";
    return where + " the beam's steepest waves (" + angles + ") lie up to " +
           Whole(std::abs(edge)) +
           " µm from the axis, beyond the window's edge at W/2 = " + FormatG15(half) +
           " µm: the refined model cuts them there, so its field is not exact; W ≥ " +
           Whole(2 * std::abs(edge)) + " µm keeps them.";
}

std::optional<std::string> RimWaveWarning(const Parameters& p)
{
    const double pitch   = p.P();
    const double lambda1 = p.Get(Input::Lambda1);
    if (p.model != Model::Refined || !(pitch > lambda1 / 2))
        return std::nullopt;
    // The rim's waves reach the window's row through the axis from as far as a + W/2, down to
    // the boundary: what the grid misses there is missing below it too.
    const double a     = p.Get(Input::D) / 2;
    const double width = p.Get(Input::FullWidth);
    const double depth = std::min(p.Get(Input::Z), p.Get(Input::Z1));
    const double reach = a + width / 2;
    const double sine  = reach / std::hypot(reach, depth);
    const double held  = lambda1 / (2 * pitch); // sine of the steepest wave along an axis
    if (!(sine > held))
        return std::nullopt;
    const int n              = p.N();
    const std::string source = p.Get(Flag::HalfAngle) ? "cap" : "disc";
    std::string text         = "At z = " + FormatG15(depth) + " µm the " + source +
                       "'s rim waves reach the window at up to " + Degrees(std::asin(sine)) +
                       "° from the axis, steeper than the " + Degrees(std::asin(held)) +
                       "° a pitch of " + FormatG15(pitch) +
                       " µm carries, so the refined model's field is not exact there (from z = " +
                       Whole(reach / std::tan(std::asin(held))) +
                       " µm it is); a pitch within λ1/2 makes it exact";
    // W is a whole number of µm and must stay above D.
    const double widest = std::floor(n * lambda1 / 2);
    if (widest > p.Get(Input::D) && InputAccepts(Input::FullWidth, widest))
        return text + ": use W ≤ " + FormatG15(widest) + " µm at N = " + std::to_string(n) + ".";
    for (const int finer : {512, 1024})
        if (finer > n && width / finer <= lambda1 / 2)
            return text + ": use N = " + std::to_string(finer) + ".";
    return text + ", which no W above the diameter nor N up to 1024 gives.";
}

} // namespace Kiv::Application
