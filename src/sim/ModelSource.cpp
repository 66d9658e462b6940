#include "sim/ModelSource.h"

#include "companion/Fft.h"
#include "companion/KivException.h"
#include "sim/Boundary.h"
#include "sim/Geometry.h"
#include "sim/RefinedLegs.h"
#include "sim/SpecifiedLegs.h"

namespace Kiv::Application {

ModelSource::ModelSource(const RunDescription& spec, RunSink& sink) : spec_(spec)
{
    if (const auto refusal = SpecimenRefusal(spec.params))
        throw Kiv::Common::KivException("0:" + *refusal);
    if (spec.GetModel() == Model::Refined)
        spectrum_ = MakeRefinedSource(spec, sink);
    else
        field_ = MakeSpecifiedSource(spec, sink);
    if (spec.HasSpecimen())
        specimen_ = std::make_unique<SpecimenLegs>(spec, Kiv::SignalProcess::FftThreads(), sink);
}

bool ModelSource::CutToCriticalCone()
{
    if (!field_)
        return true;
    const ConeCut cut =
        Kiv::Application::CutToCriticalCone(*field_->field, spec_.params, spec_.media, 0);
    field_->d2 = cut.d2;
    return cut.fits;
}

std::unique_ptr<const LayerLeg> ModelSource::FirstLeg(const LegSettings& settings) const
{
    if (field_)
        return SpecifiedFirstLeg(spec_, *field_, settings);
    if (specimen_)
        return RefinedFirstLeg(spec_, spectrum_, settings, specimen_->Below(settings));
    return RefinedFirstLeg(spec_, spectrum_, settings);
}

std::optional<WaveProfiles> ModelSource::WaveProfilesAt(double zUm) const
{
    if (!specimen_)
        return std::nullopt;
    return specimen_->ProfilesAt(zUm);
}

} // namespace Kiv::Application
