#include "sim/Simulation.h"

#include <cmath>
#include <memory>

#include "beam/Metrics.h"
#include "companion/Fft.h"
#include "sim/DepthKernels.h"
#include "sim/Geometry.h"
#include "sim/Media.h"

namespace Kiv::Application {

using Kiv::Common::KivWorkerBase;
using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;
using Kiv::SignalProcess::Fft2D;
using Kiv::SignalProcess::Fft2DInPlace;
using Kiv::SignalProcess::IFft2DInPlace;

namespace {

bool StopSeen(const KivWorkerBase* stopPoll)
{
    return stopPoll && stopPoll->IsStopRequested();
}

} // namespace

double Simulation::CalcAttenuationCoefficient(double alpha) const
{
    const double f = params_.Get(Input::F);
    return ((alpha * f) * f) * 1e-9;
}

FieldPtr Simulation::FieldOrStop(const std::optional<Source>& source, bool& stopped)
{
    if (source)
        return source->field;
    stopped = true;
    return nullptr;
}

FieldPtr Simulation::MakeTransducerSonic(double& d2) const
{
    Source source = MakeFlatSource();
    d2            = source.d2;
    return source.field;
}

Source Simulation::MakeFlatSource() const
{
    const int n     = params_.N();
    auto source     = std::make_shared<SimpleImageC>(n, n);
    const double c  = (n - 1) / 2.0;
    const double d2 = ApertureRadiusPixels(n, params_.Get(Input::D), params_.Get(Input::FullWidth));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
            if (r <= d2)
                (*source)(y, x) = Complex(initialAmplitude, 0.0);
        }
    return {source, d2};
}

// d2 is deliberately unused: the operation shares its arguments with the numerical propagator.
FieldPtr Simulation::Propagate(double lambda, double z, double, const FieldPtr& sonicSource,
                               double alpha, const KivWorkerBase* stopPoll) const
{
    const int n = sonicSource->Width();
    if (z == 0)
        return sonicSource;
    // A stopped run discards whatever comes back, so an early return hands back any grid of
    // the right size rather than a null the caller might trip over.
    if (stopPoll &&
        !Kiv::SignalProcess::AwaitPlans(n, Kiv::SignalProcess::FftThreads(), true, true,
                                        [stopPoll] { return stopPoll->IsStopRequested(); }))
        return sonicSource;

    auto spectrum = std::make_shared<SimpleImageC>(Fft2D(*sonicSource));
    if (StopSeen(stopPoll))
        return spectrum;

    const double w              = params_.Get(Input::FullWidth);
    const SimpleImageC quadrant = DepthKernels::MakeTransferQuadrant(n, lambda, z, w);
    if (StopSeen(stopPoll))
        return spectrum;

    if (params_.Get(Flag::Attenuation)) {
        SimpleImageC transfer(n, n);
        DepthKernels::ExpandQuadrant(quadrant, nullptr, transfer);
        IFft2DInPlace(transfer);
        if (StopSeen(stopPoll))
            return spectrum;
        DepthKernels::DampByDistance(transfer, CalcAttenuationCoefficient(alpha), z, w / n, 1.0);
        Fft2DInPlace(transfer);
        if (StopSeen(stopPoll))
            return spectrum;
        DepthKernels::MultiplyBy(*spectrum, transfer);
    } else {
        DepthKernels::ExpandQuadrant(quadrant, spectrum.get(), *spectrum);
    }
    IFft2DInPlace(*spectrum);
    return spectrum;
}

void Simulation::TransmitBorder(SimpleImageC& sonicSource) const
{
    const Media media = MediaOf(params_.Snapshot());
    TransmitBoundary(sonicSource, media[0], media[1]);
}

void Simulation::TransmitBoundary(SimpleImageC& sonicSource, const Layer& from, const Layer& to)
{
    const double t = TransmissionFactor(from, to);
    Complex* data  = sonicSource.Data();
    for (std::size_t k = 0, length = sonicSource.Length(); k < length; ++k)
        data[k] = data[k] * t;
}

bool Simulation::LimitByCriticalAngle(SimpleImageC& sonicSource, double& d2) const
{
    const ConeCut cut = CutToCriticalCone(sonicSource);
    d2                = cut.d2;
    return cut.fits;
}

