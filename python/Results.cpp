#include "Results.h"

#include <complex>
#include <memory>
#include <string>

#include "beam/TraceRows.h"
#include "io/ResultDocument.h"
#include "sim/Geometry.h"

namespace Kiv::Application::Python {

namespace py = pybind11;

namespace {

// An array over data that owner keeps alive: Python frees the owner with the array's last view.
template <class T, class Owner>
py::array Hand(std::unique_ptr<Owner> owner, T* data, std::vector<py::ssize_t> shape)
{
    py::capsule keeper(owner.get(), [](void* p) { delete static_cast<Owner*>(p); });
    owner.release();
    return py::array_t<T>(std::move(shape), data, keeper);
}

py::array ArrayOf(std::vector<double> values)
{
    auto owner      = std::make_unique<std::vector<double>>(std::move(values));
    const auto size = static_cast<py::ssize_t>(owner->size());
    double* data    = owner->data();
    return Hand(std::move(owner), data, {size});
}

py::dict MetricsOf(const BeamInfo& info, double axisPeak, py::dict into = {})
{
    for (const auto& [key, value] : Io::MetricFields(info, axisPeak))
        into[py::str(std::string(key))] = value;
    return into;
}

py::list WarningsOf(const Parameters& params)
{
    py::list warnings;
    for (const std::string& w : Io::RunWarnings(params))
        warnings.append(w);
    return warnings;
}

} // namespace

ExecZResult ExecZResultOf(const Parameters& params, double z, const PythonSink& sink)
{
    const FieldPtr& field = sink.LastField();
    const auto n          = static_cast<py::ssize_t>(field->Width());
    ExecZResult result;
    result.params = params;
    result.params.Set(Input::Z, z);
    result.z        = z;
    result.field    = Hand(std::make_unique<FieldPtr>(field), field->Data(), {n, n});
    result.x        = ArrayOf(Io::ProfileCoordinates(params));
    result.profile  = ArrayOf(sink.Profile());
    result.metrics  = MetricsOf(sink.LastInfo(), AxisPeak(*field));
    result.warnings = WarningsOf(params);
    result.d2       = CriticalConeRadius(params).d2;
    return result;
}

TraceZResult TraceZResultOf(const Parameters& params, TraceOutcome&& outcome,
                            const PythonSink& sink)
{
    auto image    = std::make_unique<Kiv::Image::SimpleImage>(std::move(outcome.image));
    const auto h  = static_cast<py::ssize_t>(image->Height());
    const auto n  = static_cast<py::ssize_t>(image->Width());
    double* pixel = image->Data();
    TraceZResult result;
    result.params      = params;
    result.image       = Hand(std::move(image), pixel, {h, n});
    result.complexRows = py::none();
    if (outcome.centres) {
        auto centres = std::make_unique<Kiv::Image::SimpleImageC>(std::move(*outcome.centres));
        auto* sample = centres->Data();
        result.complexRows = Hand(std::move(centres), sample, {h, n});
    }
    std::vector<double> depths;
    for (const Io::DepthMetrics& row : outcome.rows) {
        depths.push_back(row.z);
        py::dict metrics;
        metrics["z"] = row.z;
        result.rows.append(MetricsOf(row.info, row.axisPeak, metrics));
    }
    result.z        = ArrayOf(std::move(depths));
    result.x        = ArrayOf(Io::ProfileCoordinates(params));
    result.profile  = ArrayOf(sink.Profile());
    result.warnings = WarningsOf(params);
    result.d2       = CriticalConeRadius(params).d2;
    return result;
}

} // namespace Kiv::Application::Python
