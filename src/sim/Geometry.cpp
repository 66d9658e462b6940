#include "sim/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "companion/NumberFormat.h"
#include "sim/Media.h"
#include "sim/RefinedWarnings.h"

namespace Kiv::Application {

namespace {

int CommonDecimals(Input a, Input b)
{
    return std::max(Spec(a).decimals, Spec(b).decimals);
}

// A positive value in fixed notation with at least `digits` significant digits.
std::string Fixed(double value, int digits)
{
    const int magnitude = value > 0 ? static_cast<int>(std::floor(std::log10(value))) : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::max(0, digits - 1 - magnitude), value);
    return text;
}

} // namespace

double ApertureRadiusPixels(int n, double dUm, double fullWidthUm)
{
    return (static_cast<double>(n / 2) * dUm) / fullWidthUm;
}

std::optional<double> CriticalAngle(double sine)
{
    if (sine > 1 || sine < -1)
        return std::nullopt;
    return std::asin(sine);
}

double CriticalConeWidthUm(double dUm, double z1Um, double criticalAngle)
{
    return dUm + (z1Um * std::tan(criticalAngle)) * 2;
}

ConeCut CriticalConeRadius(int n, double dUm, double z1Um, double fullWidthUm, double lambda1Um,
                           double lambda2Um)
{
    const double half = static_cast<double>(n / 2);
    const auto angle  = CriticalAngle(lambda1Um / lambda2Um);
    if (!angle)
        return {half, false};
    const double d2 = (half * CriticalConeWidthUm(dUm, z1Um, *angle)) / fullWidthUm;
    return {d2, !(d2 >= half)};
}

ConeCut CriticalConeRadius(const Parameters& p)
{
    const Media media = MediaOf(p);
    return CriticalConeRadius(p.N(), p.Get(Input::D), LayerTopUm(media, 1), p.Get(Input::FullWidth),
                              media[0].lambdaUm, media[1].lambdaUm);
}

std::optional<double> LargestFittingZ1Um(const Parameters& p)
{
    const auto angle = CriticalAngle(p.Get(Input::Lambda1) / p.Get(Input::Lambda2));
    if (!angle)
        return std::nullopt;
    const auto fits = [&p](double z1) {
        Parameters q = p;
        q.Set(Input::Z1, z1);
        return CriticalConeRadius(q).fits;
    };
    const InputSpec& z1 = Spec(Input::Z1);
    // The cone fits while D + 2·Z1·tan θc < W; the rounding of that test decides the last step.
    const double estimate =
        std::floor((p.Get(Input::FullWidth) - p.Get(Input::D)) / (2 * std::tan(*angle)));
    double largest =
        std::clamp(std::isfinite(estimate) ? estimate : z1.minimum, z1.minimum, z1.maximum);
    while (largest >= z1.minimum && !fits(largest))
        largest -= 1;
    while (largest >= z1.minimum && largest + 1 <= z1.maximum && fits(largest + 1))
        largest += 1;
    if (largest < z1.minimum)
        return std::nullopt;
    return largest;
}

std::optional<std::string> CriticalConeRefusal(const Parameters& p)
{
    if (p.model != Model::Specified || CriticalConeRadius(p).fits)
        return std::nullopt;
    using Kiv::Common::FormatG15;
    const std::string head    = "The critical angle is out of range: ";
    const std::string refined = "Model ▸ Refined has no cone.";
    const double lambda1      = p.Get(Input::Lambda1);
    const double lambda2      = p.Get(Input::Lambda2);
    if (lambda1 > lambda2)
        return head + "λ1 = " + FormatG15(lambda1) + " µm exceeds λ2 = " + FormatG15(lambda2) +
               " µm, so medium 2 has none and no Z1 fits; " + refined;
    if (lambda1 == lambda2)
        return head + "λ1 = λ2 = " + FormatG15(lambda1) +
               " µm gives 90°, a cone that never closes, so no Z1 fits; " + refined;
    const double angle = *CriticalAngle(lambda1 / lambda2);
    const double z1    = p.Get(Input::Z1);
    const std::string text =
        head +
        "its cone, D + 2·Z1·tan θc = " + Fixed(CriticalConeWidthUm(p.Get(Input::D), z1, angle), 5) +
        " µm wide at the boundary (θc = " + Fixed(angle * 180 / std::numbers::pi, 3) +
        "°), reaches W = " + FormatG15(p.Get(Input::FullWidth)) + " µm";
    if (const auto largest = LargestFittingZ1Um(p))
        return text + "; Z1 ≤ " + FormatG15(*largest) + " µm fits; " + refined;
    return text + " even at Z1 = " + FormatG15(Spec(Input::Z1).minimum) + " µm; " + refined;
}

double TotalDepthUm(double z1Um, double z2Um)
{
    return DecimalSum(z1Um, z2Um, CommonDecimals(Input::Z1, Input::Z2));
}

