#include "sim/SpecifiedLegs.h"

#include <optional>
#include <utility>

#include "companion/Fft.h"
#include "sim/Boundary.h"
#include "sim/DepthKernels.h"
#include "sim/GridPool.h"
#include "sim/MirrorQuarter.h"
#include "sim/NumericalIntegration.h"

namespace Kiv::Application {

using Kiv::Image::SimpleImageC;
using Kiv::SignalProcess::Fft2DInPlace;
using Kiv::SignalProcess::IFft2DUnscaledInPlace;

namespace {

// What every leg of one run shares. The grids a run publishes come from one pool, whose idle
// grids go when the last leg does.
struct RunShared
{
    RunShared(const RunDescription& spec, const LegSettings& settings, const SimpleImageC& source)
        : spec(spec), settings(settings), pool(GridPool::Make(source.Width())),
          quarter(QuarterFor(source))
    {}
    ~RunShared() { pool->Close(); }

    // Free propagation keeps a mirror-symmetric field mirror-symmetric; an attenuated transfer
    // function damps by distance from a point that is not the grid centre, which breaks it.
    std::optional<MirrorQuarter> QuarterFor(const SimpleImageC& source) const
    {
        if (!settings.series || spec.Attenuates() || source.Width() < 4 ||
            spec.propagation != Propagation::AngularSpectrum || !MirrorQuarter::IsSymmetric(source))
            return std::nullopt;
        return MirrorQuarter(source.Width());
    }

    const RunDescription spec;
    const LegSettings settings;
    const std::shared_ptr<GridPool> pool;
    const std::optional<MirrorQuarter> quarter;
};

BeamMeasure MeasureWhole(const RunShared& run, const SimpleImageC& field)
{
    return MeasureBeam(field, run.spec.params.Get(Input::BeamRange), run.spec.WidthUm());
}

// 1/N² is a power of two, so folding it into a factor of its own rounds exactly as scaling the
// inverse transform's output would.
void ScaleInverse(SimpleImageC& g)
{
    const double scale = 1.0 / (double(g.Width()) * g.Height());
    auto* data         = g.Data();
    for (std::size_t k = 0, length = g.Length(); k < length; ++k)
        data[k] *= scale;
}

void Conjugate(SimpleImageC& g)
{
    auto* data = g.Data();
    for (std::size_t k = 0, length = g.Length(); k < length; ++k)
        data[k] = std::conj(data[k]);
}

// The leg of one layer by the angular spectrum.
class SpectralLeg final : public LayerLeg
{
  public:
    SpectralLeg(std::shared_ptr<const RunShared> run, std::size_t index, Source entering)
        : run_(std::move(run)), index_(index)
    {
        const RunDescription& spec = run_->spec;
        const Layer& layer         = spec.media[index_];
        lambda_                    = layer.lambdaUm;
        attenuation_               = spec.params.AttenuationPerUm(layer.alpha);
        spectrum_                  = SpectrumOf(*entering.field);
        if (run_->settings.strideUm > 0)
            step_ = DepthKernels::MakeTransferQuadrant(spec.N(), lambda_, run_->settings.strideUm,
                                                       spec.WidthUm());
        // Depth 0 is the source itself, as the propagator hands it back.
        if (index_ == 0)
            entering_ = std::move(entering.field);
    }

    int MaxLanes() const override { return 2; }
    std::unique_ptr<LaneState> MakeLane() const override { return std::make_unique<Lane>(); }
    bool OnQuarter() const { return run_->quarter.has_value(); }

    // Planning cannot be interrupted: it runs aside while the stop request is watched. The
    // quarter path transforms grids of half the size, inverse only; so does a series without
    // attenuation.
    bool Prepare(const RunStop& stop) const override
    {
        const int n       = run_->spec.N();
        const bool series = run_->settings.series;
        return Kiv::SignalProcess::AwaitPlans(run_->quarter ? n / 2 : n, run_->settings.fftThreads,
                                              !series || run_->spec.Attenuates(), true,
                                              stop.AsPoll());
    }

