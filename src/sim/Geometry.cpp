#include "sim/Geometry.h"

#include <algorithm>
#include <cmath>

#include "sim/Media.h"

namespace Kiv::Application {

namespace {

int CommonDecimals(Input a, Input b)
{
    return std::max(Spec(a).decimals, Spec(b).decimals);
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

std::optional<std::string> ResolutionWarning(const Parameters&)
{
    return std::nullopt; // measured in a later change
}

} // namespace Kiv::Application
