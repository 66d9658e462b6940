#pragma once

#include <optional>
#include <vector>

#include "PythonSink.h"
#include "companion/SimpleImage.h"
#include "io/ResultDocument.h"
#include "sim/Parameters.h"

namespace Kiv::Application::Python {

// The two runs as the worker bodies perform them, step for step and with the same failures
// ("0:Critical angle is out of range."), reporting to a sink instead of a window. Each throws
// RunStopped when the sink's stop was requested, KivException when the run fails.

// The field at depth zUm: the last field the sink holds then, with its profile and metrics.
void RunExecZ(const Parameters& params, double zUm, PythonSink& sink);

// The H depth rows of a trace, 0 to Z1 + Z2.
struct TraceOutcome
{
    Kiv::Image::SimpleImage image;                   // H × N centre-line magnitudes
    std::optional<Kiv::Image::SimpleImageC> centres; // H × N complex centre lines, on request
    std::vector<Io::DepthMetrics> rows;              // each row's depth and metrics
};
TraceOutcome RunTraceZ(const Parameters& params, bool complexRows, PythonSink& sink);

// The complex centre line of a field, whose magnitudes are its profile: the mean of rows N/2
// and N/2 − 1, written to `row` of `out`.
void CopyCentreLine(const Kiv::Image::SimpleImageC& field, Kiv::Image::SimpleImageC& out, int row);

} // namespace Kiv::Application::Python