    DepthField FieldAt(double dz, LaneState& state, TransferKind transfer,
                       const RunStop&) const override
    {
        if (dz == 0 && entering_)
            return {entering_, MeasureWhole(*run_, *entering_)};
        auto& lane   = static_cast<Lane&>(state);
        const auto n = run_->spec.N();
        if (transfer == TransferKind::Carried) {
            DepthKernels::AdvanceQuadrant(lane.transfer, step_);
        } else {
            DepthKernels::MakeTransferQuadrant(lane.transfer, n, lambda_, dz, run_->spec.WidthUm());
            if (run_->quarter)
                DepthKernels::MultiplyBy(lane.transfer, spectrum_);
        }
        if (run_->quarter && !lane.scratch)
            lane.scratch.emplace(n);
        DepthField made{FieldFromTransfer(lane.transfer, dz, lane), {}};
        // On the quarter path the lane measures the field while its quarter is at hand.
        made.measure = run_->quarter
                           ? run_->quarter->Measure(*lane.scratch, *made.field,
                                                    run_->spec.params.Get(Input::BeamRange),
                                                    run_->spec.WidthUm())
                           : MeasureWhole(*run_, *made.field);
        return made;
    }

    std::optional<Crossing> Cross(const RunStop&) const override
    {
        const RunDescription& spec = run_->spec;
        const double thickness     = spec.media[index_].thicknessUm;
        Lane lane;
        lane.transfer =
            DepthKernels::MakeTransferQuadrant(spec.N(), lambda_, thickness, spec.WidthUm());
        if (run_->quarter) {
            DepthKernels::MultiplyBy(lane.transfer, spectrum_);
            lane.scratch.emplace(spec.N());
        }
        Crossing crossing;
        crossing.arriving = FieldFromTransfer(lane.transfer, thickness, lane);
        // The boundary works on a copy: the arriving field stays as published.
        crossing.below = std::make_unique<SpectralLeg>(
            run_, index_ + 1, CrossBoundary(*crossing.arriving, spec.params, spec.media, index_));
        return crossing;
    }

  private:
    struct Lane final : LaneState
    {
        // Quadrant of the transfer function at the lane's last depth; on the quarter path times
        // the quarter spectrum, so that carrying it on carries their product.
        SimpleImageC transfer;
        std::optional<MirrorQuarter::Scratch> scratch;
    };

    // A single depth transforms as the literal propagator does; a series without attenuation
    // needs only inverse transforms, so its spectra go through the inverse plan as
    // conj(IDFT(conj g)) and the forward one is never planned.
    void Transform(SimpleImageC& g) const
    {
        const int threads = run_->settings.fftThreads;
        if (!run_->settings.series || run_->spec.Attenuates()) {
            Fft2DInPlace(g, threads);
            return;
        }
        Conjugate(g);
        IFft2DUnscaledInPlace(g, threads);
        Conjugate(g);
    }

    // The spectrum the leg keeps of the field entering it, times 1/N²; or its quarter.
    SimpleImageC SpectrumOf(const SimpleImageC& entering) const
    {
        if (run_->quarter)
            return run_->quarter->Spectrum(entering, run_->settings.fftThreads);
        SimpleImageC spectrum = entering;
        Transform(spectrum);
        ScaleInverse(spectrum);
        return spectrum;
    }

