#include "sim/RefinedLegs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "beam/QuotedMetrics.h"
#include "companion/Fft.h"
#include "sim/GridPool.h"
#include "sim/MirrorQuarter.h"
#include "sim/NumericalIntegration.h"
#include "sim/RefinedKernel.h"
#include "sim/RefinedModel.h"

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

// What every leg of one run shares.
struct RunShared
{
    RunShared(const RunDescription& spec, const LegSettings& settings, BelowFirstLayer below)
        : spec(spec), settings(settings), grid(Refined::GridOf(spec.params)),
          pool(GridPool::Make(grid.n)), below(std::move(below))
    {}
    ~RunShared() { pool->Close(); }

    // Attenuation per µm in layer i; 0 with attenuation off.
    double Attenuation(std::size_t i) const
    {
        return spec.Attenuates() ? spec.params.AttenuationPerUm(spec.media[i].alpha) : 0;
    }
    // Whether the boundary below layer i is none at all to a sound wave.
    bool SameMediumBelow(std::size_t i) const
    {
        const Layer& a = spec.media[i];
        const Layer& b = spec.media[i + 1];
        return !a.IsSolid() && !b.IsSolid() && a.lambdaUm == b.lambdaUm &&
               a.impedance == b.impedance && Attenuation(i) == Attenuation(i + 1);
    }
    // Every shown field of the model is mirror-symmetric, bit for bit (both halves of the window
    // are read from one quarter of the padded field): measured on one quarter.
    BeamMeasure Measure(const SimpleImageC& field) const
    {
        return MirrorQuarter::Measure(field, spec.params.Get(Input::BeamRange), spec.WidthUm());
    }

    const RunDescription spec;
    const LegSettings settings;
    const Refined::PaddedGrid grid;
    const std::shared_ptr<GridPool> pool;
    // What lies below the first layer when it is not the panel's second fluid; empty: it is.
    const BelowFirstLayer below;
};

// Where the Rayleigh kernel carries the field: what it carries (the source's velocity, or the
// pressure that passed the boundary above into the window), its spectrum weighed for the
// window, and the depth of a leg's top below that plane, through layers of one medium.
struct KernelPath
{
    Refined::KernelOf of = Refined::KernelOf::Velocity;
    std::shared_ptr<const SimpleImageC> weighedSource;
    double topUm = 0;
};

// The spectrum of the field that passes a fluid–fluid boundary from the window's field arriving
// there: the arriving field and nothing outside the window, each plane wave by its own
// coefficient, and what comes through within the window. What the coefficients spread beyond
// the window (the waves near the critical angle) is left out, as the window cuts every field.
SimpleImageC TransmittedThroughWindow(const SimpleImageC& arrivingWindow,
                                      const Refined::PaddedGrid& grid, const Layer& from,
                                      const Layer& to)
{
    SimpleImageC spectrum = Refined::SpectrumOfWindow(arrivingWindow, grid);
    Refined::TransmitPlaneWaves(spectrum, grid, from, to);
    return Refined::SpectrumOfWindow(Refined::CropWindow(Refined::PaddedField(spectrum, grid)),
                                     grid);
}

// The leg of one layer by the angular spectrum.
class SpectralLeg final : public LayerLeg
{
  public:
    SpectralLeg(std::shared_ptr<const RunShared> run, std::size_t index, SimpleImageC entering,
                std::vector<Refined::BandLimit::Leg> above = {},
                std::optional<KernelPath> kernel           = std::nullopt)
        : run_(std::move(run)), index_(index), lambda_(run_->spec.media[index].lambdaUm),
          entering_(std::move(entering)), weighed_(entering_), above_(std::move(above)),
          kernel_(std::move(kernel))
    {
        Refined::WeighForWindow(weighed_, run_->grid);
        if (index_ == 0 && Refined::KernelResolves(run_->grid, lambda_)) {
            auto velocity = std::make_shared<SimpleImageC>(Refined::VelocitySpectrum(
                entering_, run_->grid, lambda_, run_->Attenuation(index_)));
            Refined::WeighForWindow(*velocity, run_->grid);
            kernel_ = KernelPath{Refined::KernelOf::Velocity, std::move(velocity), 0};
        }
        if (run_->settings.strideUm > 0)
            step_ = Refined::Transfer(run_->grid, lambda_, run_->settings.strideUm,
                                      run_->Attenuation(index_));
    }

