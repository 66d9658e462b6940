#include "sim/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "beam/TraceRows.h"
#include "companion/NumberFormat.h"
#include "sim/Media.h"
#include "sim/RefinedWarnings.h"
#include "sim/Reflectance.h"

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

std::optional<std::string> SpecimenRefusal(const Parameters& p)
{
    if (p.model != Model::Specified || p.specimen.empty())
        return std::nullopt;
    return "The specimen is more than the panel's two fluids: the specified model runs through "
           "medium 1 and medium 2 only; Model ▸ Refined computes a stack of layers and solids.";
}

namespace {

// "layer 3 (gold)", counted from the transducer down.
std::string LayerName(const Parameters& p, std::size_t specimenIndex)
{
    const std::string& material = p.specimen[specimenIndex].material;
    return "layer " + std::to_string(specimenIndex + 2) +
           (material.empty() ? "" : " (" + material + ")");
}

std::string Degrees(double angle)
{
    return Fixed(angle, 3) + "°";
}

std::optional<std::string> CriticalAngleWarning(const Parameters& p, std::size_t solid,
                                                const PlaneWaves::StackAngles& angles)
{
    const double lens = p.Get(Input::HalfAngle);
    if (!angles.longitudinal || !(lens > *angles.longitudinal))
        return std::nullopt;
    const std::string head =
        "The lens's half-angle of " + Kiv::Common::FormatG15(lens) + "° lies beyond the ";
    const std::string of = " of the first solid, " + LayerName(p, solid);
    if (angles.shear && lens > *angles.shear)
        return head + "longitudinal and the shear critical angle, " +
               Degrees(*angles.longitudinal) + " and " + Degrees(*angles.shear) + "," + of +
               ": its rays steeper than " + Degrees(*angles.shear) +
               " send no wave into it and come back whole.";
    return head + "longitudinal critical angle, " + Degrees(*angles.longitudinal) + "," + of +
           ": its rays steeper than that send only a shear wave into it.";
}

std::optional<std::string> ThinLayerWarning(const Parameters& p)
{
    if (p.H() < 2)
        return std::nullopt;
    const double step = TraceRowDepthUm(1, p.H(), p.TotalDepth());
    std::vector<std::string> thin; // "3 (gold, 0.5 µm)"
    for (std::size_t i = 0; i < p.specimen.size(); ++i) {
        const LayerDescription& layer = p.specimen[i];
        if (layer.thicknessUm < step)
            thin.push_back(std::to_string(i + 2) + " (" +
                           (layer.material.empty() ? "" : layer.material + ", ") +
                           Kiv::Common::FormatG15(layer.thicknessUm) + " µm)");
    }
    if (thin.empty())
        return std::nullopt;
    const bool one   = thin.size() == 1;
    std::string text = one ? "Layer " : "Layers ";
    for (std::size_t i = 0; i < thin.size(); ++i)
        text += (i == 0 ? "" : i + 1 == thin.size() ? " and " : ", ") + thin[i];
    return text + (one ? " is" : " are") + " thinner than a trace's depth step of " +
           Fixed(step, 3) + " µm: a trace may show no row of " + (one ? "it" : "them") +
           "; Exec Z reaches any depth.";
}

} // namespace

std::vector<std::string> SpecimenWarnings(const Parameters& p)
{
    std::vector<std::string> warnings;
    if (p.model != Model::Refined || p.specimen.empty())
        return warnings;
    const Media media = MediaOf(p);
    std::size_t solid = 0;
    while (solid < p.specimen.size() && p.specimen[solid].kind != LayerKind::Solid)
        ++solid;
    const PlaneWaves::StackAngles angles = PlaneWaves::AnglesOf(media);
    const bool lens                      = p.Get(Flag::HalfAngle);
    if (lens)
        if (auto warning = CriticalAngleWarning(p, solid, angles))
            warnings.push_back(std::move(*warning));
    if (auto warning = ThinLayerWarning(p))
        warnings.push_back(std::move(*warning));
    if (lens && angles.rayleigh && p.Get(Input::HalfAngle) > *angles.rayleigh)
        warnings.push_back("The Rayleigh angle of the first solid, " + LayerName(p, solid) + ", " +
                           Degrees(*angles.rayleigh) + ", lies inside the lens's half-angle of " +
                           Kiv::Common::FormatG15(p.Get(Input::HalfAngle)) +
                           "°: the leaky Rayleigh wave launched there is what V(z) is made of.");
    return warnings;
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
    const auto refusal = SpecimenRefusal(p);
    for (auto warning : {ResolutionWarning(p), refusal ? refusal : CriticalConeRefusal(p),
                         RimWaveWarning(p), BeamWidthWarning(p)})
        if (warning)
            warnings.push_back(std::move(*warning));
    for (std::string& warning : SpecimenWarnings(p))
        warnings.push_back(std::move(warning));
    return warnings;
}

} // namespace Kiv::Application
