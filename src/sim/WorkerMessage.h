#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "beam/BeamInfo.h"

namespace Kiv::Application {

// The messages a run sends to the window, each a type of its own, so that what a value means
// never depends on when it arrives.

// A source builder's number of steps (height levels, or columns of the observation line).
struct StepCount
{
    std::uint32_t steps = 0;
};
// A source builder's steps done so far.
struct StepDone
{
    std::int32_t steps = 0;
};
// The text under the progress bar; the run has reached propagation.
struct Status
{
    std::string text;
};
// Trace Z: the number of depth rows H.
struct RowCount
{
    std::int64_t rows = 0;
};
// Trace Z: the depth in µm of the row about to be computed.
struct RowDepth
{
    double zUm = 0;
};
// Trace Z: rows written into the trace image so far.
struct RowDone
{
    std::int32_t rows = 0;
};
// The metrics of a field at depth.
struct Metrics
{
    BeamInfo info;
};
// The run completed; the last message of a run that was neither stopped nor failed.
struct Finished
{
};

using WorkerMessage =
    std::variant<StepCount, StepDone, Status, RowCount, RowDepth, RowDone, Metrics, Finished>;

} // namespace Kiv::Application
