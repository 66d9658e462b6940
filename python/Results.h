#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "Runs.h"
#include "sim/Parameters.h"

namespace Kiv::Application::Python {

// What velmaris.exec_z returns: the field at depth z and what the result document reports of it.
struct ExecZResult
{
    Parameters params;
    double z = 0;
    pybind11::array field;   // N × N complex128, the run's own grid
    pybind11::array x;       // N lateral coordinates, µm
    pybind11::array profile; // N centre-line magnitudes, % of the source amplitude
    pybind11::dict metrics;  // the document's metric keys
    pybind11::list warnings;
    double d2 = 0;
};

// What velmaris.trace_z returns: the trace image with every row's depth and metrics.
struct TraceZResult
{
    Parameters params;
    pybind11::array image;        // H × N float64
    pybind11::object complexRows; // H × N complex128 centre lines, or None
    pybind11::array z;            // H depths, µm
    pybind11::list rows;          // per row: "z" and the document's metric keys
    pybind11::array x;
    pybind11::array profile; // the last row's
    pybind11::list warnings;
    double d2 = 0;
};

// The results of runs that ended on the sink; the grids are handed over, not copied.
ExecZResult ExecZResultOf(const Parameters& params, double z, const PythonSink& sink);
TraceZResult TraceZResultOf(const Parameters& params, TraceOutcome&& outcome,
                            const PythonSink& sink);

} // namespace Kiv::Application::Python