    // The field of the entering spectrum carried over distance by the transfer function, whose
    // quadrant is given (on the quarter path: times the quarter spectrum).
    FieldPtr FieldFromTransfer(const SimpleImageC& transfer, double distance, Lane& lane) const
    {
        const int threads = run_->settings.fftThreads;
        FieldPtr field    = run_->pool->Take();
        if (run_->quarter) {
            run_->quarter->Field(transfer, *lane.scratch, *field, threads);
            return field;
        }
        if (!run_->spec.Attenuates()) {
            DepthKernels::ExpandQuadrant(transfer, &spectrum_, *field);
            IFft2DUnscaledInPlace(*field, threads);
            return field;
        }
        // The transfer function in the space domain, damped by the distance of each point from
        // the origin of the plane, back to the frequency domain.
        const int n = run_->spec.N();
        DepthKernels::ExpandQuadrant(transfer, nullptr, *field);
        IFft2DUnscaledInPlace(*field, threads);
        DepthKernels::DampByDistance(*field, attenuation_, distance, run_->spec.WidthUm() / n,
                                     1.0 / (double(n) * n));
        Fft2DInPlace(*field, threads);
        DepthKernels::MultiplyBy(*field, spectrum_);
        IFft2DUnscaledInPlace(*field, threads);
        return field;
    }

    const std::shared_ptr<const RunShared> run_;
    const std::size_t index_;
    double lambda_      = 0;
    double attenuation_ = 0; // per µm; used only with attenuation on
    SimpleImageC spectrum_;
    SimpleImageC step_; // quadrant over one stride
    FieldPtr entering_; // layer 0 only
};

// The leg of one layer by numerical integration. One lane: the integration set-up is the leg's
// own, made on the first depth and kept for the next ones and the boundary below.
class IntegrationLayerLeg final : public LayerLeg
{
  public:
    IntegrationLayerLeg(std::shared_ptr<const RunShared> run, std::size_t index, Source entering)
        : run_(std::move(run)), index_(index), entering_(std::move(entering))
    {}

    int MaxLanes() const override { return 1; }
    std::unique_ptr<LaneState> MakeLane() const override { return std::make_unique<LaneState>(); }
    bool Prepare(const RunStop&) const override { return true; }

    DepthField FieldAt(double dz, LaneState&, TransferKind, const RunStop& poll) const override
    {
        const FieldPtr field = Propagated(dz, poll);
        if (poll.Requested())
            return {field, {}};
        return {field, MeasureWhole(*run_, *field)};
    }

    std::optional<Crossing> Cross(const RunStop& poll) const override
    {
        const RunDescription& spec = run_->spec;
        Crossing crossing;
        crossing.arriving = Propagated(spec.media[index_].thicknessUm, poll);
        // A leg cut short by a stop is discarded with its run, never kept.
        if (poll.Requested())
            return std::nullopt;
        crossing.below = std::make_unique<IntegrationLayerLeg>(
            run_, index_ + 1, CrossBoundary(*crossing.arriving, spec.params, spec.media, index_));
        return crossing;
    }

  private:
    FieldPtr Propagated(double dz, const RunStop& poll) const
    {
        if (dz == 0)
            return entering_.field;
        const RunDescription& spec = run_->spec;
        const int n                = spec.N();
        if (!leg_)
            leg_ = std::make_unique<IntegrationLeg>(entering_.field, entering_.d2,
                                                    spec.WidthUm() / n, run_->settings.series);
        const Layer& layer = spec.media[index_];
        FieldPtr out       = run_->pool->Take();
        leg_->Propagate(layer.lambdaUm, spec.params.AttenuationPerUm(layer.alpha),
                        spec.Attenuates(), dz, *out, &poll);
        return out;
    }

    const std::shared_ptr<const RunShared> run_;
    const std::size_t index_;
    const Source entering_;
    mutable std::unique_ptr<IntegrationLeg> leg_;
};

} // namespace

bool WorksOnQuarter(const LayerLeg& leg)
{
    const auto* spectral = dynamic_cast<const SpectralLeg*>(&leg);
    return spectral && spectral->OnQuarter();
}

std::unique_ptr<const LayerLeg> SpecifiedFirstLeg(const RunDescription& spec, Source source,
                                                  const LegSettings& settings)
{
    auto run = std::make_shared<const RunShared>(spec, settings, *source.field);
    if (spec.propagation == Propagation::NumericalIntegration)
        return std::make_unique<IntegrationLayerLeg>(std::move(run), 0, std::move(source));
    return std::make_unique<SpectralLeg>(std::move(run), 0, std::move(source));
}

} // namespace Kiv::Application