bool FullWidthExceedsDiameter(double fullWidthUm, double dUm)
{
    return !DecimalLessOrEqual(fullWidthUm, dUm, CommonDecimals(Input::FullWidth, Input::D));
}

bool DepthWithinMedia(double zUm, double totalDepthUm)
{
    return DecimalLessOrEqual(zUm, totalDepthUm, Spec(Input::Z).decimals);
}

bool LowerBelowUpperThreshold(double lower, double upper)
{
    return !DecimalLessOrEqual(upper, lower,
                               CommonDecimals(Input::LowerThreshold, Input::UpperThreshold));
}

std::optional<double> FullWidthKeepingRule(double fullWidthUm, double dUm, double step)
{
    if (FullWidthExceedsDiameter(fullWidthUm, dUm))
        return std::nullopt;
    return DecimalSum(dUm, step, CommonDecimals(Input::FullWidth, Input::D));
}

std::optional<double> DiameterKeepingRule(double fullWidthUm, double dUm, double step)
{
    if (FullWidthExceedsDiameter(fullWidthUm, dUm))
        return std::nullopt;
    return DecimalSum(fullWidthUm, -step, CommonDecimals(Input::FullWidth, Input::D));
}

std::optional<double> LowerThresholdKeepingRule(double lower, double upper, double step)
{
    if (LowerBelowUpperThreshold(lower, upper))
        return std::nullopt;
    return DecimalSum(upper, -step, CommonDecimals(Input::LowerThreshold, Input::UpperThreshold));
}

std::optional<double> UpperThresholdKeepingRule(double lower, double upper, double step)
{
    if (LowerBelowUpperThreshold(lower, upper))
        return std::nullopt;
    return DecimalSum(lower, step, CommonDecimals(Input::LowerThreshold, Input::UpperThreshold));
}

double SteepestAngle(const Parameters& p)
{
    constexpr double degree = std::numbers::pi / 180;
    if (p.Get(Flag::HalfAngle))
        return p.Get(Input::HalfAngle) * degree;
    return std::asin(std::min(1.0, 1.22 * p.Get(Input::Lambda1) / p.Get(Input::D)));
}

double ResolvablePitchUm(const Parameters& p)
{
    return p.Get(Input::Lambda1) / (2 * std::sin(SteepestAngle(p)));
}

std::optional<std::string> ResolutionWarning(const Parameters& p)
{
    const double pitch = p.P();
    const double bound = ResolvablePitchUm(p);
    if (!(pitch > bound))
        return std::nullopt;
    const int n        = p.N();
    const double width = p.Get(Input::FullWidth), diameter = p.Get(Input::D);

    // Enough digits that the two lengths read differently.
    int digits = 3;
    while (digits < 10 && Fixed(pitch, digits) == Fixed(bound, digits))
        ++digits;
    const bool cap     = p.Get(Flag::HalfAngle);
    const double angle = SteepestAngle(p) * 180 / std::numbers::pi;
    std::string text   = "The grid cannot resolve the beam: pitch " + Fixed(pitch, digits) +
                       " µm exceeds λ1/(2·sin " +
                       (cap ? Kiv::Common::FormatG15(angle) : Fixed(angle, 3)) +
                       "°) = " + Fixed(bound, digits) + " µm" +
                       (cap ? "" : ", the angle of the disc's first diffraction null");

    // W is a whole number of µm and must stay above D.
    const double widest = std::floor(n * bound);
    const bool widthDoes =
        widest > diameter && InputAccepts(Input::FullWidth, widest) && widest / n <= bound;
    std::optional<int> finer;
    for (const int candidate : {256, 512, 1024})
        if (candidate > n && width / candidate <= bound) {
            finer = candidate;
            break;
        }
    const std::string atN = " at N = " + std::to_string(n);
    if (widthDoes) {
        text += "; use W ≤ " + Fixed(widest, 1) + " µm" + atN;
        if (finer)
            text += ", or N = " + std::to_string(*finer);
        else if (n < 1024)
            text += " (no N up to 1024 resolves W = " + Kiv::Common::FormatG15(width) + " µm)";
    } else {
        text += "; no W above the diameter of " + Kiv::Common::FormatG15(diameter) +
                " µm resolves it" + atN;
        if (finer)
            text += "; use N = " + std::to_string(*finer);
        else if (n < 1024)
            text += ", nor does N = 1024";
    }
    return text + ".";
}

std::vector<std::string> InputWarnings(const Parameters& p)
{
    std::vector<std::string> warnings;
    for (auto warning :
         {ResolutionWarning(p), CriticalConeRefusal(p), RimWaveWarning(p), BeamWidthWarning(p)})
        if (warning)
            warnings.push_back(std::move(*warning));
    return warnings;
}

} // namespace Kiv::Application