    int MaxLanes() const override { return 2; }
    std::unique_ptr<LaneState> MakeLane() const override
    {
        return std::make_unique<Lane>(run_->grid, run_->settings.fftThreads, kernel_.has_value());
    }
    bool Prepare(const RunStop& stop) const override
    {
        const int threads = run_->settings.fftThreads;
        return Kiv::SignalProcess::AwaitPlans(run_->grid.n, threads, false, true, stop.AsPoll()) &&
               (!kernel_ ||
                Kiv::SignalProcess::AwaitEvenPlans(2 * run_->grid.n, threads, stop.AsPoll()));
    }

    DepthField FieldAt(double dz, LaneState& state, TransferKind transfer,
                       const RunStop&) const override
    {
        auto& lane = static_cast<Lane&>(state);
        const Refined::BandLimit band(run_->grid, above_, lambda_, dz);
        FieldPtr field = run_->pool->Take();
        if (ByKernelAt(dz)) {
            ByKernel(dz, lane, *field);
        } else if (transfer == TransferKind::Carried) {
            lane.windows.MakeWeighedCarried(lane.transfer, step_, &band, *field);
        } else {
            lane.transfer = Refined::Transfer(run_->grid, lambda_, dz, run_->Attenuation(index_));
            Refined::MultiplyInto(lane.transfer, weighed_);
            lane.windows.MakeWeighed(lane.transfer, &band, *field);
        }
        // The height on the axis is known exactly from the spectrum, where the grid has no
        // sample: the quoted metrics take it rather than extrapolating to it.
        DepthField made{field, run_->Measure(*field)};
        const QuotedMetrics quoted =
            MeasureQuoted(*field, run_->spec.params.Get(Input::BeamRange), run_->spec.WidthUm(),
                          std::abs(lane.windows.LastAxis()));
        made.measure.info.PeakMaximum(quoted.peakMaximum);
        made.measure.info.BeamWidth(quoted.beamWidthUm);
        return made;
    }

    std::optional<Crossing> Cross(const RunStop&) const override
    {
        const std::vector<Layer>& media = run_->spec.media;
        const double thickness          = media[index_].thicknessUm;
        // Every component goes on: the band limit of the path so far cuts the shown field here,
        // and that of the whole path each depth below.
        SimpleImageC arriving = entering_;
        Refined::MultiplyInto(
            arriving, Refined::Transfer(run_->grid, lambda_, thickness, run_->Attenuation(index_)));
        const Refined::BandLimit band(run_->grid, above_, lambda_, thickness);
        Crossing crossing;
        crossing.arriving = run_->pool->Take();
        if (ByKernelAt(thickness)) {
            Lane lane(run_->grid, run_->settings.fftThreads, true);
            ByKernel(thickness, lane, *crossing.arriving);
        } else {
            Refined::WindowMaker(run_->grid, run_->settings.fftThreads)
                .Make(arriving, nullptr, &band, *crossing.arriving);
        }
        if (index_ == 0 && run_->below) {
            crossing.below = run_->below(std::move(arriving), band.legs);
            return crossing;
        }
        const Layer& next = media[index_ + 1];
        // Below a boundary that is none, the kernel carries on from where it began.
        if (kernel_ && run_->SameMediumBelow(index_)) {
            Refined::TransmitPlaneWaves(arriving, run_->grid, media[index_], next);
            KernelPath kernel{kernel_->of, kernel_->weighedSource, kernel_->topUm + thickness};
            crossing.below = std::make_unique<SpectralLeg>(run_, index_ + 1, std::move(arriving),
                                                           band.legs, std::move(kernel));
            return crossing;
        }
        // Below a boundary into another fluid the pressure that passed it within the window is
        // the new leg's source wherever that field is exact (the kernel carried it down) or the
        // kernel carries it on: no neighbouring period's waves come back into the window,
        // however steeply the boundary bends them. On a pitch within half medium 2's wavelength
        // the kernel carries it, otherwise the transfer function with a band limit of its own.
        const bool kernelBelow = Refined::KernelResolves(run_->grid, next.lambdaUm);
        if (!run_->SameMediumBelow(index_) && !next.IsSolid() && (kernel_ || kernelBelow)) {
            SimpleImageC passed =
                TransmittedThroughWindow(*crossing.arriving, run_->grid, media[index_], next);
            std::optional<KernelPath> kernel;
            if (kernelBelow) {
                auto weighed = std::make_shared<SimpleImageC>(passed);
                Refined::WeighForWindow(*weighed, run_->grid);
                kernel = KernelPath{Refined::KernelOf::Pressure, std::move(weighed), 0};
            }
            crossing.below = std::make_unique<SpectralLeg>(run_, index_ + 1, std::move(passed),
                                                           std::vector<Refined::BandLimit::Leg>{},
                                                           std::move(kernel));
            return crossing;
        }
        Refined::TransmitPlaneWaves(arriving, run_->grid, media[index_], next);
        crossing.below = std::make_unique<SpectralLeg>(run_, index_ + 1, std::move(arriving),
                                                       band.legs, std::nullopt);
        return crossing;
    }