ConeCut Simulation::CutToCriticalCone(SimpleImageC& sonicSource) const
{
    return CutToCriticalCone(sonicSource, MediaOf(params_.Snapshot()), 0);
}

ConeCut Simulation::CutToCriticalCone(SimpleImageC& sonicSource, const Media& media,
                                      std::size_t boundary) const
{
    const int n       = sonicSource.Width();
    const ConeCut cut = CriticalConeRadius(
        n, params_.Get(Input::D), LayerTopUm(media, boundary + 1), params_.Get(Input::FullWidth),
        media[boundary].lambdaUm, media[boundary + 1].lambdaUm);
    if (!cut.fits)
        return cut;
    const double d2 = cut.d2;
    const double c  = (n - 1) / 2.0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
            if (r > d2)
                sonicSource(y, x) = Complex(0.0, 0.0);
        }
    return cut;
}

bool Simulation::ExecZ(Worker& thread, double z, const FieldPtr& sonicSource, double d2)
{
    return ExecZThrough(MediaOf(params_.Snapshot()), Propagation::AngularSpectrum, thread, z,
                        sonicSource, d2);
}

bool Simulation::ExecZByNumericalIntegration(Worker& thread, double z, const FieldPtr& sonicSource,
                                             double d2)
{
    return ExecZThrough(MediaOf(params_.Snapshot()), Propagation::NumericalIntegration, thread, z,
                        sonicSource, d2);
}

Source Simulation::CrossBoundary(const SimpleImageC& arriving, const Media& media,
                                 std::size_t boundary) const
{
    auto entering = std::make_shared<SimpleImageC>(arriving);
    if (params_.Get(Flag::Attenuation))
        TransmitBoundary(*entering, media[boundary], media[boundary + 1]);
    const ConeCut cut = CutToCriticalCone(*entering, media, boundary);
    return {entering, cut.d2};
}

bool Simulation::ExecZThrough(const Media& media, Propagation propagation, Worker& thread, double z,
                              const FieldPtr& sonicSource, double d2)
{
    const auto propagate    = propagation == Propagation::AngularSpectrum
                                  ? &Simulation::Propagate
                                  : &Simulation::PropagateByNumericalIntegration;
    const std::size_t layer = LayerAt(media, z);
    Source leg{sonicSource, d2};
    for (std::size_t i = 0;; ++i) {
        const double top          = LayerTopUm(media, i);
        const double bottom       = i < layer ? LayerTopUm(media, i + 1) : z;
        const FieldPtr propagated = (this->*propagate)(media[i].lambdaUm, bottom - top, leg.d2,
                                                       leg.field, media[i].alpha, &thread);
        PublishLeg(thread, propagated);
        if (thread.WaitStop())
            return true;
        if (i == layer)
            return ReportDepth(thread, propagated);
        // The boundary works on a copy: the published field of the leg above may be read by
        // the window as soon as a stop has returned, so it is never changed in place.
        leg = CrossBoundary(*propagated, media, i);
    }
}

void Simulation::PublishLeg(Worker& thread, const FieldPtr& propagated)
{
    if (auto admit = thread.Admit())
        results_.SetPropagatedSonic(propagated);
}

bool Simulation::ReportDepth(Worker& thread, const FieldPtr& propagated)
{
    // Metrics first, so the run's lock is held only for the store of their threshold.
    return ReportDepth(
        thread, propagated,
        MeasureBeam(*propagated, params_.Get(Input::BeamRange), params_.Get(Input::FullWidth)));
}

bool Simulation::ReportDepth(Worker& thread, const FieldPtr& propagated, const BeamMeasure& measure)
{
    {
        auto admit = thread.Admit();
        if (!admit)
            return true;
        results_.powerThreshold.store(measure.threshold);
    }
    thread.InvokeMain(Metrics{measure.info});
    CopyToBeamProfile(thread, *propagated);
    return false;
}

void Simulation::CopyToBeamProfile(Worker& thread, const SimpleImageC& sonicSource)
{
    if (auto admit = thread.Admit())
        results_.CopyToBeamProfile(sonicSource);
}

void Simulation::ProfileToBeam(Worker& thread, int y)
{
    if (auto admit = thread.Admit())
        results_.ProfileToBeam(y);
}

void Simulation::ClearBeam(Worker& thread)
{
    if (auto admit = thread.Admit())
        results_.ClearBeam();
}

} // namespace Kiv::Application
