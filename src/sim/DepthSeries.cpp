#include "sim/DepthSeries.h"

#include <cassert>

#include "companion/Fft.h"
#include "sim/DepthKernels.h"

namespace Kiv::Application {

using Kiv::Image::SimpleImageC;
using Kiv::SignalProcess::Fft2DInPlace;
using Kiv::SignalProcess::IFft2DUnscaledInPlace;

namespace {

// 1/N² is a power of two, so folding it into a factor of its own rounds exactly as scaling
// the inverse transform's output would.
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

std::optional<MirrorQuarter> QuarterFor(const SimpleImageC& source, const Parameters& prm)
{
    if (prm.Get(Flag::Attenuation) || source.Width() < 4 || !MirrorQuarter::IsSymmetric(source))
        return std::nullopt;
    return MirrorQuarter(source.Width());
}

} // namespace

SimpleImageC DepthSeries::SpectrumOf(const SimpleImageC& entering) const
{
    if (quarter_)
        return quarter_->Spectrum(entering, fftThreads_);
    SimpleImageC spectrum = entering;
    Transform(spectrum);
    ScaleInverse(spectrum);
    return spectrum;
}

// Without attenuation every row needs only inverse transforms, so the two spectra of a run go
// through the inverse plan as conj(IDFT(conj g)) and the forward one is never planned.
void DepthSeries::Transform(SimpleImageC& g) const
{
    if (prm_.Get(Flag::Attenuation)) {
        Fft2DInPlace(g, fftThreads_);
        return;
    }
    Conjugate(g);
    IFft2DUnscaledInPlace(g, fftThreads_);
    Conjugate(g);
}

DepthSeries::DepthSeries(Simulation& sim, Worker& thread, FieldPtr sonicSource, double step,
                         int rows, int lanes, int fftThreads)
    : DepthSeries(sim, thread, std::move(sonicSource), MediaOf(sim.Params().Snapshot()), step, rows,
                  lanes, fftThreads)
{}

DepthSeries::DepthSeries(Simulation& sim, Worker& thread, FieldPtr sonicSource, Media media,
                         double step, int rows, int lanes, int fftThreads)
    : sim_(sim), thread_(thread), source_(std::move(sonicSource)), prm_(sim.Params().Snapshot()),
      layers_(std::move(media)), step_(step), rows_(rows), lanes_(std::clamp(lanes, 1, 2)),
      fftThreads_(std::max(1, fftThreads)), pool_(GridPool::Make(source_->Width())),
      quarter_(QuarterFor(*source_, prm_)), laneState_(lanes_),
      rowsAhead_(std::in_place, rows, lanes_, Window(),
                 [this](int lane, int row) { return MakeRow(laneState_[lane], row); })
{
    media_.resize(layers_.size());
}

DepthSeries::~DepthSeries()
{
    rowsAhead_.reset(); // ends the second lane, which uses the members
    pool_->Close();
}

bool DepthSeries::ExecZ(int row)
{
    if (!started_) {
        started_ = true;
        // Planning cannot be interrupted: it runs aside while the stop request is watched. A
        // stop seen there ends the row as a stop after its first leg would. The quarter path
        // transforms grids of half the size, inverse only.
        const int planSize = quarter_ ? source_->Width() / 2 : source_->Width();
        if (!Kiv::SignalProcess::AwaitPlans(planSize, fftThreads_, prm_.Get(Flag::Attenuation),
                                            true, [this] { return thread_.IsStopRequested(); })) {
            sim_.PublishLeg(thread_, source_);
            if (thread_.WaitStop())
                return true;
        }
        rowsAhead_->Start();
    }
    // Below the first layer the legs above always end at the same boundaries: their fields are
    // the same for every row there.
    if (const std::size_t layer = LayerAt(layers_, Depth(row)); layer > 0)
        for (const FieldPtr& arrival : MediumOf(layer)->arrivals) {
            sim_.PublishLeg(thread_, arrival);
            if (thread_.WaitStop())
                return true;
        }
    // A stopped run publishes nothing more, so any grid will do.
    const Row made = rowsAhead_->Acquire(row, [this] { return thread_.IsStopRequested(); })
                         .value_or(Row{source_, std::nullopt});
    sim_.PublishLeg(thread_, made.field);
    if (thread_.WaitStop())
        return true;
    return made.measure ? sim_.ReportDepth(thread_, made.field, *made.measure)
                        : sim_.ReportDepth(thread_, made.field);
}

std::shared_ptr<const DepthSeries::Medium> DepthSeries::MediumOf(std::size_t index)
{
    std::lock_guard lock(mediumMutex_);
    if (media_[index])
        return media_[index];
    std::size_t made = index;
    while (made > 0 && !media_[made])
        --made;
    if (!media_[made])
        media_[made] = MakeFirstMedium();
    for (; made < index; ++made) {
        media_[made + 1] = MakeNextMedium(*media_[made]);
        // Lanes still in the layer above hold its medium themselves; the series lets it go.
        media_[made].reset();
    }
    return media_[index];
}

std::shared_ptr<const DepthSeries::Medium> DepthSeries::MakeFirstMedium()
{
    auto medium         = std::make_shared<Medium>();
    medium->lambda      = layers_[0].lambdaUm;
    medium->attenuation = sim_.CalcAttenuationCoefficient(layers_[0].alpha);
    medium->index       = 0;
    medium->top         = 0;
    medium->firstRow    = FirstRowOf(0);
    medium->spectrum    = SpectrumOf(*source_);
    medium->step        = DepthKernels::MakeTransferQuadrant(source_->Width(), medium->lambda,
                                                             lanes_ * step_, prm_.Get(Input::FullWidth));
    return medium;
}

std::shared_ptr<const DepthSeries::Medium> DepthSeries::MakeNextMedium(const Medium& above)
{
    const int n             = source_->Width();
    const double w          = prm_.Get(Input::FullWidth);
    const double thickness  = layers_[above.index].thicknessUm;
    const std::size_t index = above.index + 1;
    auto medium             = std::make_shared<Medium>();
    SimpleImageC transfer   = DepthKernels::MakeTransferQuadrant(n, above.lambda, thickness, w);
    if (quarter_)
        DepthKernels::MultiplyBy(transfer, above.spectrum);
    const FieldPtr arriving = FieldFromTransfer(above, transfer, thickness, nullptr);
    medium->arrivals        = above.arrivals;
    medium->arrivals.push_back(arriving);

    // The boundary treatment of the depth operation; the arriving field stays as published.
    medium->spectrum = SpectrumOf(*sim_.CrossBoundary(*arriving, layers_, above.index).field);

    medium->lambda      = layers_[index].lambdaUm;
    medium->attenuation = sim_.CalcAttenuationCoefficient(layers_[index].alpha);
    medium->index       = index;
    medium->top         = LayerTopUm(layers_, index);
    medium->firstRow    = FirstRowOf(index);
    medium->step        = DepthKernels::MakeTransferQuadrant(n, medium->lambda, lanes_ * step_, w);
    return medium;
}

FieldPtr DepthSeries::FieldFromTransfer(const Medium& medium, const SimpleImageC& transfer,
                                        double distance, Lane* lane) const
{
    const int n    = source_->Width();
    FieldPtr field = pool_->Take();
    if (quarter_) {
        std::optional<MirrorQuarter::Scratch> own;
        auto& scratch = lane ? lane->scratch : own;
        if (!scratch)
            scratch.emplace(n);
        quarter_->Field(transfer, *scratch, *field, fftThreads_);
        return field;
    }
    if (!prm_.Get(Flag::Attenuation)) {
        DepthKernels::ExpandQuadrant(transfer, &medium.spectrum, *field);
        IFft2DUnscaledInPlace(*field, fftThreads_);
        return field;
    }
    // The transfer function in the space domain, damped by the distance of each point from
    // the origin of the plane, back to the frequency domain.
    DepthKernels::ExpandQuadrant(transfer, nullptr, *field);
    IFft2DUnscaledInPlace(*field, fftThreads_);
    DepthKernels::DampByDistance(*field, medium.attenuation, distance,
                                 prm_.Get(Input::FullWidth) / n, 1.0 / (double(n) * n));
    Fft2DInPlace(*field, fftThreads_);
    DepthKernels::MultiplyBy(*field, medium.spectrum);
    IFft2DUnscaledInPlace(*field, fftThreads_);
    return field;
}

bool DepthSeries::MakesFreshTransfer(int row, int lanes, int firstRow)
{
    const int laneFirst = firstRow + (row - firstRow) % lanes;
    return ((row - laneFirst) / lanes) % (reseedRows + 1) == 0;
}

int DepthSeries::FirstRowOf(std::size_t layer) const
{
    int row = 1;
    while (row < rows_ - 1 && LayerAt(layers_, Depth(row)) < layer)
        ++row;
    return row;
}

DepthSeries::Row DepthSeries::MakeRow(Lane& lane, int row)
{
    const double z = Depth(row);
    // Depth 0 is the source itself, as the propagator hands it back.
    if (z == 0)
        return {source_, std::nullopt};
    const std::size_t index = LayerAt(layers_, z);
    const double dist       = z - LayerTopUm(layers_, index);
    if (!lane.medium || lane.medium->index != index)
        lane.medium = MediumOf(index);
    if (!MakesFreshTransfer(row, lanes_, lane.medium->firstRow)) {
        // A lane makes its rows in order, so it holds the transfer function of its row before.
        assert(lane.lastRow == row - lanes_);
        DepthKernels::AdvanceQuadrant(lane.transfer, lane.medium->step);
    } else {
        DepthKernels::MakeTransferQuadrant(lane.transfer, source_->Width(), lane.medium->lambda,
                                           dist, prm_.Get(Input::FullWidth));
        if (quarter_)
            DepthKernels::MultiplyBy(lane.transfer, lane.medium->spectrum);
    }
    lane.lastRow = row;
    Row made{FieldFromTransfer(*lane.medium, lane.transfer, dist, &lane), std::nullopt};
    // On the quarter path the lane measures the field while its quarter is at hand. The beam
    // range is fixed while a run lasts, as every input of the field.
    if (quarter_)
        made.measure = quarter_->Measure(*lane.scratch, *made.field, prm_.Get(Input::BeamRange),
                                         prm_.Get(Input::FullWidth));
    return made;
}

} // namespace Kiv::Application