  private:
    struct Lane final : LaneState
    {
        Lane(const Refined::PaddedGrid& grid, int threads, bool byKernel) : windows(grid, threads)
        {
            if (byKernel)
                kernel.emplace(grid, threads);
        }
        Refined::WindowMaker windows;
        std::optional<Refined::KernelTransfer> kernel;
        // The weighed entering spectrum times the transfer function at the lane's last depth.
        SimpleImageC transfer;
    };

    // Within two pitches of the source the sampled kernel, as sharp as 1/R, no longer sums to
    // its integral (its neighbouring samples weigh in by about e^(−2π·z/pitch)); the transfer
    // function is exact there, where its band limit has not begun to cut.
    bool ByKernelAt(double dz) const
    {
        return kernel_ && kernel_->topUm + dz >= 2 * run_->grid.PitchUm();
    }

    // The shown field dz below the source by the sampled Rayleigh kernel: every depth afresh,
    // as the kernel's spectrum is no power of one step's.
    void ByKernel(double dz, Lane& lane, SimpleImageC& field) const
    {
        lane.kernel->Make(kernel_->of, kernel_->topUm + dz, lambda_, run_->Attenuation(index_),
                          lane.transfer);
        Refined::MultiplyInto(lane.transfer, *kernel_->weighedSource);
        lane.windows.MakeWeighed(lane.transfer, nullptr, field);
    }

    const std::shared_ptr<const RunShared> run_;
    const std::size_t index_;
    const double lambda_;
    const SimpleImageC entering_; // spectrum at the layer's top
    SimpleImageC weighed_;        // the same, weighed for the window's transform
    const std::vector<Refined::BandLimit::Leg> above_; // the legs down to the layer's top
    SimpleImageC step_;                                // transfer function over one stride
    // Where the Rayleigh kernel carries the field down to this layer and through it.
    std::optional<KernelPath> kernel_;
};

// The leg of one layer by numerical integration of the padded field. One lane: the integration
// set-up is the leg's own, made on its first depth.
class IntegrationLayerLeg final : public LayerLeg
{
  public:
    IntegrationLayerLeg(std::shared_ptr<const RunShared> run, std::size_t index,
                        SimpleImageC entering)
        : run_(std::move(run)), index_(index), entering_(std::move(entering))
    {}

    int MaxLanes() const override { return 1; }
    std::unique_ptr<LaneState> MakeLane() const override { return std::make_unique<LaneState>(); }
    bool Prepare(const RunStop&) const override { return true; }

