#include "sim/ModelSource.h"

#include "sim/Boundary.h"
#include "sim/RefinedLegs.h"
#include "sim/SpecifiedLegs.h"

namespace Kiv::Application {

ModelSource::ModelSource(const RunSpec& spec, RunSink& sink) : spec_(spec)
{
    if (spec.GetModel() == Model::Refined)
        spectrum_ = MakeRefinedSource(spec, sink);
    else
        field_ = MakeSpecifiedSource(spec, sink);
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
    return RefinedFirstLeg(spec_, spectrum_, settings);
}

} // namespace Kiv::Application
