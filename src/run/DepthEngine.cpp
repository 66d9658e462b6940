#include "run/DepthEngine.h"

#include <cassert>
#include <stdexcept>

namespace Kiv::Application {

namespace {

LegSettings SeriesSettings(const TraceDepths& rows, int lanes, int fftThreads)
{
    LegSettings settings;
    settings.fftThreads = std::max(1, fftThreads);
    settings.series     = true;
    settings.strideUm   = lanes * rows.step;
    return settings;
}

} // namespace

DepthEngine::DepthEngine(const RunDescription& spec, RunSink& sink, const FirstLeg& first,
                         int fftThreads)
    : spec_(spec), sink_(sink), rows_{1, 0, 0}, lanes_(1), legs_(spec.media.size()),
      arrivals_(spec.media.size()), laneState_(1)
{
    LegSettings settings;
    settings.fftThreads = std::max(1, fftThreads);
    legs_[0]            = first(settings);
}

DepthEngine::DepthEngine(const RunDescription& spec, RunSink& sink, const FirstLeg& first,
                         TraceDepths rows, int lanes, int fftThreads)
    : spec_(spec), sink_(sink), rows_(rows), lanes_(rows.rows < 2 ? 1 : std::clamp(lanes, 1, 2)),
      legs_(spec.media.size()), arrivals_(spec.media.size()), laneState_(lanes_)
{
    legs_[0] = first(SeriesSettings(rows_, lanes_, fftThreads));
    if (legs_[0]->MaxLanes() < lanes_)
        throw std::logic_error("a model's legs were asked for more lanes than they serve");
    for (std::size_t layer = 0; layer < spec_.media.size(); ++layer)
        firstRows_.push_back(FirstRowOf(layer));
    rowsAhead_.emplace(rows_.rows, lanes_, lanes_ + 1,
                       [this](int lane, int row) { return MakeRow(lane, row); });
}

DepthEngine::~DepthEngine()
{
    rowsAhead_.reset(); // ends the second lane, which uses the members
}

bool DepthEngine::MakesFreshTransfer(int row, int lanes, int firstRow)
{
    const int laneFirst = firstRow + (row - firstRow) % lanes;
    return ((row - laneFirst) / lanes) % (reseedRows + 1) == 0;
}

std::shared_ptr<const LayerLeg> DepthEngine::LegOf(std::size_t i)
{
    std::lock_guard lock(mutex_);
    for (; made_ < i; ++made_) {
        ++crossings_;
        auto crossing = legs_[made_]->Cross(sink_);
        // Cut short by a stop: the run ends at the check after this leg.
        if (!crossing)
            throw RunStopped{};
        arrivals_[made_] = std::move(crossing->arriving);
        legs_[made_ + 1] = std::move(crossing->below);
    }
    return legs_[i];
}

int DepthEngine::CrossingsMade() const
{
    std::lock_guard lock(mutex_);
    return crossings_;
}

void DepthEngine::Start()
{
    if (started_)
        return;
    started_ = true;
    // A stop seen while the plans are made ends the depth as a stop after its first leg would.
    if (!legs_[0]->Prepare(sink_)) {
        sink_.Check();
        throw RunStopped{};
    }
    if (rowsAhead_)
        rowsAhead_->Start();
}

void DepthEngine::PublishArrivals(std::size_t layer)
{
    if (layer == 0)
        return;
    try {
        LegOf(layer);
    } catch (const RunStopped&) {
        sink_.Check();
        throw;
    }
    for (std::size_t i = 0; i < layer; ++i) {
        FieldPtr arriving;
        {
            std::lock_guard lock(mutex_);
            arriving = arrivals_[i];
        }
        sink_.Publish(arriving);
        sink_.Check();
    }
}

void DepthEngine::Report(const DepthField& made)
{
    sink_.Publish(made.field);
    sink_.Check();
    sink_.Report(made.field, made.measure);
}

DepthField DepthEngine::MakeOnLane(Lane& lane, std::size_t layer, double dz, TransferKind transfer)
{
    if (!lane.leg || lane.layer != layer) {
        lane.leg   = LegOf(layer);
        lane.layer = layer;
        lane.state = lane.leg->MakeLane();
    }
    return lane.leg->FieldAt(dz, *lane.state, transfer, sink_);
}

void DepthEngine::ExecZ(double z)
{
    Start();
    const std::size_t layer = LayerAt(spec_.media, z);
    PublishArrivals(layer);
    Report(
        MakeOnLane(laneState_[0], layer, z - LayerTopUm(spec_.media, layer), TransferKind::Fresh));
}

void DepthEngine::ExecRow(int row)
{
    if (!rowsAhead_) {
        ExecZ(rows_.Depth(row));
        return;
    }
    Start();
    // Below the first layer the legs above always end at the same boundaries: their fields are
    // the same for every row there.
    PublishArrivals(LayerAt(spec_.media, rows_.Depth(row)));
    std::optional<DepthField> made = rowsAhead_->Acquire(row, sink_.AsPoll());
    if (!made) {
        sink_.Check();
        throw RunStopped{};
    }
    Report(*made);
}

DepthField DepthEngine::MakeRow(int laneIndex, int row)
{
    Lane& lane              = laneState_[static_cast<std::size_t>(laneIndex)];
    const double z          = rows_.Depth(row);
    const std::size_t layer = LayerAt(spec_.media, z);
    const double dz         = z - LayerTopUm(spec_.media, layer);
    // Depth 0 is the source itself, outside the lanes' schedule.
    if (z == 0)
        return MakeOnLane(lane, layer, dz, TransferKind::Fresh);
    const bool fresh =
        MakesFreshTransfer(row, lanes_, firstRows_[layer]) || lane.layer != layer || !lane.leg;
    // A lane makes its rows in order, so it holds the transfer function of its row before.
    assert(fresh || lane.lastRow == row - lanes_);
    lane.lastRow = row;
    return MakeOnLane(lane, layer, dz, fresh ? TransferKind::Fresh : TransferKind::Carried);
}

int DepthEngine::FirstRowOf(std::size_t layer) const
{
    int row = 1;
    while (row < rows_.rows - 1 && LayerAt(spec_.media, rows_.Depth(row)) < layer)
        ++row;
    return row;
}

} // namespace Kiv::Application