    DepthField FieldAt(double dz, LaneState&, TransferKind, const RunStop& poll) const override
    {
        const auto padded = PaddedAt(dz, poll);
        if (!padded)
            return {run_->pool->Take(), {}};
        auto field = std::make_shared<SimpleImageC>(Refined::CropWindow(*padded));
        return {field, run_->Measure(*field)};
    }

    std::optional<Crossing> Cross(const RunStop& poll) const override
    {
        const std::vector<Layer>& media = run_->spec.media;
        const auto padded               = PaddedAt(media[index_].thicknessUm, poll);
        if (!padded)
            return std::nullopt;
        Crossing crossing;
        crossing.arriving        = std::make_shared<SimpleImageC>(Refined::CropWindow(*padded));
        SimpleImageC transmitted = Refined::SpectrumOfPadded(*padded, run_->grid);
        if (index_ == 0 && run_->below) {
            crossing.below = run_->below(std::move(transmitted), {});
            return crossing;
        }
        Refined::TransmitPlaneWaves(transmitted, run_->grid, media[index_], media[index_ + 1]);
        crossing.below =
            std::make_unique<IntegrationLayerLeg>(run_, index_ + 1, std::move(transmitted));
        return crossing;
    }

  private:
    // The padded field dz below the layer's top; none when a stop was requested on the way.
    std::optional<SimpleImageC> PaddedAt(double dz, const RunStop& poll) const
    {
        const Refined::PaddedGrid& grid = run_->grid;
        if (!leg_) {
            const SimpleImageC padded = Refined::PaddedField(entering_, grid);
            const double radius       = RadiusHoldingEnergy(padded, energyLeftOut);
            enteringPadded_           = std::make_shared<SimpleImageC>(CutToRadius(padded, radius));
            leg_ = std::make_unique<IntegrationLeg>(enteringPadded_, radius, grid.PitchUm(), true);
        }
        if (dz == 0)
            return *enteringPadded_;
        const RunDescription& spec = run_->spec;
        const Layer& layer         = spec.media[index_];
        SimpleImageC out(2 * grid.n, 2 * grid.n);
        leg_->Propagate(layer.lambdaUm, spec.params.AttenuationPerUm(layer.alpha),
                        spec.Attenuates(), dz, out, &poll);
        if (poll.Requested())
            return std::nullopt;
        return out;
    }

    const std::shared_ptr<const RunShared> run_;
    const std::size_t index_;
    const SimpleImageC entering_; // spectrum at the layer's top
    mutable std::unique_ptr<IntegrationLeg> leg_;
    mutable FieldPtr enteringPadded_;
};

} // namespace

SimpleImageC MakeRefinedSource(const RunDescription& spec, RunSink& sink)
{
    if (spec.params.Get(Flag::HalfAngle))
        sink.Send(StepCount{static_cast<std::uint32_t>(Refined::sourceSteps)});
    Refined::BuildHooks hooks;
    hooks.stopRequested = sink.AsPoll();
    hooks.progress      = [&sink](int done, int) {
        sink.Check();
        sink.Send(StepDone{done});
        return false;
    };
    auto spectrum = Refined::MakeSourceSpectrum(spec.params, hooks);
    if (!spectrum)
        throw RunStopped{};
    return std::move(*spectrum);
}

std::unique_ptr<const LayerLeg> RefinedFirstLeg(const RunDescription& spec,
                                                SimpleImageC sourceSpectrum,
                                                const LegSettings& settings, BelowFirstLayer below)
{
    auto run = std::make_shared<const RunShared>(spec, settings, std::move(below));
    if (spec.propagation == Propagation::NumericalIntegration)
        return std::make_unique<IntegrationLayerLeg>(std::move(run), 0, std::move(sourceSpectrum));
    return std::make_unique<SpectralLeg>(std::move(run), 0, std::move(sourceSpectrum));
}

} // namespace Kiv::Application
