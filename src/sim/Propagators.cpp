#include "sim/Propagators.h"

#include <cmath>
#include <memory>

#include "companion/Fft.h"
#include "sim/Constants.h"
#include "sim/DepthKernels.h"
#include "sim/Geometry.h"
#include "sim/Sources.h"

namespace Kiv::Application {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;
using Kiv::SignalProcess::Fft2D;
using Kiv::SignalProcess::Fft2DInPlace;
using Kiv::SignalProcess::IFft2DInPlace;

Source MakeFlatSource(const Parameters& p)
{
    const int n     = p.N();
    auto source     = std::make_shared<SimpleImageC>(n, n);
    const double c  = (n - 1) / 2.0;
    const double d2 = ApertureRadiusPixels(n, p.Get(Input::D), p.Get(Input::FullWidth));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
            if (r <= d2)
                (*source)(y, x) = Complex(initialAmplitude, 0.0);
        }
    return {source, d2};
}

Source MakeSpecifiedSource(const RunDescription& spec, RunSink& sink)
{
    switch (spec.builder) {
    case SourceBuilder::Flat:
        return MakeFlatSource(spec.params);
    case SourceBuilder::CapByIntegration:
        return MakeCapByIntegration(spec, sink);
    case SourceBuilder::CapByLevels:
        break;
    }
    return MakeCapByLevels(spec, sink);
}

FieldPtr PropagateAngularSpectrum(const Parameters& p, double lambda, double z,
                                  const FieldPtr& source, double alpha, const RunStop* poll)
{
    const int n = source->Width();
    if (z == 0)
        return source;
    // A stopped run discards whatever comes back, so an early return hands back any grid of
    // the right size rather than a null the caller might trip over.
    if (poll && !Kiv::SignalProcess::AwaitPlans(n, Kiv::SignalProcess::FftThreads(), true, true,
                                                poll->AsPoll()))
        return source;

    auto spectrum = std::make_shared<SimpleImageC>(Fft2D(*source));
    if (StopSeen(poll))
        return spectrum;

    const double w              = p.Get(Input::FullWidth);
    const SimpleImageC quadrant = DepthKernels::MakeTransferQuadrant(n, lambda, z, w);
    if (StopSeen(poll))
        return spectrum;

    if (p.Get(Flag::Attenuation)) {
        SimpleImageC transfer(n, n);
        DepthKernels::ExpandQuadrant(quadrant, nullptr, transfer);
        IFft2DInPlace(transfer);
        if (StopSeen(poll))
            return spectrum;
        DepthKernels::DampByDistance(transfer, p.AttenuationPerUm(alpha), z, w / n, 1.0);
        Fft2DInPlace(transfer);
        if (StopSeen(poll))
            return spectrum;
        DepthKernels::MultiplyBy(*spectrum, transfer);
    } else {
        DepthKernels::ExpandQuadrant(quadrant, spectrum.get(), *spectrum);
    }
    IFft2DInPlace(*spectrum);
    return spectrum;
}

} // namespace Kiv::Application
