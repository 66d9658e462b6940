#include "run/Simulation.h"

#include "companion/Fft.h"
#include "run/DepthEngine.h"
#include "run/WorkerSink.h"
#include "sim/Boundary.h"
#include "sim/Propagators.h"
#include "sim/SpecifiedLegs.h"

namespace Kiv::Application {

using Kiv::Image::SimpleImageC;

namespace {

// A source built on the worker: none when the build was stopped.
template <class Build> std::optional<Source> SourceOrStop(Build&& build)
{
    std::optional<Source> source;
    if (EndsInStop([&] { source = build(); }))
        return std::nullopt;
    return source;
}

FieldPtr FieldOrStop(const std::optional<Source>& source, bool& stopped)
{
    if (source)
        return source->field;
    stopped = true;
    return nullptr;
}

} // namespace

double Simulation::CalcAttenuationCoefficient(double alpha) const
{
    return params_.Snapshot().AttenuationPerUm(alpha);
}

Source Simulation::MakeFlatSource() const
{
    return Kiv::Application::MakeFlatSource(params_.Snapshot());
}

std::optional<Source> Simulation::MakeCapByLevels(Worker& thread)
{
    WorkerSink sink(thread, results_);
    const RunSpec spec = RunSpec::Of(params_.Snapshot());
    return SourceOrStop([&] { return Kiv::Application::MakeCapByLevels(spec, sink); });
}

std::optional<Source> Simulation::MakeCapByIntegration(Worker& thread)
{
    WorkerSink sink(thread, results_);
    const RunSpec spec = RunSpec::Of(params_.Snapshot());
    return SourceOrStop([&] { return Kiv::Application::MakeCapByIntegration(spec, sink); });
}

FieldPtr Simulation::MakeTransducerSonic(double& d2) const
{
    Source source = MakeFlatSource();
    d2            = source.d2;
    return source.field;
}

FieldPtr Simulation::MakeCurvatureTransducerSonic(Worker& thread, bool& stopped, double& d2)
{
    d2 = params_.Snapshot().D2();
    return FieldOrStop(MakeCapByLevels(thread), stopped);
}

FieldPtr Simulation::MakeCurvatureTransducerSonicByNumericalIntegration(Worker& thread,
                                                                        bool& stopped, double& d2)
{
    d2 = params_.Snapshot().D2();
    return FieldOrStop(MakeCapByIntegration(thread), stopped);
}

// d2 is deliberately unused: the operation shares its arguments with the numerical propagator.
FieldPtr Simulation::Propagate(double lambda, double z, double, const FieldPtr& sonicSource,
                               double alpha, const RunStop* poll) const
{
    return PropagateAngularSpectrum(params_.Snapshot(), lambda, z, sonicSource, alpha, poll);
}

FieldPtr Simulation::PropagateByNumericalIntegration(double lambda, double z, double d2,
                                                     const FieldPtr& sonicSource, double alpha,
                                                     const RunStop* poll) const
{
    return PropagateByIntegration(params_.Snapshot(), lambda, z, d2, sonicSource, alpha, poll);
}

void Simulation::TransmitBorder(SimpleImageC& sonicSource) const
{
    const Media media = MediaOf(params_.Snapshot());
    TransmitBoundary(sonicSource, media[0], media[1]);
}

ConeCut Simulation::CutToCriticalCone(SimpleImageC& sonicSource) const
{
    const Parameters p = params_.Snapshot();
    return Kiv::Application::CutToCriticalCone(sonicSource, p, MediaOf(p), 0);
}

ConeCut Simulation::CutToCriticalCone(SimpleImageC& sonicSource, const Media& media,
                                      std::size_t boundary) const
{
    return Kiv::Application::CutToCriticalCone(sonicSource, params_.Snapshot(), media, boundary);
}

Source Simulation::CrossBoundary(const SimpleImageC& arriving, const Media& media,
                                 std::size_t boundary) const
{
    return Kiv::Application::CrossBoundary(arriving, params_.Snapshot(), media, boundary);
}

bool Simulation::LimitByCriticalAngle(SimpleImageC& sonicSource, double& d2) const
{
    const ConeCut cut = CutToCriticalCone(sonicSource);
    d2                = cut.d2;
    return cut.fits;
}

bool Simulation::ExecZThrough(const Media& media, Propagation propagation, Worker& thread, double z,
                              const FieldPtr& sonicSource, double d2)
{
    RunSpec spec     = RunSpec::Of(params_.Snapshot());
    spec.media       = media;
    spec.propagation = propagation;
    WorkerSink sink(thread, results_);
    return EndsInStop([&] {
        DepthEngine engine(
            spec, sink,
            [&](const LegSettings& settings) {
                return SpecifiedFirstLeg(spec, {sonicSource, d2}, settings);
            },
            Kiv::SignalProcess::FftThreads());
        engine.ExecZ(z);
    });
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
