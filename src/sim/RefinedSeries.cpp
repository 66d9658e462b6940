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
    rowsAhead_.reset(); // ends the second lane, which uses the members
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

RefinedDepths::Transfer RefinedDepths::TransferAt(Carry& c, std::size_t i, double dz)
{
    const double lambda  = media_[i].lambdaUm;
    const double a       = Attenuation(i);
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
        Refined::MultiplyInto(c.transfer, layers_[i].entering);
        c.uses = 0;
    }
    c.layer = i;
    c.dz    = dz;
    return {c.transfer, nullptr};
}

FieldPtr RefinedDepths::SpectralField(Refined::WindowMaker& windows, Carry& carry, std::size_t i,
                                      double dz)
{
    const Transfer transfer = TransferAt(carry, i, dz);
    const Refined::BandLimit band(grid_, media_[i].lambdaUm, dz);
    FieldPtr field = pool_->Take();
    if (transfer.step)
        windows.MakeCarried(transfer.transfer, *transfer.step, &band, *field);
    else
        windows.Make(transfer.transfer, nullptr, &band, *field);
    return field;
}

FieldPtr RefinedDepths::LegField(std::size_t i, double dz)
{
    if (propagation_ == Simulation::Propagation::AngularSpectrum)
        return SpectralField(windows_, carry_, i, dz);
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
    return Report(layer, LegField(layer, z - LayerTopUm(media_, layer)));
}

bool RefinedDepths::Report(std::size_t layer, const FieldPtr& field)
{
    for (std::size_t i = 0; i < layer; ++i) {
        sim_.PublishLeg(thread_, layers_[i].arriving);
        if (thread_.WaitStop())
            return true;
    }
    if (!field) {
        thread_.WaitStop();
        return true;
    }
    sim_.PublishLeg(thread_, field);
    if (thread_.WaitStop())
        return true;
    return sim_.ReportDepth(thread_, field);
}

void RefinedDepths::StartRows(int count, double step)
{
    rowStep_  = step;
    rowCount_ = count;
    rowsAhead_.reset();
    lanes_.clear();
    if (propagation_ != Simulation::Propagation::AngularSpectrum || threads_ < 2 || count < 2)
        return;
    lanes_.resize(2);
    for (Lane& lane : lanes_)
        lane.windows = std::make_unique<Refined::WindowMaker>(grid_, 1);
    rowsAhead_.emplace(count, 2, 3, [this, step](int lane, int row) {
        const double z        = static_cast<double>(row) * step;
        const std::size_t leg = LayerAt(media_, z);
        Lane& own             = lanes_[static_cast<std::size_t>(lane)];
        return SpectralField(*own.windows, own.carry, leg, z - LayerTopUm(media_, leg));
    });
}

bool RefinedDepths::ExecRow(int row)
{
    const double z = static_cast<double>(row) * rowStep_;
    if (!rowsAhead_)
        return ExecZ(z);
    const std::size_t layer = LayerAt(media_, z);
    // The lanes read the layers' spectra: every layer a row reaches is made before they start,
    // and the lanes' plans (of one thread each) are awaited here, where a stop is watched.
    if (row == 0) {
        const double deepest = static_cast<double>(rowCount_ - 1) * rowStep_;
        if (!MakeLayers(std::max(layer, LayerAt(media_, deepest))) ||
            !Kiv::SignalProcess::AwaitPlans(grid_.n, 1, false, true,
                                            [this] { return thread_.IsStopRequested(); })) {
            thread_.WaitStop();
            return true;
        }
        rowsAhead_->Start();
    }
    std::optional<FieldPtr> field =
        rowsAhead_->Acquire(row, [this] { return thread_.IsStopRequested(); });
    return Report(layer, field ? *field : nullptr);
}

} // namespace Kiv::Application
