#include "sim/RefinedSeries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "companion/Fft.h"

namespace Kiv::Application {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

namespace {

// Share of a field's energy a numerical-integration leg may leave out.
constexpr double energyLeftOut = 1e-8;

// Radius in pixels from the centre of a square grid outside which lies no more than the given
// share of the field's energy, plus a margin of two pixels.
double RadiusHoldingEnergy(const SimpleImageC& field, double share)
{
    const int n    = field.Width();
    const double c = (n - 1) / 2.0;
    std::vector<double> ring(static_cast<std::size_t>(n), 0.0);
    double total = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double e = std::norm(field(y, x));
            const double r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
            ring[std::min<std::size_t>(ring.size() - 1, static_cast<std::size_t>(r))] += e;
            total += e;
        }
    double outside = total;
    std::size_t r  = 0;
    while (r < ring.size() && outside > share * total)
        outside -= ring[r++];
    return static_cast<double>(r) + 2;
}

// The field with every sample farther than radius pixels from the centre set to zero.
SimpleImageC CutToRadius(SimpleImageC field, double radius)
{
    const int n    = field.Width();
    const double c = (n - 1) / 2.0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if ((x - c) * (x - c) + (y - c) * (y - c) > radius * radius)
                field(y, x) = Complex(0, 0);
    return field;
}

} // namespace

std::optional<RefinedSource> MakeRefinedSource(Simulation& sim, Worker& thread)
{
    const Parameters prm = sim.Params().Snapshot();
    const bool bowl      = prm.Get(Flag::HalfAngle);
    if (bowl)
        thread.InvokeMain(StepCount{static_cast<std::uint32_t>(Refined::sourceSteps)});
    Refined::BuildHooks hooks;
    hooks.stopRequested = [&thread] { return thread.IsStopRequested(); };
    hooks.progress      = [&thread](int done, int) {
        if (thread.WaitStop())
            return true;
        thread.InvokeMain(StepDone{done});
        return false;
    };
    auto spectrum = Refined::MakeSourceSpectrum(prm, hooks);
    if (!spectrum)
        return std::nullopt;
    return RefinedSource{std::move(*spectrum)};
}

RefinedDepths::RefinedDepths(Simulation& sim, Worker& thread, SimpleImageC sourceSpectrum,
                             Simulation::Propagation propagation)
    : RefinedDepths(sim, thread, std::move(sourceSpectrum), propagation,
                    MediaOf(sim.Params().Snapshot()))
{}

RefinedDepths::RefinedDepths(Simulation& sim, Worker& thread, SimpleImageC sourceSpectrum,
                             Simulation::Propagation propagation, Media media)
    : sim_(sim), thread_(thread), prm_(sim.Params().Snapshot()), media_(std::move(media)),
      grid_(Refined::GridOf(prm_)), propagation_(propagation),
      threads_(Kiv::SignalProcess::FftThreads()), windows_(grid_, threads_),
      pool_(GridPool::Make(grid_.n)), layers_(media_.size())
{
    layers_[0].entering = std::move(sourceSpectrum);
    layers_[0].made     = true;
}

RefinedDepths::~RefinedDepths()
{
    pool_->Close();
}

double RefinedDepths::Attenuation(std::size_t layer) const
{
    return prm_.Get(Flag::Attenuation) ? sim_.CalcAttenuationCoefficient(media_[layer].alpha) : 0;
}

bool RefinedDepths::AwaitPlans()
{
    if (!plansReady_)
        plansReady_ = Kiv::SignalProcess::AwaitPlans(grid_.n, threads_, false, true,
                                                     [this] { return thread_.IsStopRequested(); });
    return plansReady_;
}

bool RefinedDepths::MakeLayers(std::size_t index)
{
    if (!AwaitPlans())
        return false;
    for (std::size_t i = 0; i < index; ++i) {
        if (layers_[i + 1].made)
            continue;
        const double thickness = media_[i].thicknessUm;
        SimpleImageC arriving;
        if (propagation_ == Simulation::Propagation::AngularSpectrum) {
            arriving = layers_[i].entering;
            Refined::Propagate(arriving, grid_, media_[i].lambdaUm, thickness, Attenuation(i));
            layers_[i].arriving = pool_->Take();
            windows_.Make(arriving, nullptr, nullptr, *layers_[i].arriving);
        } else {
            auto padded = PaddedAt(i, thickness);
            if (!padded)
                return false;
            layers_[i].arriving = std::make_shared<SimpleImageC>(Refined::CropWindow(*padded));
            arriving            = Refined::SpectrumOfPadded(*padded, grid_);
        }
        Refined::TransmitPlaneWaves(arriving, grid_, media_[i], media_[i + 1]);
        layers_[i + 1].entering = std::move(arriving);
        layers_[i + 1].made     = true;
        // The layer above serves no depth below it but through its arriving field.
        if (propagation_ == Simulation::Propagation::NumericalIntegration) {
            layers_[i].leg.reset();
            layers_[i].enteringPadded.reset();
        }
        if (thread_.IsStopRequested())
            return false;
    }
    return true;
}

