#include "sim/IntegrationSeries.h"

#include <utility>

namespace Kiv::Application {

IntegrationSeries::IntegrationSeries(Simulation& sim, Worker& thread, FieldPtr sonicSource,
                                     double d2)
    : IntegrationSeries(sim, thread, std::move(sonicSource), d2, MediaOf(sim.Params().Snapshot()))
{}

IntegrationSeries::IntegrationSeries(Simulation& sim, Worker& thread, FieldPtr sonicSource,
                                     double d2, Media media)
    : sim_(sim), thread_(thread), media_(std::move(media)),
      pixelUm_(sim.Params().Get(Input::FullWidth) / sonicSource->Width()),
      attenuate_(sim.Params().Get(Flag::Attenuation)), layers_(media_.size()),
      pool_(GridPool::Make(sonicSource->Width()))
{
    for (const Layer& layer : media_)
        attenuation_.push_back(sim.CalcAttenuationCoefficient(layer.alpha));
    layers_.front().entering = Source{std::move(sonicSource), d2};
}

IntegrationSeries::~IntegrationSeries()
{
    pool_->Close();
}

FieldPtr IntegrationSeries::PropagateIn(std::size_t i, double dz)
{
    LayerState& layer = layers_[i];
    if (dz == 0)
        return layer.entering.field;
    if (!layer.leg)
        layer.leg = std::make_unique<IntegrationLeg>(layer.entering.field, layer.entering.d2,
                                                     pixelUm_, true);
    FieldPtr out = pool_->Take();
    layer.leg->Propagate(media_[i].lambdaUm, attenuation_[i], attenuate_, dz, *out, &thread_);
    return out;
}

bool IntegrationSeries::ExecZ(double z)
{
    const std::size_t layer = LayerAt(media_, z);
    for (std::size_t i = 0;; ++i) {
        const double top = LayerTopUm(media_, i);
        FieldPtr propagated;
        if (i < layer) {
            propagated = layers_[i].arriving;
            if (!propagated) {
                propagated = PropagateIn(i, LayerTopUm(media_, i + 1) - top);
                ++boundaryLegsMade_;
                // A leg cut short by a stop is discarded with its run, never kept.
                if (!thread_.IsStopRequested())
                    layers_[i].arriving = propagated;
            }
        } else {
            propagated = PropagateIn(i, z - top);
        }
        sim_.PublishLeg(thread_, propagated);
        if (thread_.WaitStop())
            return true;
        if (i == layer)
            return sim_.ReportDepth(thread_, propagated);
        if (!layers_[i + 1].entering.field)
            layers_[i + 1].entering = sim_.CrossBoundary(*propagated, media_, i);
    }
}

} // namespace Kiv::Application
