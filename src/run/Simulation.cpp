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

FieldPtr Simulation::MakeTransducerSonic(double& d2) const
{
    Source source = MakeFlatSource(params_.Snapshot());
    d2            = source.d2;
    return source.field;
}

FieldPtr Simulation::MakeCurvatureTransducerSonic(Worker& thread, bool& stopped, double& d2)
{
    const RunDescription spec = RunDescription::Of(params_.Snapshot());
    d2                        = spec.params.D2();
    WorkerSink sink(thread, results_);
    return FieldOrStop(SourceOrStop([&] { return MakeCapByLevels(spec, sink); }), stopped);
}

FieldPtr Simulation::MakeCurvatureTransducerSonicByNumericalIntegration(Worker& thread,
                                                                        bool& stopped, double& d2)
{
    const RunDescription spec = RunDescription::Of(params_.Snapshot());
    d2                        = spec.params.D2();
    WorkerSink sink(thread, results_);
    return FieldOrStop(SourceOrStop([&] { return MakeCapByIntegration(spec, sink); }), stopped);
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

bool Simulation::LimitByCriticalAngle(SimpleImageC& sonicSource, double& d2) const
{
    const Parameters p = params_.Snapshot();
    const ConeCut cut  = CutToCriticalCone(sonicSource, p, MediaOf(p), 0);
    d2                 = cut.d2;
    return cut.fits;
}

bool Simulation::ExecZBy(Propagation propagation, Worker& thread, double z,
                         const FieldPtr& sonicSource, double d2)
{
    RunDescription spec = RunDescription::Of(params_.Snapshot());
    spec.propagation    = propagation;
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
    return ExecZBy(Propagation::AngularSpectrum, thread, z, sonicSource, d2);
}

bool Simulation::ExecZByNumericalIntegration(Worker& thread, double z, const FieldPtr& sonicSource,
                                             double d2)
{
    return ExecZBy(Propagation::NumericalIntegration, thread, z, sonicSource, d2);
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