RefinedDepths::Transfer RefinedDepths::TransferAt(std::size_t i, double dz)
{
    const double lambda  = media_[i].lambdaUm;
    const double a       = Attenuation(i);
    Carry& c             = carry_;
    const bool sameLayer = c.layer == i && c.dz >= 0 && dz > c.dz;
    const double step    = dz - c.dz;
    if (sameLayer && c.step > 0 && c.uses < reseedRows &&
        std::abs(step - c.step) <= 1e-9 * c.step) {
        ++c.uses;
        c.layer = i;
        c.dz    = dz;
        return {c.transfer, &c.stepTransfer};
    } else {
        if (sameLayer && std::abs(step - c.step) > 1e-9 * c.step) {
            c.step         = step;
            c.stepTransfer = Refined::Transfer(grid_, lambda, step, a);
        } else if (!sameLayer) {
            c.step = 0;
        }
        c.transfer = Refined::Transfer(grid_, lambda, dz, a);
        c.uses     = 0;
    }
    c.layer = i;
    c.dz    = dz;
    return {c.transfer, nullptr};
}

FieldPtr RefinedDepths::LegField(std::size_t i, double dz)
{
    if (propagation_ == Simulation::Propagation::AngularSpectrum) {
        const Transfer transfer = TransferAt(i, dz);
        const Refined::BandLimit band(grid_, media_[i].lambdaUm, dz);
        FieldPtr field = pool_->Take();
        if (transfer.step)
            windows_.MakeCarried(layers_[i].entering, transfer.transfer, *transfer.step, &band,
                                 *field);
        else
            windows_.Make(layers_[i].entering, &transfer.transfer, &band, *field);
        return field;
    }
    auto padded = PaddedAt(i, dz);
    if (!padded)
        return nullptr;
    return std::make_shared<SimpleImageC>(Refined::CropWindow(*padded));
}

std::optional<SimpleImageC> RefinedDepths::PaddedAt(std::size_t i, double dz)
{
    LayerState& layer = layers_[i];
    if (!layer.leg) {
        const SimpleImageC padded = Refined::PaddedField(layer.entering, grid_);
        const double radius       = RadiusHoldingEnergy(padded, energyLeftOut);
        layer.enteringPadded      = std::make_shared<SimpleImageC>(CutToRadius(padded, radius));
        layer.leg =
            std::make_unique<IntegrationLeg>(layer.enteringPadded, radius, grid_.PitchUm(), true);
    }
    if (dz == 0)
        return *layer.enteringPadded;
    SimpleImageC out(2 * grid_.n, 2 * grid_.n);
    layer.leg->Propagate(media_[i].lambdaUm, sim_.CalcAttenuationCoefficient(media_[i].alpha),
                         prm_.Get(Flag::Attenuation), dz, out, &thread_);
    if (thread_.IsStopRequested())
        return std::nullopt;
    return out;
}

FieldPtr RefinedDepths::FieldAt(double z)
{
    const std::size_t layer = LayerAt(media_, z);
    if (!MakeLayers(layer))
        return nullptr;
    return LegField(layer, z - LayerTopUm(media_, layer));
}

bool RefinedDepths::ExecZ(double z)
{
    const std::size_t layer = LayerAt(media_, z);
    if (!MakeLayers(layer)) {
        thread_.WaitStop();
        return true;
    }
    for (std::size_t i = 0; i < layer; ++i) {
        sim_.PublishLeg(thread_, layers_[i].arriving);
        if (thread_.WaitStop())
            return true;
    }
    const FieldPtr field = LegField(layer, z - LayerTopUm(media_, layer));
    if (!field) {
        thread_.WaitStop();
        return true;
    }
    sim_.PublishLeg(thread_, field);
    if (thread_.WaitStop())
        return true;
    return sim_.ReportDepth(thread_, field);
}

} // namespace Kiv::Application
